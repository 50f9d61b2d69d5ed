// Scaling the 320 x 200 picture of mode 13h into a window or a screen of any size, at the
// 4:3 shape of a VGA monitor, with black bars around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class ScalingMode {
  // Each axis is scaled up by the smallest whole factor that covers the output with
  // nearest-neighbour, then down to the 4:3 area with linear interpolation: every picture
  // pixel is a solid block, only the seams between blocks are blended (one screen pixel at
  // most per seam).
  kSharp,
  // Whole factors per axis only, every picture pixel exactly the same size: the largest
  // factors whose shape is within 5 % of 4:3 (5 x 6 screen pixels per picture pixel is 4:3
  // exactly, 4 x 5 fits a 1080-line screen), else those nearest to 4:3. Wider bars.
  kWholeMultiples,
  // Nearest-neighbour straight to the 4:3 area: rows and columns of uneven size.
  kNearest,
  // A VGA monitor's look: mode 13h is double-scanned, 400 lines, so each picture row is two
  // scan lines, each a whole number of screen rows of which the last is dimmed, the dark gap
  // between the lines. Columns as in the sharp mode; black bars around the 4:3 area of whole
  // scan lines.
  kCrt,
};

ScalingMode NextScalingMode(ScalingMode mode);
std::string_view ScalingModeName(ScalingMode mode);

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Where the picture goes in an output of `width` x `height` pixels.
PictureRect PlacePicture(ScalingMode mode, int width, int height);

// The size of the largest 4:3 area that fits `width` x `height`.
PictureRect Largest4x3(int width, int height);

// The window's size on a desktop whose usable area is `usableWidth` x `usableHeight`, with a
// frame (title bar and borders) of `frameWidth` x `frameHeight` around it: 1600 x 1200, where
// every picture pixel is 5 x 6 screen pixels, if the whole window fits, else the largest 4:3
// size in steps of 4 x 3 that does (320 x 240 at the least).
PictureRect WindowSize(int usableWidth, int usableHeight, int frameWidth, int frameHeight);

// Draws frames of palette indices into a 32-bit output whose pixels hold four 8-bit channels
// in any order (blending works on each byte by itself).
class PictureScaler {
 public:
  static constexpr int kWidth = 320, kHeight = 200;

  // Prepares the tables for one mode and output size.
  void Configure(ScalingMode mode, int outputWidth, int outputHeight);
  const PictureRect& Rect() const { return rect_; }

  // What changed in a picture row since the frame before, in 32 tiles of 10 columns: bit t
  // stands for columns 10t to 10t + 9.
  static constexpr int kTileColumns = 10, kTiles = 32;
  using ChangedTiles = uint32_t;
  static ChangedTiles ChangedTilesOf(const uint8_t* row, const uint8_t* before);

  // Writes the picture area of the output (`pitch` pixels from one row to the next);
  // the bars are left as they are. `colours` maps the 256 palette indices to pixels.
  // With `changed` (the tiles of each picture row), only the output pixels that show a
  // changed tile are written, the rest is left as the frame before drew it. Returns the
  // rectangles written, in output pixels.
  const std::vector<PictureRect>& Draw(const uint8_t* screen, const uint32_t* colours, uint32_t* output, size_t pitch,
                                       const ChangedTiles* changed = nullptr);

  // One output column or row: picture pixel `first`, mixed with `first` + 1 by weight/256.
  struct Step {
    uint16_t first = 0;
    uint16_t weight = 0;  // 0..255; 0 is a solid pixel
  };
  const std::vector<Step>& Columns() const { return columns_; }
  const std::vector<Step>& Rows() const { return rows_; }
  // Per output row, the share of its brightness it keeps (256 all of it; the CRT's gaps less).
  const std::vector<uint16_t>& RowLight() const { return rowLight_; }

 private:
  // Picture row `row` scaled across, the output columns of `tiles` at least, in one of the two
  // cache lines (never in line `keep`).
  int PictureRow(const uint8_t* screen, const uint32_t* colours, int row, int keep, ChangedTiles tiles);

  PictureRect rect_;
  std::vector<Step> columns_, rows_;
  std::vector<uint16_t> rowLight_;
  // Per tile, the output columns that show it (alone or in a blend): [first, end).
  int tileFirst_[kTiles] = {}, tileEnd_[kTiles] = {};
  std::vector<PictureRect> drawn_;
  std::vector<size_t> reachedBefore_, reachedNow_;
  // Two picture rows already scaled across, by row number (-1: none).
  std::vector<uint32_t> cache_[2];
  int cachedRow_[2] = {-1, -1};
  ChangedTiles cachedTiles_[2] = {0, 0};
  int lastSlot_ = 1;
};
