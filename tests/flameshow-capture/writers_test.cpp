// The output formats: PNG frames with the DAC's colours, the 4:3 YUV4MPEG2 picture and the
// WAV header, read back byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <vector>

#include "flameshow-capture/capture_support.h"
#include "support/files.h"
#include "png_frames.h"
#include "audio/wav_stream.h"
#include "y4m_video.h"

namespace {

using capturetest::ScratchFolder;

// A screen of stripes and a DAC of all 64 levels, with stray high bits the DAC ignores.
std::vector<uint8_t> TestScreen() {
  std::vector<uint8_t> screen(64000);
  // Column XOR row, cut to a byte: pixel 321 is column 1 of row 1 and gets 0, its left neighbour
  // gets 1. The first column holds the row number, so no two rows are alike and a misplaced row
  // shows.
  for (int i = 0; i < 64000; ++i) screen[size_t(i)] = uint8_t((i % 320) ^ (i / 320));
  return screen;
}
std::array<uint8_t, 768> TestDac() {
  std::array<uint8_t, 768> dac{};
  // 5 and 64 share no factor, so 64 components in a row go through all 64 levels. The first
  // component of each entry also gets bit 0x40: component 3 is 15 with that bit, 0x4F, and must
  // still count as 15.
  for (int i = 0; i < 768; ++i) dac[size_t(i)] = uint8_t((i * 5) % 64 | (i % 3 == 0 ? 0x40 : 0));
  return dac;
}

TEST(PngFrames, KeepThePixelIndicesAndWidenTheDac) {
  ScratchFolder folder("png");
  const auto screen = TestScreen();
  const auto dac = TestDac();
  // The number is padded to five digits but not cut to them, so a longer one makes the name
  // longer.
  const std::string path = folder / FrameFileName(7);
  EXPECT_EQ(FrameFileName(7), "frame_00007.png");
  EXPECT_EQ(FrameFileName(123456), "frame_123456.png");
  ASSERT_EQ(WriteFramePng(path, screen.data(), dac.data()), "");

  const capturetest::PngFrame frame = capturetest::ReadPngFrame(path);
  ASSERT_TRUE(frame.ok);
  EXPECT_EQ(frame.width, 320);
  EXPECT_EQ(frame.height, 200);
  EXPECT_EQ(frame.bitDepth, 8);
  EXPECT_EQ(frame.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(frame.pixels, screen);
  ASSERT_EQ(frame.palette.size(), 768u);
  for (int i = 0; i < 768; ++i) {
    // The mask drops the 0x40 put in by TestDac. Component 3 holds 0x4F, so v is 15 and the file
    // must hold 15 << 2 | 15 >> 4 = 60.
    const int v = dac[size_t(i)] & 63;
    ASSERT_EQ(frame.palette[size_t(i)], (v << 2) | (v >> 4)) << "component " << i;
  }
  // 0 stays black, 63 becomes full white.
  EXPECT_EQ(DacToEightBits(0), 0);
  EXPECT_EQ(DacToEightBits(63), 255);
  // 32 << 2 is 128, and its top two bits come back at the bottom as 2, which makes 130. The same
  // step takes 63 to 252 + 3 = 255.
  EXPECT_EQ(DacToEightBits(32), 130);
}

// Comparing the frame digests of two whole captures relies on this: the encoded bytes may depend
// on the pixels and the DAC alone.
TEST(PngFrames, SameFrameGivesTheSameBytes) {
  const auto screen = TestScreen();
  const auto dac = TestDac();
  EXPECT_EQ(EncodeFramePng(screen.data(), dac.data()), EncodeFramePng(screen.data(), dac.data()));
}

TEST(Y4mVideo, StretchesTwoHundredRowsToTheFourThreeShape) {
  for (int scale = 1; scale <= 4; ++scale) {
    // The null file is enough here, as only the writer's shape is asked for and nothing is
    // written.
    Y4mWriter writer(nullptr, scale);
    ASSERT_EQ(writer.Width(), 320 * scale);
    ASSERT_EQ(writer.Height(), 240 * scale);
    // Every source row is shown, in order, on 6/5 of the output rows on average.
    std::vector<int> shown(200, 0);
    for (int y = 0; y < writer.Height(); ++y) {
      const int row = writer.SourceRow(y);
      ASSERT_TRUE(row >= 0 && row < 200);
      // Rows that never step back, together with the count below of at least one showing each,
      // rule out skipped and swapped rows.
      if (y > 0) {
        ASSERT_GE(row, writer.SourceRow(y - 1));
      }
      ++shown[size_t(row)];
    }
    for (int r = 0; r < 200; ++r) {
      // 240 * scale output rows shared by 200 source rows make 6/5 * scale each, rounded down
      // here. At scale 1 that is 1 or 2 showings: 160 rows once and 40 rows twice fill the 240.
      const int least = scale * 6 / 5;
      ASSERT_TRUE(shown[size_t(r)] == least || shown[size_t(r)] == least + 1)
          << "scale " << scale << " row " << r << " shown " << shown[size_t(r)];
    }
  }
}

TEST(Y4mVideo, WritesHeaderAndPlanes) {
  ScratchFolder folder("y4m");
  const std::string path = folder / "v.y4m";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  Y4mWriter writer(file, 1);
  // A screen of colour 1 with one pixel of colour 2; colour 1 white, colour 2 black.
  std::vector<uint8_t> screen(64000, 1);
  screen[0] = 2;
  std::array<uint8_t, 768> dac{};
  // Entry 1 takes bytes 3 to 5, so it becomes full white; entry 2 keeps its zeros and is black.
  dac[3] = dac[4] = dac[5] = 63;
  // The header must carry this rate in lowest terms: both numbers divided by 4 give 298295:5966.
  ASSERT_TRUE(writer.WriteHeader(1193180, 23864));
  ASSERT_TRUE(writer.WriteFrame(screen.data(), dac.data()));
  // Closing flushes what is still buffered; the file is read back by path right after.
  std::fclose(file);

  const std::string bytes = testsupport::ReadAll(path);
  const std::string header = "YUV4MPEG2 W320 H240 F298295:5966 Ip A1:1 C420jpeg\nFRAME\n";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  const auto* y = reinterpret_cast<const uint8_t*>(bytes.data() + header.size());
  // 4:2:0 stores 76800 luma bytes and two chroma planes of a quarter of that, 115200 bytes in all.
  ASSERT_EQ(bytes.size(), header.size() + 320 * 240 * 3 / 2);
  // Row 0 of the source covers output rows 0 and 1; studio-range black is 16, white 235.
  EXPECT_EQ(y[0], 16);
  EXPECT_EQ(y[320], 16);
  // Output row 2 is the first one taken from source row 1, so the black pixel must be gone.
  EXPECT_EQ(y[2 * 320], 235);
  EXPECT_EQ(y[1], 235);
  // The planes follow each other without a gap: luma, then Cb, then Cr, both of these at half the
  // width and half the height.
  const uint8_t* cb = y + 320 * 240;
  const uint8_t* cr = cb + 160 * 120;
  EXPECT_EQ(cb[1], 128);
  EXPECT_EQ(cr[1], 128);

  const YCbCr red = RgbToYCbCr(255, 0, 0);
  EXPECT_EQ(red.y, 82);
  EXPECT_EQ(red.cb, 90);
  EXPECT_EQ(red.cr, 240);
}

TEST(Y4mVideo, ConvertsWithEitherMatrixToStudioRange) {
  // Black and white come out the same with both matrices, so the other four colours tell them
  // apart: red has luma 82 with BT.601 but 63 with BT.709. The extremes of the studio range appear
  // too, 16 and 235 for luma, 16 and 240 for chroma.
  const struct {
    int r, g, b;
    YCbCr bt601, bt709;
  } colours[] = {
      {0, 0, 0, {16, 128, 128}, {16, 128, 128}},         {255, 255, 255, {235, 128, 128}, {235, 128, 128}},
      {255, 0, 0, {82, 90, 240}, {63, 102, 240}},        {0, 255, 0, {144, 54, 34}, {173, 42, 26}},
      {0, 0, 255, {41, 240, 110}, {32, 240, 118}},       {255, 255, 0, {210, 16, 146}, {219, 16, 138}},
  };
  for (const auto& c : colours) {
    const YCbCr a = RgbToYCbCr(c.r, c.g, c.b), b = RgbToYCbCr709(c.r, c.g, c.b);
    EXPECT_TRUE(a.y == c.bt601.y && a.cb == c.bt601.cb && a.cr == c.bt601.cr)
        << c.r << "," << c.g << "," << c.b << ": " << a.y << " " << a.cb << " " << a.cr;
    EXPECT_TRUE(b.y == c.bt709.y && b.cb == c.bt709.cb && b.cr == c.bt709.cr)
        << c.r << "," << c.g << "," << c.b << ": " << b.y << " " << b.cb << " " << b.cr;
  }
}

// The planes of one frame written at `scale`, the header line skipped.
struct Planes {
  // The first line of the file with its newline, which an expected header must therefore include.
  std::string header;
  std::vector<uint8_t> y, cb, cr;
};
// Goes through a real file and cuts it up again by the sizes that the scale and sampling call for.
// The checks are EXPECTs because a fatal assertion can't be used in a function that returns a
// value.
Planes WriteOneFrame(const std::string& path, int scale, ColourMatrix matrix, ChromaSampling chroma,
                     const std::vector<uint8_t>& screen, const std::array<uint8_t, 768>& dac) {
  FILE* file = std::fopen(path.c_str(), "wb");
  Y4mWriter writer(file, scale, matrix, chroma);
  EXPECT_TRUE(writer.WriteHeader(1193180, 23864));
  EXPECT_TRUE(writer.WriteFrame(screen.data(), dac.data()));
  std::fclose(file);
  const std::string bytes = testsupport::ReadAll(path);
  Planes p;
  const size_t headerEnd = bytes.find('\n') + 1;
  p.header = bytes.substr(0, headerEnd);
  const size_t luma = size_t(320 * scale) * size_t(240 * scale);
  const size_t chromaSize = chroma == ChromaSampling::k444 ? luma : luma / 4;
  // The 6 is the length of the "FRAME\n" marker between the header line and the luma plane.
  EXPECT_EQ(bytes.size(), headerEnd + 6 + luma + 2 * chromaSize);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data() + headerEnd + 6);
  p.y.assign(data, data + luma);
  p.cb.assign(data + luma, data + luma + chromaSize);
  p.cr.assign(data + luma + chromaSize, data + luma + 2 * chromaSize);
  return p;
}

TEST(Y4mVideo, AtScaleFiveEveryPixelIsAFiveBySixBlockAndChromaNeverSpansTwoRows) {
  ScratchFolder folder("y4m-blocks");
  // Colour 1 red, colour 2 blue; the screen's rows alternate between them, and so do its
  // columns in the left half.
  std::array<uint8_t, 768> dac{};
  dac[3] = 63;
  // Entry 2 starts at byte 6, so byte 8 is its blue component.
  dac[8] = 63;
  std::vector<uint8_t> screen(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) screen[size_t(y * 320 + x)] = uint8_t(x < 160 ? 1 + ((x + y) & 1) : 1 + (y & 1));
  }
  Y4mWriter shape(nullptr, 5);
  ASSERT_EQ(shape.Width(), 1600);
  ASSERT_EQ(shape.Height(), 1200);
  // At scale 5 each source row fills exactly 6 output rows. 6 is even, so the pairs of rows that
  // 4:2:0 averages end where the blocks end: output rows 4 and 5 belong to row 0, 6 and 7 to row
  // 1.
  for (int y = 0; y < 1200; ++y) ASSERT_EQ(shape.SourceRow(y), y / 6) << y;

  const YCbCr red = RgbToYCbCr709(255, 0, 0), blue = RgbToYCbCr709(0, 0, 255);
  for (ChromaSampling chroma : {ChromaSampling::k420, ChromaSampling::k444}) {
    const Planes p = WriteOneFrame(folder / "v.y4m", 5, ColourMatrix::kBt709, chroma, screen, dac);
    EXPECT_EQ(p.header, std::string("YUV4MPEG2 W1600 H1200 F298295:5966 Ip A1:1 ") +
                            (chroma == ChromaSampling::k444 ? "C444" : "C420jpeg") + "\n");
    for (int y = 0; y < 1200; ++y) {
      for (int x = 0; x < 1600; ++x) {
        const bool isRed = screen[size_t(y / 6 * 320 + x / 5)] == 1;
        ASSERT_EQ(p.y[size_t(y) * 1600 + size_t(x)], isRed ? red.y : blue.y) << x << "," << y;
      }
    }
    if (chroma == ChromaSampling::k444) {
      for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
          const bool isRed = screen[size_t(y / 6 * 320 + x / 5)] == 1;
          ASSERT_EQ(p.cr[size_t(y) * 1600 + size_t(x)], isRed ? red.cr : blue.cr) << x << "," << y;
        }
      }
      // With 4:4:4 nothing is averaged, so the sums below hold for 4:2:0 only.
      continue;
    }
    // In the right half each chroma sample lies within one row of one colour; in the left
    // half, one of every five straddles two pixels and takes their mean.
    for (int cy = 0; cy < 600; ++cy) {
      for (int cx = 0; cx < 800; ++cx) {
        // A chroma sample covers output columns 2 * cx and 2 * cx + 1. For cx = 2 these are 4 and
        // 5, which fall into pixels 0 and 1; for cx = 0 they are 0 and 1, both in pixel 0.
        const int row = 2 * cy / 6, left = 2 * cx / 5, right = (2 * cx + 1) / 5;
        const YCbCr& a = screen[size_t(row * 320 + left)] == 1 ? red : blue;
        const YCbCr& b = screen[size_t(row * 320 + right)] == 1 ? red : blue;
        // Two of the four samples come from each side, and the added 2 rounds the quarter. Red
        // beside blue gives (2 * 102 + 2 * 240 + 2) >> 2 = 171; equal sides give their own value
        // back.
        ASSERT_EQ(p.cb[size_t(cy) * 800 + size_t(cx)], (2 * a.cb + 2 * b.cb + 2) >> 2) << cx << "," << cy;
        ASSERT_EQ(p.cr[size_t(cy) * 800 + size_t(cx)], (2 * a.cr + 2 * b.cr + 2) >> 2) << cx << "," << cy;
      }
    }
  }
}

TEST(Y4mVideo, AFrameAfterOthersIsTheFrameOnItsOwn) {
  // Frames that change a few rows, then the palette, then nothing: converted one after
  // another (reusing what stayed) they are what a fresh writer makes of each.
  std::vector<std::vector<uint8_t>> screens;
  std::vector<std::array<uint8_t, 768>> dacs;
  std::vector<uint8_t> screen = TestScreen();
  std::array<uint8_t, 768> dac = TestDac();
  for (int f = 0; f < 6; ++f) {
    // Frame 1 alters row 57 and frame 2 row 97. The changes pile up, as screen and dac are not
    // reset between frames.
    if (f == 1 || f == 2) {
      for (int x = 0; x < 320; ++x) screen[size_t((17 + 40 * f) * 320 + x)] ^= uint8_t(f * 31);
    }
    // Pixel 0 has index 0, so this moves the first component of entry 0 from level 0 to 1 while no
    // index changes. A converter that compared only the indices would keep stale rows here.
    if (f == 3) dac[3 * screen[0]] ^= 1;
    if (f == 4) screen[199 * 320 + 319] ^= 0x80;
    screens.push_back(screen);
    dacs.push_back(dac);
  }
  // At scales 1 and 3 the source rows don't all fill an even number of output rows, so a 4:2:0
  // sample can mix two of them and a changed row also affects chroma shared with its neighbour. At
  // scale 5 that can't happen.
  for (int scale : {1, 3, 5}) {
    for (ColourMatrix matrix : {ColourMatrix::kBt601, ColourMatrix::kBt709}) {
      for (ChromaSampling chroma : {ChromaSampling::k420, ChromaSampling::k444}) {
        // Has to outlive the loop over the frames, since what it keeps from one frame to the next
        // is under test.
        Y4mWriter sequence(nullptr, scale, matrix, chroma);
        for (size_t f = 0; f < screens.size(); ++f) {
          std::vector<uint8_t> after, alone;
          sequence.ConvertFrame(screens[f].data(), dacs[f].data(), &after);
          // A new writer for each frame has no earlier one to reuse, which makes its result the
          // reference.
          Y4mWriter(nullptr, scale, matrix, chroma).ConvertFrame(screens[f].data(), dacs[f].data(), &alone);
          ASSERT_TRUE(after == alone) << "scale " << scale << ", frame " << f;
        }
      }
    }
  }
}

TEST(WavFile, HeaderSaysWhatFollows) {
  ScratchFolder folder("wav");
  const std::string path = folder / "a.wav";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  audio::WavStream wav(file, 49716);
  ASSERT_TRUE(wav.Begin());
  const int16_t samples[] = {0, 1, -1, 32767, -32768};
  ASSERT_TRUE(wav.Write(samples, 5));
  // A second call, so that the lengths in the header must cover both: 5 + 2 samples of 2 bytes are
  // 14 bytes.
  ASSERT_TRUE(wav.Write(samples, 2));
  // The header stands before the samples but gives their total length, so it is checked only after
  // Finish, which needs the file still open.
  ASSERT_TRUE(wav.Finish());
  std::fclose(file);

  const std::string bytes = testsupport::ReadAll(path);
  const std::vector<uint8_t> b(bytes.begin(), bytes.end());
  ASSERT_EQ(b.size(), 44u + 14u);
  // Puts the little-endian bytes together by shifts, so the result doesn't depend on the byte
  // order of the machine running the test.
  auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
  auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF length leaves out its own first 8 bytes: 58 - 8 = 50.
  EXPECT_EQ(u32(4), 36u + 14u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 49716u);
  // Bytes a second: one channel of 2-byte samples at 49716 Hz.
  EXPECT_EQ(u32(28), 2u * 49716u);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(40), 14u);
  EXPECT_EQ(int16_t(u16(44 + 6)), 32767);
  // u16 reads 0x8000 as 32768; the cast to int16_t brings the sign back.
  EXPECT_EQ(int16_t(u16(44 + 8)), -32768);
}

}  // namespace
