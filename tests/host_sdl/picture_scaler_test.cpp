// The scaler's placement and its rows and columns: whole multiples give every picture pixel
// the same size, sharp scaling blends only the seams (one screen pixel at most), nearest
// never blends, the CRT's scan lines are whole rows with a dimmed gap; what Draw writes
// follows the steps, and a frame with few changed rows rewrites only those. And the
// window's size on a desktop.
#include "host_sdl/picture_scaler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

struct Size {
  int width, height;
};

std::string Name(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

TEST(PlacePicture, KeepsTheShapeOfAVgaMonitorWithBarsAroundIt) {
  struct Case {
    ScalingMode mode;
    Size output;
    PictureRect expected;
  } cases[] = {
      // 4:3 areas, centred.
      {ScalingMode::kSharp, {1600, 1200}, {0, 0, 1600, 1200}},
      {ScalingMode::kSharp, {1920, 1080}, {240, 0, 1440, 1080}},
      {ScalingMode::kSharp, {1280, 1024}, {0, 32, 1280, 960}},
      {ScalingMode::kNearest, {1000, 1000}, {0, 125, 1000, 750}},
      // Whole multiples: 5 x 6 blocks where they fit, else the whole factors nearest to 4:3.
      {ScalingMode::kWholeMultiples, {1600, 1200}, {0, 0, 1600, 1200}},
      {ScalingMode::kWholeMultiples, {3840, 2400}, {320, 0, 3200, 2400}},
      {ScalingMode::kWholeMultiples, {1920, 1080}, {320, 40, 1280, 1000}},  // 4 x 5
      {ScalingMode::kWholeMultiples, {1280, 960}, {160, 80, 960, 800}},     // 3 x 4
      {ScalingMode::kWholeMultiples, {640, 480}, {0, 40, 640, 400}},        // 2 x 2
      // Too small for even one whole picture: the 4:3 area, as nearest.
      {ScalingMode::kWholeMultiples, {300, 240}, {0, 7, 300, 225}},
      // The CRT: 400 scan lines of whole rows each, 4:3 across.
      {ScalingMode::kCrt, {1600, 1200}, {0, 0, 1600, 1200}},  // 3 rows per scan line
      {ScalingMode::kCrt, {1920, 1080}, {427, 140, 1066, 800}},
      {ScalingMode::kCrt, {1404, 1053}, {169, 126, 1066, 800}},
      {ScalingMode::kCrt, {640, 480}, {53, 40, 533, 400}},
      {ScalingMode::kCrt, {1000, 1600}, {233, 600, 533, 400}},  // narrow: the width decides
      // Fewer rows than scan lines: the 4:3 area without gaps.
      {ScalingMode::kCrt, {300, 240}, {0, 7, 300, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ScalingModeName(c.mode)) + " " + Name(c.output));
    const PictureRect r = PlacePicture(c.mode, c.output.width, c.output.height);
    EXPECT_EQ(r.x, c.expected.x);
    EXPECT_EQ(r.y, c.expected.y);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

TEST(ScalingMode, CyclesSharpWholeMultiplesNearestCrt) {
  EXPECT_EQ(NextScalingMode(ScalingMode::kSharp), ScalingMode::kWholeMultiples);
  EXPECT_EQ(NextScalingMode(ScalingMode::kWholeMultiples), ScalingMode::kNearest);
  EXPECT_EQ(NextScalingMode(ScalingMode::kNearest), ScalingMode::kCrt);
  EXPECT_EQ(NextScalingMode(ScalingMode::kCrt), ScalingMode::kSharp);
}

TEST(WindowSize, TheWholeWindowFitsTheUsableArea) {
  struct Case {
    Size usable, frame, expected;
  } cases[] = {
      {{1920, 1440}, {2, 25}, {1600, 1200}},  // fits whole, frame and all
      {{1920, 1200}, {0, 0}, {1600, 1200}},   // no frame
      {{1920, 1200}, {2, 25}, {1564, 1173}},
      {{1920, 1080}, {2, 25}, {1404, 1053}},
      {{1366, 768}, {2, 25}, {988, 741}},
      {{1024, 768}, {2, 25}, {988, 741}},
      {{800, 600}, {10, 40}, {744, 558}},
      {{200, 100}, {0, 0}, {320, 240}},  // never below the smallest window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.usable) + " frame " + Name(c.frame));
    const PictureRect r = WindowSize(c.usable.width, c.usable.height, c.frame.width, c.frame.height);
    EXPECT_EQ(r.width, c.expected.width);
    EXPECT_EQ(r.height, c.expected.height);
  }
}

// How many screen pixels each picture pixel gets along one axis: its solid pixels, plus each
// blended seam pixel that it has the larger share of. Checks the sharp rules on the way, and
// that every picture pixel covers its share of the screen (its solid pixels and its parts of
// the seams), so that the seams sit where they belong.
std::vector<int> SharpSizes(const std::vector<PictureScaler::Step>& steps, int pictureSize) {
  std::vector<int> sizes(size_t(pictureSize), 0);
  std::vector<double> cover(size_t(pictureSize), 0);
  for (const PictureScaler::Step s : steps) {
    cover[s.first] += 1 - s.weight / 256.0;
    if (s.weight > 0) cover[s.first + 1] += s.weight / 256.0;
  }
  const double share = double(steps.size()) / pictureSize;
  for (int p = 0; p < pictureSize; ++p) EXPECT_NEAR(cover[size_t(p)], share, 0.25) << "picture pixel " << p;
  int lastSolid = -1;
  bool blendSinceSolid = false;
  for (size_t i = 0; i < steps.size(); ++i) {
    const PictureScaler::Step s = steps[i];
    if (s.weight == 0) {
      EXPECT_TRUE(s.first == lastSolid || s.first == lastSolid + 1) << "pixel " << i << " skips a picture pixel";
      if (s.first != lastSolid) blendSinceSolid = false;
      EXPECT_FALSE(s.first == lastSolid && blendSinceSolid) << "pixel " << i << ": a blend inside a block";
      lastSolid = s.first;
      sizes[s.first]++;
    } else {
      // A seam: between the picture pixel shown last and the next one, and only one.
      EXPECT_EQ(int(s.first), lastSolid) << "pixel " << i << " blends away from a seam";
      EXPECT_FALSE(blendSinceSolid) << "pixel " << i << ": two blended pixels at one seam";
      EXPECT_LT(int(s.first) + 1, pictureSize);
      blendSinceSolid = true;
      sizes[s.weight >= 128 ? s.first + 1 : s.first]++;
    }
  }
  EXPECT_EQ(lastSolid, pictureSize - 1) << "the last picture pixel is shown";
  return sizes;
}

TEST(PictureScaler, SharpBlendsOnlySeamsAndKeepsPixelSizesWithinOne) {
  const Size outputs[] = {{1280, 960}, {1920, 1080}, {1386, 1040}, {1024, 768}, {2880, 2160}, {3840, 2160},
                          {1600, 1200}, {700, 600}};
  for (const Size output : outputs) {
    SCOPED_TRACE(Name(output));
    PictureScaler scaler;
    scaler.Configure(ScalingMode::kSharp, output.width, output.height);
    const PictureRect r = scaler.Rect();
    ASSERT_EQ(int(scaler.Columns().size()), r.width);
    ASSERT_EQ(int(scaler.Rows().size()), r.height);
    for (const auto& [steps, pictureSize, outputSize] :
         {std::tuple{scaler.Columns(), 320, r.width}, std::tuple{scaler.Rows(), 200, r.height}}) {
      const std::vector<int> sizes = SharpSizes(steps, pictureSize);
      const auto [low, high] = std::minmax_element(sizes.begin(), sizes.end());
      EXPECT_LE(*high - *low, 1);
      EXPECT_EQ(*low, outputSize / pictureSize);
    }
  }
  // At 5 x 6 screen pixels per picture pixel nothing needs blending.
  PictureScaler exact;
  exact.Configure(ScalingMode::kSharp, 1600, 1200);
  for (const auto& s : exact.Columns()) EXPECT_EQ(s.weight, 0);
  for (const auto& s : exact.Rows()) EXPECT_EQ(s.weight, 0);
}

TEST(PictureScaler, WholeMultiplesGiveEveryPicturePixelTheSameSize) {
  const Size outputs[] = {{1600, 1200}, {1280, 960}, {1920, 1080}, {2560, 1440}, {3840, 2160}, {640, 400}};
  for (const Size output : outputs) {
    SCOPED_TRACE(Name(output));
    PictureScaler scaler;
    scaler.Configure(ScalingMode::kWholeMultiples, output.width, output.height);
    for (const auto& [steps, pictureSize] : {std::pair{scaler.Columns(), 320}, std::pair{scaler.Rows(), 200}}) {
      ASSERT_EQ(steps.size() % size_t(pictureSize), 0u);
      const size_t factor = steps.size() / size_t(pictureSize);
      for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].first, i / factor);
        EXPECT_EQ(steps[i].weight, 0);
      }
    }
  }
}

TEST(PictureScaler, CrtScanLinesAreWholeRowsWithTheLastDimmed) {
  struct Case {
    Size output;
    int rowsPerLine;
  } cases[] = {{{1600, 1200}, 3}, {{1920, 1080}, 2}, {{3840, 2160}, 5}, {{640, 480}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Name(c.output));
    PictureScaler scaler;
    scaler.Configure(ScalingMode::kCrt, c.output.width, c.output.height);
    ASSERT_EQ(int(scaler.Rows().size()), 400 * c.rowsPerLine);
    for (size_t y = 0; y < scaler.Rows().size(); ++y) {
      EXPECT_EQ(scaler.Rows()[y].first, y / size_t(2 * c.rowsPerLine)) << "row " << y;
      EXPECT_EQ(scaler.Rows()[y].weight, 0);
      const bool gap = c.rowsPerLine > 1 && y % size_t(c.rowsPerLine) == size_t(c.rowsPerLine - 1);
      if (gap) {
        EXPECT_LT(scaler.RowLight()[y], 128) << "row " << y << " is the dark gap";
        EXPECT_GT(scaler.RowLight()[y], 0) << "row " << y << " still glows";
      } else {
        EXPECT_EQ(scaler.RowLight()[y], 256) << "row " << y;
      }
    }
    // Across, as the sharp mode: every column a picture pixel or a seam between two (where
    // each picture pixel gets two columns or more).
    if (scaler.Rect().width >= 640) SharpSizes(scaler.Columns(), 320);
  }
}

TEST(PictureScaler, NearestNeverBlends) {
  PictureScaler scaler;
  scaler.Configure(ScalingMode::kNearest, 1280, 960);
  std::map<int, int> heights;
  for (const auto& s : scaler.Rows()) {
    EXPECT_EQ(s.weight, 0);
    heights[s.first]++;
  }
  // 4.8 screen rows per picture row: some 4, most 5.
  for (const auto& [row, h] : heights) EXPECT_TRUE(h == 4 || h == 5) << row;
  for (const auto& s : scaler.Columns()) EXPECT_EQ(s.weight, 0);
}

// A frame whose every pixel has its own colour index pattern, drawn into an output that is
// filled with a marker first: the bars keep the marker, solid pixels are the palette colour,
// blended pixels lie between their two picture pixels in every channel.
TEST(PictureScaler, DrawFollowsTheStepsAndLeavesTheBars) {
  std::vector<uint8_t> screen(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[size_t(y * 320 + x)] = uint8_t((x * 7 + y * 13) & 0xFF);
  }
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x010305u & 0xFFFFFFu);
  constexpr uint32_t kMarker = 0x12345678u;
  for (ScalingMode mode : {ScalingMode::kSharp, ScalingMode::kWholeMultiples, ScalingMode::kNearest, ScalingMode::kCrt}) {
    SCOPED_TRACE(std::string(ScalingModeName(mode)));
    const int width = 1700, height = 1000;
    PictureScaler scaler;
    scaler.Configure(mode, width, height);
    const PictureRect r = scaler.Rect();
    std::vector<uint32_t> output(size_t(width) * height, kMarker);
    scaler.Draw(screen.data(), colours, output.data(), size_t(width));
    auto channel = [](uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); };
    int failures = 0;
    for (int y = 0; y < height && failures < 5; ++y) {
      for (int x = 0; x < width && failures < 5; ++x) {
        const uint32_t got = output[size_t(y) * width + x];
        const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
        if (!inside) {
          if (got != kMarker) ++failures, ADD_FAILURE() << "bar pixel " << x << "," << y;
          continue;
        }
        const auto col = scaler.Columns()[size_t(x - r.x)];
        const auto row = scaler.Rows()[size_t(y - r.y)];
        const int light = scaler.RowLight()[size_t(y - r.y)];
        auto at = [&](int dx, int dy) { return colours[screen[size_t((row.first + dy) * 320 + col.first + dx)]]; };
        if (light < 256) {  // a CRT gap: every channel dimmed by the row's light
          for (int c = 0; c < 4 && failures < 5; ++c) {
            auto dim = [&](int dx) { return channel(at(dx, 0), c) * light / 256; };
            const int low = std::min(dim(0), dim(col.weight ? 1 : 0)), high = std::max(dim(0), dim(col.weight ? 1 : 0));
            const int v = channel(got, c);
            if (v < low - 1 || v > high + 1) ++failures, ADD_FAILURE() << "gap pixel " << x << "," << y << " channel " << c;
          }
          continue;
        }
        if (col.weight == 0 && row.weight == 0) {
          if (got != at(0, 0)) ++failures, ADD_FAILURE() << "solid pixel " << x << "," << y;
          continue;
        }
        for (int c = 0; c < 4; ++c) {
          int low = 255, high = 0;
          for (int dy = 0; dy <= (row.weight ? 1 : 0); ++dy) {
            for (int dx = 0; dx <= (col.weight ? 1 : 0); ++dx) {
              low = std::min(low, channel(at(dx, dy), c));
              high = std::max(high, channel(at(dx, dy), c));
            }
          }
          const int v = channel(got, c);
          if (v < low || v > high) ++failures, ADD_FAILURE() << "blended pixel " << x << "," << y << " channel " << c;
        }
      }
    }
  }
}

// A frame in which only parts of a few picture rows changed: only the output pixels that show
// their tiles are written again (with the seams they share), Draw names the rectangles it
// wrote, and the output is the new frame throughout.
TEST(PictureScaler, AFrameWithChangedPartsRewritesOnlyThose) {
  std::vector<uint8_t> screen(320 * 200);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i * 31 / 7);
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | (i * 0x030507u & 0xFFFFFFu);
  struct Change {
    int row, first, end;
  };
  const Change changes[] = {{0, 0, 320}, {57, 100, 141}, {57, 250, 252}, {58, 120, 200}, {120, 5, 6}, {199, 319, 320}};
  for (ScalingMode mode : {ScalingMode::kSharp, ScalingMode::kWholeMultiples, ScalingMode::kNearest, ScalingMode::kCrt}) {
    SCOPED_TRACE(std::string(ScalingModeName(mode)));
    const int width = 1280, height = 960;
    PictureScaler scaler;
    scaler.Configure(mode, width, height);
    std::vector<uint32_t> output(size_t(width) * height, 0);
    scaler.Draw(screen.data(), colours, output.data(), size_t(width));
    const std::vector<uint32_t> before = output;

    std::vector<uint8_t> next = screen;
    for (const Change& c : changes) {
      for (int x = c.first; x < c.end; ++x) next[size_t(c.row * 320 + x)] ^= 0x55;
    }
    PictureScaler::ChangedTiles changed[200];
    for (int row = 0; row < 200; ++row) {
      changed[row] = PictureScaler::ChangedTilesOf(&next[size_t(row) * 320], &screen[size_t(row) * 320]);
    }
    // The whole frame drawn afresh, for what the output must hold.
    std::vector<uint32_t> full(size_t(width) * height, 0);
    PictureScaler fresh;
    fresh.Configure(mode, width, height);
    fresh.Draw(next.data(), colours, full.data(), size_t(width));

    const auto drawn = scaler.Draw(next.data(), colours, output.data(), size_t(width), changed);
    EXPECT_TRUE(output == full) << "the pixels left alone already showed the new frame";
    std::vector<bool> written(output.size(), false);
    for (const PictureRect& r : drawn) {
      for (int y = r.y; y < r.y + r.height; ++y) {
        for (int x = r.x; x < r.x + r.width; ++x) written[size_t(y) * width + size_t(x)] = true;
      }
    }
    // Every pixel not written is as it was.
    const PictureRect r = scaler.Rect();
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
      for (int x = 0; x < width && wrong < 5; ++x) {
        const size_t at = size_t(y) * width + size_t(x);
        if (!written[at]) {
          if (output[at] != before[at]) ++wrong, ADD_FAILURE() << "pixel " << x << "," << y << " changed unnamed";
          continue;
        }
        // Written pixels lie in a changed tile of the rows they show.
        const auto row = scaler.Rows()[size_t(y - r.y)];
        const auto col = scaler.Columns()[size_t(x - r.x)];
        bool near = false;
        for (int dy = 0; dy <= (row.weight ? 1 : 0); ++dy) {
          for (int dx = 0; dx <= (col.weight ? 1 : 0); ++dx) {
            near = near || (changed[row.first + dy] >> ((col.first + dx) / PictureScaler::kTileColumns) & 1) != 0;
          }
        }
        if (!near) ++wrong, ADD_FAILURE() << "pixel " << x << "," << y << " written without a change under it";
      }
    }
    size_t area = 0;
    for (const PictureRect& d : drawn) area += size_t(d.width) * size_t(d.height);
    EXPECT_LT(area, output.size() / 8) << "a small part of the picture";
  }
}

}  // namespace
