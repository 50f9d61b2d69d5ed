// Frames as a YUV4MPEG2 stream at the 4:3 shape of a VGA monitor.
#include "y4m_video.h"

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>

#include "png_frames.h"

namespace {
constexpr int kSourceWidth = 320, kSourceHeight = 200;
constexpr char kFrameMark[] = "FRAME\n";
// Without the terminating zero: 6 bytes.
constexpr size_t kFrameMarkBytes = sizeof kFrameMark - 1;

// One source row, each pixel looked up in `table` and repeated Scale times.
template <int Scale>
void ExpandRow(const uint8_t* source, const uint8_t* table, uint8_t* out) {
  for (int x = 0; x < kSourceWidth; ++x) {
    const uint8_t v = table[source[x]];
    for (int k = 0; k < Scale; ++k) out[x * Scale + k] = v;
  }
}

using RowExpander = void (*)(const uint8_t*, const uint8_t*, uint8_t*);
// Precondition: scale is 1 to 8, as it picks the entry at scale - 1.
RowExpander ExpanderFor(int scale) {
  static constexpr RowExpander kExpanders[] = {ExpandRow<1>, ExpandRow<2>, ExpandRow<3>, ExpandRow<4>,
                                               ExpandRow<5>, ExpandRow<6>, ExpandRow<7>, ExpandRow<8>};
  return kExpanders[scale - 1];
}

// A plane of `height` rows, each the source row rowSource[y] through `table`, made anew where
// that source row is `changed` (the others hold it already); a row that repeats the row above
// is a copy of it.
void FillPlane(uint8_t* plane, int width, int height, const int* rowSource, const bool* changed,
               const uint8_t* screen, const uint8_t* table, RowExpander expand) {
  for (int y = 0; y < height; ++y) {
    // The plane must still hold the previous frame, because rows skipped here keep their old
    // content.
    if (!changed[rowSource[y]]) continue;
    uint8_t* row = plane + size_t(y) * size_t(width);
    // The row above has the same source row, so it was made anew earlier in this pass; going from
    // top to bottom is what makes the copy valid.
    if (y > 0 && rowSource[y] == rowSource[y - 1]) {
      std::memcpy(row, row - width, size_t(width));
    } else {
      expand(screen + size_t(rowSource[y]) * kSourceWidth, table, row);
    }
  }
}

}  // namespace

// Components must be 0 to 255; the results then fit a byte. White gives luma (220 * 255 + 128) >>
// 8 = 219, plus 16 = 235; black gives 16.
YCbCr RgbToYCbCr(int red, int green, int blue) {
  // Integer BT.601 with 8 fraction bits; >> rounds toward minus infinity on negative sums.
  return YCbCr{((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16,
               ((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128,
               ((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128};
}

// The BT.709 counterpart in the same studio range. The three weights add up to 1, so a grey has
// luma equal to its level and both chroma values at 128. Pure blue has blue - luma = 0.9278 * 255,
// which the divisor turns into one half: 128 + 112 = 240, the top of the chroma range.
YCbCr RgbToYCbCr709(int red, int green, int blue) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  const double luma = kr * red + kg * green + kb * blue;  // 0..255
  return YCbCr{int(std::lround(16.0 + 219.0 * luma / 255.0)),
               int(std::lround(128.0 + 224.0 * (blue - luma) / (2.0 * (1.0 - kb) * 255.0))),
               int(std::lround(128.0 + 224.0 * (red - luma) / (2.0 * (1.0 - kr) * 255.0)))};
}

Y4mWriter::Y4mWriter(FILE* out, int scale, ColourMatrix matrix, ChromaSampling chroma)
    : out_(out), scale_(scale), matrix_(matrix), chroma_(chroma), width_(kSourceWidth * scale), height_(240 * scale) {
  // 200 rows shown on 240s: every output row takes the source row whose span covers it.
  rowSource_.resize(size_t(height_));
  // At scale 1, output rows 0 to 5 take source rows 0, 0, 1, 2, 3, 4: five source rows fill six
  // output rows, and the first is shown twice.
  for (int y = 0; y < height_; ++y) rowSource_[size_t(y)] = y * kSourceHeight / height_;
  columnSource_.resize(size_t(width_));
  for (int x = 0; x < width_; ++x) columnSource_[size_t(x)] = x / scale;
  const size_t lumaBytes = size_t(width_) * size_t(height_);
  // Width and height are both even at every scale, so a quarter is exact. At scale 1 a 4:2:0 frame
  // has 76800 luma bytes, twice 19200 chroma bytes and the 6-byte mark: 115206.
  const size_t chromaBytes = chroma_ == ChromaSampling::k444 ? lumaBytes : lumaBytes / 4;
  frameBytes_ = kFrameMarkBytes + lumaBytes + 2 * chromaBytes;
}

std::string Y4mWriter::Header(uint32_t rateNumerator, uint32_t rateDenominator) const {
  // The rate is written in lowest terms, so 50/2 becomes F25:1. A1:1 declares square pixels,
  // because the stretch to 240 rows has already given the picture its 4:3 shape.
  const uint32_t common = std::gcd(rateNumerator, rateDenominator);
  return "YUV4MPEG2 W" + std::to_string(width_) + " H" + std::to_string(height_) + " F" +
         std::to_string(rateNumerator / common) + ":" + std::to_string(rateDenominator / common) + " Ip A1:1 " +
         (chroma_ == ChromaSampling::k444 ? "C444" : "C420jpeg") + "\n";
}

bool Y4mWriter::WriteHeader(uint32_t rateNumerator, uint32_t rateDenominator) {
  const std::string header = Header(rateNumerator, rateDenominator);
  return std::fwrite(header.data(), 1, header.size(), out_) == header.size();
}

// Brings last_, the complete previous output frame, up to date and copies it out. Each call builds
// on the one before, so calls on one writer must not overlap; the tables and row copies it
// compares against are changed here too.
void Y4mWriter::ConvertFrame(const uint8_t* screen, const uint8_t* dac, std::vector<uint8_t>* frame) {
  // Most frames change only part of the picture: the rows of the last frame that stay the same,
  // under the same palette, are kept as they are.
  const bool samePalette = !last_.empty() && std::memcmp(dac, lastDac_, sizeof lastDac_) == 0;
  // First frame only. The mark is written once and stays, as the planes begin after it. The empty
  // last_ has already made samePalette false, so every row is filled below.
  if (last_.empty()) {
    last_.resize(frameBytes_);
    std::memcpy(last_.data(), kFrameMark, kFrameMarkBytes);
    lastScreen_.resize(size_t(kSourceWidth) * kSourceHeight);
  }
  if (!samePalette) {
    for (int i = 0; i < 256; ++i) {
      const int r = DacToEightBits(dac[3 * i]), g = DacToEightBits(dac[3 * i + 1]), b = DacToEightBits(dac[3 * i + 2]);
      const YCbCr c = matrix_ == ColourMatrix::kBt709 ? RgbToYCbCr709(r, g, b) : RgbToYCbCr(r, g, b);
      lumaOf_[i] = uint8_t(c.y);
      cbOf_[i] = uint8_t(c.cb);
      crOf_[i] = uint8_t(c.cr);
      // Cb in the low half and Cr in the high half, so that one addition sums both for the 4:2:0
      // mean.
      chromaOf_[i] = uint32_t(c.cb) | uint32_t(c.cr) << 16;
    }
    std::memcpy(lastDac_, dac, sizeof lastDac_);
  }
  bool changed[kSourceHeight];
  for (int r = 0; r < kSourceHeight; ++r) {
    const size_t at = size_t(r) * kSourceWidth;
    // A new palette can change the colour of any pixel even where the indices are the same, so it
    // marks all rows as changed.
    changed[r] = !samePalette || std::memcmp(screen + at, lastScreen_.data() + at, kSourceWidth) != 0;
    if (changed[r]) std::memcpy(lastScreen_.data() + at, screen + at, kSourceWidth);
  }

  uint8_t* luma = last_.data() + kFrameMarkBytes;
  const size_t lumaBytes = size_t(width_) * size_t(height_);
  const RowExpander expand = ExpanderFor(scale_);
  FillPlane(luma, width_, height_, rowSource_.data(), changed, screen, lumaOf_, expand);
  uint8_t* cb = luma + lumaBytes;
  if (chroma_ == ChromaSampling::k444) {
    FillPlane(cb, width_, height_, rowSource_.data(), changed, screen, cbOf_, expand);
    FillPlane(cb + lumaBytes, width_, height_, rowSource_.data(), changed, screen, crOf_, expand);
  } else {
    // Each chroma sample is the mean of the 2 x 2 output pixels it covers.
    const int chromaWidth = width_ / 2;
    uint8_t* cr = cb + lumaBytes / 4;
    const int* column = columnSource_.data();
    for (int cy = 0; cy < height_ / 2; ++cy) {
      const int topRow = rowSource_[size_t(2 * cy)], bottomRow = rowSource_[size_t(2 * cy + 1)];
      // A chroma row mixes two output rows, so it can be kept only when neither source row
      // changed.
      if (!changed[topRow] && !changed[bottomRow]) continue;
      uint8_t* cbRow = cb + size_t(cy) * size_t(chromaWidth);
      uint8_t* crRow = cr + size_t(cy) * size_t(chromaWidth);
      // The same pair of source rows as the chroma row above gives the same samples. At scale 3,
      // output rows 0 to 3 all show source row 0, so the second chroma row copies the first.
      if (cy > 0 && topRow == rowSource_[size_t(2 * cy - 2)] && bottomRow == rowSource_[size_t(2 * cy - 1)]) {
        std::memcpy(cbRow, cbRow - chromaWidth, size_t(chromaWidth));
        std::memcpy(crRow, crRow - chromaWidth, size_t(chromaWidth));
        continue;
      }
      const uint8_t* top = screen + size_t(topRow) * kSourceWidth;
      const uint8_t* bottom = screen + size_t(bottomRow) * kSourceWidth;
      for (int cx = 0; cx < chromaWidth; ++cx) {
        const int left = column[2 * cx], right = column[2 * cx + 1];
        // The added 2 in each half rounds the division by 4. Four values of at most 240 plus 2
        // make 962, so the low half never carries into the high one. Cb values 100, 101, 102 and
        // 103 sum to 406, plus 2 is 408, and >> 2 gives 102.
        const uint32_t sum = chromaOf_[top[left]] + chromaOf_[top[right]] + chromaOf_[bottom[left]] +
                             chromaOf_[bottom[right]] + (2u | 2u << 16);
        cbRow[cx] = uint8_t((sum & 0xFFFF) >> 2);
        // Shifts by 16 to reach the Cr sum and by 2 more to divide it by 4.
        crRow[cx] = uint8_t(sum >> 18);
      }
    }
  }
  // A copy, not a move: last_ has to stay whole as the base of the next frame, while the caller
  // may do as it likes with its own.
  frame->assign(last_.begin(), last_.end());
}

bool Y4mWriter::WriteFrame(const uint8_t* screen, const uint8_t* dac) {
  ConvertFrame(screen, dac, &frame_);
  return std::fwrite(frame_.data(), 1, frame_.size(), out_) == frame_.size();
}
