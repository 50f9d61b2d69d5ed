// Frames as a YUV4MPEG2 stream: the 320 x 200 picture stretched to the 4:3 shape of a VGA
// monitor (320s x 240s, nearest pixel), BT.601 studio-range 4:2:0 with centred chroma.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

class Y4mWriter {
 public:
  // `scale` 1..8; the stream goes to `out` (a file or a pipe), which the caller closes.
  Y4mWriter(FILE* out, int scale);

  // The stream header; the frame rate is rateNumerator / rateDenominator frames a second.
  bool WriteHeader(uint32_t rateNumerator, uint32_t rateDenominator);
  bool WriteFrame(const uint8_t* screen, const uint8_t* dac);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The source row (0..199) that output row `y` shows.
  int SourceRow(int y) const { return rowSource_[size_t(y)]; }

 private:
  FILE* out_;
  int width_, height_;
  std::vector<int> rowSource_;
  std::vector<int> columnSource_;
  std::vector<uint8_t> frame_;  // "FRAME\n", then the Y, Cb and Cr planes
};

// BT.601 studio range for one 8-bit RGB colour.
struct YCbCr {
  int y, cb, cr;
};
YCbCr RgbToYCbCr(int red, int green, int blue);
