// Scaling the mode 13h picture to the output: sharp, whole multiples, nearest-neighbour or
// the scan lines of a CRT.
#include "host_sdl/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kWidth = PictureScaler::kWidth, kHeight = PictureScaler::kHeight;
// 320 x 200 shown at 4:3: a picture pixel is 1.2 times as tall as wide, so 5 x 6 screen
// pixels are the smallest whole block of the right shape.
constexpr double kPixelShape = 1.2;
// Whole factors whose shape is this close to 4:3 count as 4:3 (5 x 6 blocks are exact;
// 4 x 5 is 4 % too tall, which nobody sees, and fills a 1080-line screen far better).
constexpr double kShapeTolerance = 0.05;
// The CRT's 400 scan lines, and how bright the last screen row of each still is (of 256): the
// gap between the lines reads as dark without halving the picture's light.
constexpr int kScanLines = 2 * kHeight;
constexpr uint16_t kGapLight = 96;

PictureRect Centred(int width, int height, int outputWidth, int outputHeight) {
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

// The whole factors (across, down) for the whole-multiples mode; {0, 0} if not even one
// picture fits.
std::pair<int, int> WholeFactors(int outputWidth, int outputHeight) {
  const int maxX = outputWidth / kWidth, maxY = outputHeight / kHeight;
  std::pair<int, int> best{0, 0};
  double bestError = 0;
  long bestArea = 0;
  bool bestWithin = false;
  for (int kx = 1; kx <= maxX; ++kx) {
    for (int ky = 1; ky <= maxY; ++ky) {
      const double error = std::fabs(double(ky) / (kPixelShape * kx) - 1.0);
      const long area = long(kx) * ky;
      const bool within = error <= kShapeTolerance + 1e-9;
      bool better;
      if (best.first == 0) {
        better = true;
      } else if (within != bestWithin) {
        better = within;
      } else if (within) {
        better = area > bestArea || (area == bestArea && error < bestError);
      } else {
        better = error < bestError - 1e-12 || (std::fabs(error - bestError) <= 1e-12 && area > bestArea);
      }
      if (better) {
        best = {kx, ky};
        bestError = error;
        bestArea = area;
        bestWithin = within;
      }
    }
  }
  return best;
}

// Nearest-neighbour: output pixel i shows the picture pixel under its centre.
std::vector<PictureScaler::Step> NearestSteps(int pictureSize, int outputSize) {
  std::vector<PictureScaler::Step> steps(size_t(std::max(outputSize, 0)));
  for (int i = 0; i < outputSize; ++i) {
    steps[size_t(i)].first = uint16_t(std::min<int64_t>((int64_t(2 * i + 1) * pictureSize) / (2 * outputSize), pictureSize - 1));
  }
  return steps;
}

// Up by the whole factor k that covers the output (nearest), then down to the output by
// linear interpolation between the centres of the enlarged pixels. Only an output pixel
// whose two neighbours in the enlarged picture belong to different picture pixels is mixed.
std::vector<PictureScaler::Step> SharpSteps(int pictureSize, int outputSize) {
  std::vector<PictureScaler::Step> steps(size_t(std::max(outputSize, 0)));
  if (outputSize <= 0) return steps;
  const int64_t k = (outputSize + pictureSize - 1) / pictureSize;
  const int64_t enlarged = pictureSize * k;
  const int64_t twice = 2 * int64_t(outputSize);
  for (int i = 0; i < outputSize; ++i) {
    // The centre of output pixel i in enlarged pixels, less one half: num / twice.
    const int64_t num = std::max<int64_t>(0, (2 * i + 1) * enlarged - outputSize);
    const int64_t j = num / twice;
    const int64_t rest = num % twice;
    PictureScaler::Step& step = steps[size_t(i)];
    step.first = uint16_t(std::min<int64_t>(j / k, pictureSize - 1));
    if (j + 1 < enlarged && (j + 1) % k == 0 && rest > 0) {
      const int64_t weight = (rest * 256 + twice / 2) / twice;
      if (weight >= 256) {
        step.first = uint16_t(step.first + 1);
      } else if (weight > 0) {
        step.weight = uint16_t(weight);
      }
    }
  }
  return steps;
}

// The CRT's screen rows per scan line in an output of that size (0: fewer than one row per
// scan line, no room for gaps).
int RowsPerScanLine(int outputWidth, int outputHeight) {
  const int64_t tallest = std::min<int64_t>(outputHeight, int64_t(std::max(outputWidth, 0)) * 3 / 4);
  return int(std::max<int64_t>(tallest, 0) / kScanLines);
}

std::vector<PictureScaler::Step> WholeSteps(int pictureSize, int factor) {
  std::vector<PictureScaler::Step> steps(size_t(pictureSize * factor));
  for (size_t i = 0; i < steps.size(); ++i) steps[i].first = uint16_t(i / size_t(factor));
  return steps;
}

// Mixes two pixels channel by channel: weight/256 of b.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t redBlue = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
  const uint32_t greenAlpha = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
  return redBlue | greenAlpha;
}

}  // namespace

ScalingMode NextScalingMode(ScalingMode mode) {
  switch (mode) {
    case ScalingMode::kSharp: return ScalingMode::kWholeMultiples;
    case ScalingMode::kWholeMultiples: return ScalingMode::kNearest;
    case ScalingMode::kNearest: return ScalingMode::kCrt;
    case ScalingMode::kCrt: return ScalingMode::kSharp;
  }
  return ScalingMode::kSharp;
}

std::string_view ScalingModeName(ScalingMode mode) {
  switch (mode) {
    case ScalingMode::kSharp: return "sharp";
    case ScalingMode::kWholeMultiples: return "whole multiples";
    case ScalingMode::kNearest: return "nearest";
    case ScalingMode::kCrt: return "crt";
  }
  return "";
}

PictureRect Largest4x3(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  int w, h;
  if (int64_t(width) * 3 > int64_t(height) * 4) {
    h = height;
    w = int(int64_t(height) * 4 / 3);
  } else {
    w = width;
    h = int(int64_t(width) * 3 / 4);
  }
  return Centred(w, h, width, height);
}

PictureRect WindowSize(int usableWidth, int usableHeight, int frameWidth, int frameHeight) {
  constexpr int kPreferredWidth = 5 * kWidth, kPreferredHeight = 6 * kHeight;
  const int width = usableWidth - std::max(frameWidth, 0), height = usableHeight - std::max(frameHeight, 0);
  if (width >= kPreferredWidth && height >= kPreferredHeight) return {0, 0, kPreferredWidth, kPreferredHeight};
  const int steps = std::max(80, std::min(width / 4, height / 3));
  return {0, 0, steps * 4, steps * 3};
}

PictureRect PlacePicture(ScalingMode mode, int width, int height) {
  if (mode == ScalingMode::kWholeMultiples) {
    const auto [kx, ky] = WholeFactors(width, height);
    if (kx > 0) return Centred(kWidth * kx, kHeight * ky, width, height);
  }
  if (mode == ScalingMode::kCrt) {
    if (const int rows = RowsPerScanLine(width, height); rows > 0) {
      const int h = kScanLines * rows;
      return Centred(std::min(width, h * 4 / 3), h, width, height);
    }
  }
  return Largest4x3(width, height);
}

void PictureScaler::Configure(ScalingMode mode, int outputWidth, int outputHeight) {
  rect_ = PlacePicture(mode, outputWidth, outputHeight);
  const auto [kx, ky] = mode == ScalingMode::kWholeMultiples ? WholeFactors(outputWidth, outputHeight)
                                                              : std::pair<int, int>{0, 0};
  if (kx > 0) {
    columns_ = WholeSteps(kWidth, kx);
    rows_ = WholeSteps(kHeight, ky);
  } else if (mode == ScalingMode::kSharp) {
    columns_ = SharpSteps(kWidth, rect_.width);
    rows_ = SharpSteps(kHeight, rect_.height);
  } else if (const int perLine = RowsPerScanLine(outputWidth, outputHeight); mode == ScalingMode::kCrt && perLine > 0) {
    columns_ = SharpSteps(kWidth, rect_.width);
    rows_ = WholeSteps(kHeight, 2 * perLine);
  } else {
    columns_ = NearestSteps(kWidth, rect_.width);
    rows_ = NearestSteps(kHeight, rect_.height);
  }
  rowLight_.assign(rows_.size(), 256);
  if (const int perLine = RowsPerScanLine(outputWidth, outputHeight); mode == ScalingMode::kCrt && perLine > 1) {
    for (size_t y = size_t(perLine) - 1; y < rowLight_.size(); y += size_t(perLine)) rowLight_[y] = kGapLight;
  }
  std::fill(std::begin(tileFirst_), std::end(tileFirst_), int(columns_.size()));
  std::fill(std::begin(tileEnd_), std::end(tileEnd_), 0);
  for (size_t x = 0; x < columns_.size(); ++x) {
    for (int p = columns_[x].first; p <= columns_[x].first + (columns_[x].weight != 0 ? 1 : 0); ++p) {
      const size_t tile = size_t(p / kTileColumns);
      tileFirst_[tile] = std::min(tileFirst_[tile], int(x));
      tileEnd_[tile] = std::max(tileEnd_[tile], int(x) + 1);
    }
  }
  for (auto& line : cache_) line.assign(size_t(rect_.width), 0);
  cachedRow_[0] = cachedRow_[1] = -1;
}

PictureScaler::ChangedTiles PictureScaler::ChangedTilesOf(const uint8_t* row, const uint8_t* before) {
  ChangedTiles tiles = 0;
  if (std::memcmp(row, before, kWidth) == 0) return 0;
  for (int t = 0; t < kTiles; ++t) {
    if (std::memcmp(row + t * kTileColumns, before + t * kTileColumns, kTileColumns) != 0) tiles |= 1u << t;
  }
  return tiles;
}

int PictureScaler::PictureRow(const uint8_t* screen, const uint32_t* colours, int row, int keep, ChangedTiles tiles) {
  int slot = -1;
  for (int s = 0; s < 2; ++s) {
    if (cachedRow_[s] == row && s != keep) slot = s;
  }
  if (slot < 0) {
    slot = keep >= 0 ? 1 - keep : 1 - lastSlot_;
    cachedRow_[slot] = row;
    cachedTiles_[slot] = 0;
  }
  lastSlot_ = slot;
  ChangedTiles missing = tiles & ~cachedTiles_[slot];
  cachedTiles_[slot] |= missing;
  uint32_t* out = cache_[size_t(slot)].data();
  const uint8_t* source = screen + size_t(row) * kWidth;
  while (missing != 0) {
    const int t = __builtin_ctz(missing);
    missing &= missing - 1;
    for (int x = tileFirst_[t]; x < tileEnd_[t]; ++x) {
      const Step step = columns_[size_t(x)];
      const uint32_t a = colours[source[step.first]];
      out[x] = step.weight == 0 ? a : Mix(a, colours[source[step.first + 1]], step.weight);
    }
  }
  return slot;
}

const std::vector<PictureRect>& PictureScaler::Draw(const uint8_t* screen, const uint32_t* colours, uint32_t* output,
                                                    size_t pitch, const ChangedTiles* changed) {
  drawn_.clear();
  if (rect_.width <= 0 || rect_.height <= 0) return drawn_;
  cachedRow_[0] = cachedRow_[1] = -1;  // a new frame
  // The last row written and what it showed, for the rows that repeat it.
  const uint32_t* previous = nullptr;
  Step previousStep{0xFFFF, 0};
  uint16_t previousLight = 0;
  ChangedTiles previousTiles = 0;
  // The rectangles that reached the row before, which this row may make taller, and those
  // that reach this one.
  reachedBefore_.clear();
  reachedNow_.clear();
  for (size_t y = 0; y < rows_.size(); ++y) {
    const Step step = rows_[y];
    const uint16_t light = rowLight_[y];
    ChangedTiles tiles = ~ChangedTiles(0);
    if (changed != nullptr) tiles = changed[step.first] | (step.weight != 0 ? changed[step.first + 1] : 0);
    if (tiles == 0) {
      reachedBefore_.clear();
      continue;
    }
    uint32_t* out = output + (size_t(rect_.y) + y) * pitch + size_t(rect_.x);
    const bool repeat = previous != nullptr && step.first == previousStep.first && step.weight == previousStep.weight &&
                        light == previousLight && tiles == previousTiles;
    int first = -1, second = -1;
    if (!repeat) {
      first = PictureRow(screen, colours, step.first, -1, tiles);
      if (step.weight != 0) second = PictureRow(screen, colours, step.first + 1, first, tiles);
    }
    // Each run of changed tiles is one stretch of output columns.
    for (ChangedTiles rest = tiles; rest != 0;) {
      const int t0 = __builtin_ctz(rest);
      const ChangedTiles fromT0 = rest >> t0;
      const int length = ~fromT0 == 0 ? kTiles - t0 : __builtin_ctz(~fromT0);
      const int t1 = t0 + length - 1;
      rest = t1 + 1 >= kTiles ? 0 : rest & ~((ChangedTiles(2) << t1) - 1);
      const int from = tileFirst_[t0], to = tileEnd_[t1];
      if (from >= to) continue;
      const size_t bytes = size_t(to - from) * sizeof(uint32_t);
      if (repeat) {
        std::memcpy(out + from, previous + from, bytes);
      } else if (step.weight == 0) {
        const uint32_t* line = cache_[size_t(first)].data();
        if (light == 256) {
          std::memcpy(out + from, line + from, bytes);
        } else {
          for (int x = from; x < to; ++x) out[x] = Mix(0, line[x], light);
        }
      } else {
        const uint32_t* a = cache_[size_t(first)].data();
        const uint32_t* b = cache_[size_t(second)].data();
        for (int x = from; x < to; ++x) out[x] = Mix(a[x], b[x], step.weight);
      }
      const int outX = rect_.x + from, outY = rect_.y + int(y);
      size_t reached = drawn_.size();
      for (size_t i : reachedBefore_) {
        PictureRect& r = drawn_[i];
        if (r.x == outX && r.width == to - from && r.y + r.height == outY) {
          ++r.height;
          reached = i;
          break;
        }
      }
      if (reached == drawn_.size()) drawn_.push_back({outX, outY, to - from, 1});
      reachedNow_.push_back(reached);
    }
    reachedBefore_.swap(reachedNow_);
    reachedNow_.clear();
    previous = out;
    previousStep = step;
    previousLight = light;
    previousTiles = tiles;
  }
  return drawn_;
}
