// Frames as a YUV4MPEG2 stream at the 4:3 shape of a VGA monitor.
#include "y4m_video.h"

#include <cstring>
#include <numeric>
#include <string>

#include "png_frames.h"

namespace {
constexpr int kSourceWidth = 320, kSourceHeight = 200;
constexpr char kFrameMark[] = "FRAME\n";
constexpr size_t kFrameMarkBytes = sizeof kFrameMark - 1;
}  // namespace

YCbCr RgbToYCbCr(int red, int green, int blue) {
  // Integer BT.601 with 8 fraction bits; >> rounds toward minus infinity on negative sums.
  return YCbCr{((66 * red + 129 * green + 25 * blue + 128) >> 8) + 16,
               ((-38 * red - 74 * green + 112 * blue + 128) >> 8) + 128,
               ((112 * red - 94 * green - 18 * blue + 128) >> 8) + 128};
}

Y4mWriter::Y4mWriter(FILE* out, int scale)
    : out_(out), width_(kSourceWidth * scale), height_(240 * scale) {
  // 200 rows shown on 240s: every output row takes the source row whose span covers it.
  rowSource_.resize(size_t(height_));
  for (int y = 0; y < height_; ++y) rowSource_[size_t(y)] = y * kSourceHeight / height_;
  columnSource_.resize(size_t(width_));
  for (int x = 0; x < width_; ++x) columnSource_[size_t(x)] = x / scale;
  const size_t lumaBytes = size_t(width_) * size_t(height_);
  frame_.resize(kFrameMarkBytes + lumaBytes + 2 * (lumaBytes / 4));
  std::memcpy(frame_.data(), kFrameMark, kFrameMarkBytes);
}

bool Y4mWriter::WriteHeader(uint32_t rateNumerator, uint32_t rateDenominator) {
  const uint32_t common = std::gcd(rateNumerator, rateDenominator);
  const std::string header = "YUV4MPEG2 W" + std::to_string(width_) + " H" + std::to_string(height_) + " F" +
                             std::to_string(rateNumerator / common) + ":" + std::to_string(rateDenominator / common) +
                             " Ip A1:1 C420jpeg\n";
  return std::fwrite(header.data(), 1, header.size(), out_) == header.size();
}

bool Y4mWriter::WriteFrame(const uint8_t* screen, const uint8_t* dac) {
  uint8_t lumaOf[256];
  int cbOf[256], crOf[256];
  for (int i = 0; i < 256; ++i) {
    const YCbCr c = RgbToYCbCr(DacToEightBits(dac[3 * i]), DacToEightBits(dac[3 * i + 1]), DacToEightBits(dac[3 * i + 2]));
    lumaOf[i] = uint8_t(c.y);
    cbOf[i] = c.cb;
    crOf[i] = c.cr;
  }
  uint8_t* luma = frame_.data() + kFrameMarkBytes;
  uint8_t* cb = luma + size_t(width_) * size_t(height_);
  uint8_t* cr = cb + size_t(width_ / 2) * size_t(height_ / 2);

  // Output rows showing the same source row are copies of the first of them.
  const int* column = columnSource_.data();
  for (int y = 0; y < height_; ++y) {
    uint8_t* row = luma + size_t(y) * size_t(width_);
    if (y > 0 && rowSource_[size_t(y)] == rowSource_[size_t(y - 1)]) {
      std::memcpy(row, row - width_, size_t(width_));
      continue;
    }
    const uint8_t* source = screen + size_t(rowSource_[size_t(y)]) * kSourceWidth;
    for (int x = 0; x < width_; ++x) row[x] = lumaOf[source[column[x]]];
  }
  // Each chroma sample is the mean of the 2 x 2 output pixels it covers.
  const int chromaWidth = width_ / 2;
  for (int cy = 0; cy < height_ / 2; ++cy) {
    const uint8_t* top = screen + size_t(rowSource_[size_t(2 * cy)]) * kSourceWidth;
    const uint8_t* bottom = screen + size_t(rowSource_[size_t(2 * cy + 1)]) * kSourceWidth;
    uint8_t* cbRow = cb + size_t(cy) * size_t(chromaWidth);
    uint8_t* crRow = cr + size_t(cy) * size_t(chromaWidth);
    for (int cx = 0; cx < chromaWidth; ++cx) {
      const int left = column[2 * cx], right = column[2 * cx + 1];
      const uint8_t a = top[left], b = top[right], c = bottom[left], d = bottom[right];
      cbRow[cx] = uint8_t((cbOf[a] + cbOf[b] + cbOf[c] + cbOf[d] + 2) >> 2);
      crRow[cx] = uint8_t((crOf[a] + crOf[b] + crOf[c] + crOf[d] + 2) >> 2);
    }
  }
  return std::fwrite(frame_.data(), 1, frame_.size(), out_) == frame_.size();
}
