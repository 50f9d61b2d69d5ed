// Frames as a YUV4MPEG2 stream: the 320 x 200 picture stretched to the 4:3 shape of a VGA
// monitor (320s x 240s, nearest pixel), studio range, in one of two matrices and with chroma
// either at half size in both directions (4:2:0, centred: each sample is the mean of the 2 x 2
// pixels it covers) or at full size (4:4:4).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The RGB to YCbCr matrix: BT.601 for .y4m files (what players assume at their small sizes),
// BT.709 for encoded video (what its HD size is assumed to be, and what its tags say).
enum class ColourMatrix { kBt601, kBt709 };
enum class ChromaSampling { k420, k444 };

class Y4mWriter {
 public:
  // `scale` 1..8; the stream goes to `out` (a file or a pipe), which the caller closes.
  Y4mWriter(FILE* out, int scale, ColourMatrix matrix = ColourMatrix::kBt601,
            ChromaSampling chroma = ChromaSampling::k420);

  // The stream header; the frame rate is rateNumerator / rateDenominator frames a second.
  std::string Header(uint32_t rateNumerator, uint32_t rateDenominator) const;
  // One frame as the stream holds it ("FRAME\n", then the Y, Cb and Cr planes) into `frame`.
  // Frames are converted one after another: what did not change since the last is reused.
  void ConvertFrame(const uint8_t* screen, const uint8_t* dac, std::vector<uint8_t>* frame);
  // The same, written to the stream.
  bool WriteHeader(uint32_t rateNumerator, uint32_t rateDenominator);
  bool WriteFrame(const uint8_t* screen, const uint8_t* dac);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The source row (0..199) that output row `y` shows.
  int SourceRow(int y) const { return rowSource_[size_t(y)]; }

 private:

  FILE* out_;
  int scale_;
  ColourMatrix matrix_;
  ChromaSampling chroma_;
  int width_, height_;
  std::vector<int> rowSource_;
  std::vector<int> columnSource_;
  size_t frameBytes_;
  std::vector<uint8_t> frame_;  // for WriteFrame
  // The last frame converted: its pixels and DAC, its stream bytes and its colour tables.
  std::vector<uint8_t> lastScreen_;
  uint8_t lastDac_[768] = {};
  std::vector<uint8_t> last_;
  uint8_t lumaOf_[256] = {}, cbOf_[256] = {}, crOf_[256] = {};
  uint32_t chromaOf_[256] = {};  // Cb in the low half, Cr in the high half, for summing both at once
};

// One 8-bit RGB colour in studio range (Y 16..235, Cb and Cr 16..240).
struct YCbCr {
  int y, cb, cr;
};
// BT.601 in integers with 8 fraction bits, as the .y4m files have always had it.
YCbCr RgbToYCbCr(int red, int green, int blue);
// BT.709 (Kr 0.2126, Kb 0.0722), each component rounded to the nearest level.
YCbCr RgbToYCbCr709(int red, int green, int blue);
