// The scaler's placement and its rows and columns: whole multiples give every picture pixel
// the same size, sharp scaling blends only the seams (one screen pixel at most), nearest
// never blends; and what Draw writes follows the steps.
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

TEST(ScalingMode, CyclesSharpWholeMultiplesNearest) {
  EXPECT_EQ(NextScalingMode(ScalingMode::kSharp), ScalingMode::kWholeMultiples);
  EXPECT_EQ(NextScalingMode(ScalingMode::kWholeMultiples), ScalingMode::kNearest);
  EXPECT_EQ(NextScalingMode(ScalingMode::kNearest), ScalingMode::kSharp);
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
  for (ScalingMode mode : {ScalingMode::kSharp, ScalingMode::kWholeMultiples, ScalingMode::kNearest}) {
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
        auto at = [&](int dx, int dy) { return colours[screen[size_t((row.first + dy) * 320 + col.first + dx)]]; };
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

}  // namespace
