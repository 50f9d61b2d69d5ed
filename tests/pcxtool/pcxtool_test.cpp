// pcxtool and the PCX library: identical round trips through PNG, files that ImageMagick
// writes and reads, and the decoder's handling of other writers' layouts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/default_palette.h"
#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"
#include "pcxfile/show_colours.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Each test works on real files in a directory of its own that is made before it and removed with
// everything in it afterwards, so tests may reuse names such as out.pcx without seeing each
// other's files. Most of them run the built pcxtool as a separate process and then check its exit
// code, its messages or the files it left, reading those through the pcxfile library.
class PcxTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once apart; tests in one process run in
    // turn and take the same name again.
    dir_ = fs::temp_directory_path() / ("artwork-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The result is pasted unquoted into shell commands, so `name` has to be a single plain shell
  // word.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs a command line quietly and gives its exit code.
  static int Run(const std::string& command) { return testsupport::RunShell(command).exitCode; }
  static std::string Tool() { return std::string(FLAMESHOW_BINARY_DIR) + "/bin/pcxtool"; }
  // Where the program is missing the shell itself gives a non-zero code, so this is false rather
  // than an error.
  static bool HaveImageMagick() { return Run("convert -version") == 0; }

  static pcxfile::RgbaImage ReadPngOrFail(const std::string& path) {
    pcxfile::RgbaImage image;
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value and so cannot be used in a
    // function that returns one. After a failure the caller still gets an image and goes on to its
    // own size checks.
    EXPECT_EQ(pcxfile::ReadPng(path, &image), "");
    return image;
  }

  // Same size, same alpha, and the same colour wherever a pixel is visible.
  static void ExpectSamePixels(const pcxfile::RgbaImage& a, const pcxfile::RgbaImage& b) {
    // The sizes come first because the loop below indexes both buffers by the length of `a`. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    for (size_t p = 0; p < a.rgba.size(); p += 4) {
      ASSERT_EQ(a.rgba[p + 3], b.rgba[p + 3]) << "alpha of pixel " << p / 4;
      // A transparent pixel is one palette index in the PCX, so the colour it had in the PNG is
      // not kept and cannot be compared.
      if (a.rgba[p + 3] == 0) continue;
      for (int k = 0; k < 3; ++k) ASSERT_EQ(a.rgba[p + size_t(k)], b.rgba[p + size_t(k)]) << "pixel " << p / 4;
    }
  }

  fs::path dir_;
};

// A picture of show colours with transparent pixels, long runs and an odd width.
pcxfile::RgbaImage ShowColourPicture(int width, int height) {
  const auto palette = pcxfile::ShowFilePalette(pc::BiosDefaultPalette());
  pcxfile::RgbaImage image{width, height, std::vector<uint8_t>(size_t(width * height) * 4)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &image.rgba[size_t((y * width + x) * 4)];
      // Both forms stay within 1 to 127. Every third row has one colour across its width; the
      // others change every five pixels: x = 12, y = 1 gives (2 * 13 + 1) % 127 + 1 = 28.
      const int index = y % 3 == 0 ? 1 + (y * 7) % 127 : 1 + ((x / 5) * 13 + y) % 127;
      // Diagonals of transparent pixels cut every row into runs of at most ten. Pixel (0, 0) is
      // always transparent, so the 1 x 1 picture has no visible pixel at all.
      const bool transparent = (x + y) % 11 == 0;
      for (int k = 0; k < 3; ++k) q[k] = transparent ? 0 : palette[size_t(3 * index + k)];
      q[3] = transparent ? 0 : 255;
    }
  }
  return image;
}

TEST_F(PcxTool, PngThroughPcxAndBackKeepsEveryPixel) {
  for (auto [width, height] : {std::pair{137, 29}, std::pair{320, 200}, std::pair{1, 1}}) {
    const pcxfile::RgbaImage source = ShowColourPicture(width, height);
    ASSERT_EQ(pcxfile::WriteRgbaPng(Path("in.png"), source), "");
    ASSERT_EQ(Run(Tool() + " frompng " + Path("in.png") + " " + Path("out.pcx") + " --force"), 0);
    ASSERT_EQ(Run(Tool() + " topng " + Path("out.pcx") + " " + Path("back.png") + " --force"), 0);
    ExpectSamePixels(source, ReadPngOrFail(Path("back.png")));
    // The second trip gives the very same file.
    ASSERT_EQ(Run(Tool() + " frompng " + Path("back.png") + " " + Path("again.pcx") + " --force"), 0);
    std::vector<uint8_t> first, second;
    ASSERT_EQ(pcxfile::ReadWholeFile(Path("out.pcx"), &first), "");
    ASSERT_EQ(pcxfile::ReadWholeFile(Path("again.pcx"), &second), "");
    // Comparing bytes also covers the header, the palette and the choice between indexes of equal
    // colour, none of which the pixel comparison above can see.
    EXPECT_EQ(first, second);
  }
}

TEST_F(PcxTool, FromPngMakesTransparentAndNearestShowColours) {
  // Three pixels: the opaque key colour, an opaque green that need not be in the palette, and a
  // nearly black one with alpha 40. The option below spells the key in mixed case.
  pcxfile::RgbaImage source{3, 1, {255, 0, 255, 255, 10, 200, 30, 255, 9, 9, 9, 40}};
  ASSERT_EQ(pcxfile::WriteRgbaPng(Path("in.png"), source), "");
  ASSERT_EQ(Run(Tool() + " frompng " + Path("in.png") + " " + Path("out.pcx") + " --transparent FF00ff"), 0);
  std::vector<uint8_t> bytes;
  pcxfile::Picture picture;
  ASSERT_EQ(pcxfile::ReadWholeFile(Path("out.pcx"), &bytes), "");
  ASSERT_EQ(pcxfile::DecodePcx(bytes, &picture), "");
  EXPECT_EQ(picture.pixels[0], 255);
  // Only the range is fixed here, not which entry counts as nearest.
  EXPECT_GE(picture.pixels[1], 1);
  EXPECT_LE(picture.pixels[1], 127);
  EXPECT_EQ(picture.pixels[2], 255);  // alpha below 128
  // Five hex digits are no colour. That is wrong use, exit code 2, and not a failure on a file,
  // which gives 1.
  EXPECT_EQ(Run(Tool() + " frompng " + Path("in.png") + " " + Path("out.pcx") + " --force --transparent 12345"), 2);
}

TEST_F(PcxTool, ReadsWhatImageMagickWritesAndTheOtherWayRound) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Colours that are no show colours, an odd width (padded scan lines) and long runs.
  const int width = 301, height = 7;
  // Filled with 255, so every alpha is already opaque and the loop sets only the three colours.
  pcxfile::RgbaImage source{width, height, std::vector<uint8_t>(size_t(width * height) * 4, 255)};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* q = &source.rgba[size_t((y * width + x) * 4)];
      // The first 100 pixels share one colour, more than the 63 that one PCX run can count, so the
      // run has to be split. After them the colour changes every three pixels. With nine colours
      // at most, a 256-entry palette holds the picture exactly and the comparison can ask for
      // equality.
      const int band = x < 100 ? 0 : (x / 3 + y) % 9;
      q[0] = uint8_t(band * 29);
      q[1] = uint8_t(255 - band * 17);
      q[2] = uint8_t((band * 71) % 256);
    }
  }
  ASSERT_EQ(pcxfile::WriteRgbaPng(Path("source.png"), source), "");
  ASSERT_EQ(Run("convert " + Path("source.png") + " -type Palette " + Path("magick.pcx")), 0);
  ASSERT_EQ(Run(Tool() + " info " + Path("magick.pcx")), 0);
  ASSERT_EQ(Run(Tool() + " topng " + Path("magick.pcx") + " " + Path("magick.png") + " --opaque"), 0);
  // This compares alpha too, and the source is opaque throughout, so not one pixel may come back
  // transparent.
  ExpectSamePixels(source, ReadPngOrFail(Path("magick.png")));

  // And a file of ours, read by ImageMagick.
  ASSERT_EQ(pcxfile::WriteRgbaPng(Path("show.png"), ShowColourPicture(77, 13)), "");
  ASSERT_EQ(Run(Tool() + " frompng " + Path("show.png") + " " + Path("ours.pcx")), 0);
  ASSERT_EQ(Run("convert " + Path("ours.pcx") + " PNG32:" + Path("ours-magick.png")), 0);
  const pcxfile::RgbaImage theirs = ReadPngOrFail(Path("ours-magick.png"));
  const pcxfile::RgbaImage expected = ShowColourPicture(77, 13);
  ASSERT_EQ(theirs.width, 77);
  ASSERT_EQ(theirs.height, 13);
  // ImageMagick knows no transparency in PCX: it shows colour 255 as its palette colour.
  for (size_t p = 0; p < expected.rgba.size(); p += 4) {
    if (expected.rgba[p + 3] == 0) continue;
    for (int k = 0; k < 3; ++k) ASSERT_EQ(theirs.rgba[p + size_t(k)], expected.rgba[p + size_t(k)]) << p / 4;
  }

  // A true-colour PCX is refused, with a message that says why.
  ASSERT_EQ(Run("convert " + Path("source.png") + " -type TrueColor " + Path("rgb.pcx")), 0);
  EXPECT_EQ(Run(Tool() + " topng " + Path("rgb.pcx") + " " + Path("rgb.png")), 1);
  std::vector<uint8_t> bytes;
  pcxfile::Picture picture;
  ASSERT_EQ(pcxfile::ReadWholeFile(Path("rgb.pcx"), &bytes), "");
  EXPECT_NE(pcxfile::DecodePcx(bytes, &picture).find("only 256-colour pictures"), std::string::npos);
}

TEST_F(PcxTool, HelpAndWrongUse) {
  EXPECT_EQ(Run(Tool() + " --help"), 0);
  EXPECT_EQ(Run(Tool()), 2);
  EXPECT_EQ(Run(Tool() + " topng"), 2);
  // The command line is right and only the file is missing, hence 1 where the incomplete command
  // lines above give 2.
  EXPECT_EQ(Run(Tool() + " topng " + Path("missing.pcx") + " " + Path("x.png")), 1);
}

// A PNG file of a header alone: its IHDR chunk declares the size, the image data is empty.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  // PNG stores its numbers with the highest byte first.
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char(v >> shift);
  };
  // The length counts the data alone, while the checksum covers the type and the data. The
  // checksums are correct, so a reader that verifies them still gets as far as the declared size.
  auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
    be32(out, uint32_t(data.size()));
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : body) {
      crc ^= c;
      // One bit of the CRC-32 per step: 0 - (crc & 1) is all ones when the low bit is set and 0
      // otherwise, so the polynomial is applied without a branch.
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    out += body;
    be32(out, ~crc);
  };
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", ihdr);
  // The explicit length is needed because the literal holds zero bytes, at the first of which a
  // plain conversion to std::string would stop.
  chunk(png, "IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
  chunk(png, "IEND", "");
  return png;
}

TEST_F(PcxTool, APngIsMeasuredBeforeItsPixelsAreAllocated) {
  // At 40000 a side the pixel count, 1.6 billion, still fits in 32 bits, but the four bytes for
  // each do not. 16384 is exactly the largest side allowed: it passes the size check and has to be
  // refused for its missing data instead.
  const struct {
    uint32_t side;
    const char* reason;
  } cases[] = {{1000000, "larger than 16384 x 16384"}, {40000, "larger than 16384 x 16384"}, {16384, "too short"}};
  for (const auto& c : cases) {
    std::ofstream(Path("bomb.png"), std::ios::binary) << PngHeaderOnly(c.side, c.side);
    // A buffer of the pixels would need 1 GB and more; 256 MB of address space is plenty
    // (the sanitizers reserve far more address space for themselves).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 262144; ";
#endif
    const std::string command = limit + Tool() + " frompng " + Path("bomb.png") + " " + Path("out.pcx");
    // The error stream is joined to the output, so the reason is looked for in `run.out`.
    const testsupport::ProgramRun run = testsupport::RunShell(command + " 2>&1");
    const std::string& output = run.out;
    EXPECT_EQ(run.exitCode, 1) << c.side << ": " << output;
    EXPECT_NE(output.find(c.reason), std::string::npos) << c.side << ": " << output;
    EXPECT_FALSE(fs::exists(Path("out.pcx")));
  }
}

// The input is opened first and the open file checked: a pipe put in its place at any moment
// is refused, never waited on. The name changes between a picture and a pipe as fast as it
// can while frompng runs again and again.
TEST_F(PcxTool, AnInputSwappedForAPipeIsRefusedNotWaitedOn) {
  pcxfile::RgbaImage image{2, 2, std::vector<uint8_t>(16, 200)};
  ASSERT_EQ(pcxfile::WriteRgbaPng(Path("picture.png"), image), "");
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("picture.png", Path("in.png").c_str()), 0);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Each link is made under another name and then renamed over in.png. The rename replaces it in
    // one step, so the tool always finds something under that name.
    for (uint64_t i = 0; !stop.load(); ++i) {
      const std::string next = Path("next-link");
      ::symlink(i % 2 == 0 ? "pipe" : "picture.png", next.c_str());
      ::rename(next.c_str(), Path("in.png").c_str());
    }
  });
  testsupport::ProgramOptions options;
  // Turns an endless wait into a run ended by SIGALRM, which is counted as hung below. The loop
  // stops at the first one instead of spending 20 seconds on each of 400 runs.
  options.timeLimitSeconds = 20;
  int hung = 0, refused = 0;
  for (int run = 0; run < 400 && hung == 0; ++run) {
    const testsupport::ProgramRun r =
        testsupport::RunProgram({Tool(), "frompng", Path("in.png"), Path("out.pcx"), "--force"}, options);
    hung += r.signal == SIGALRM;
    refused += r.exitCode == 1;
    // This must stay an EXPECT: an ASSERT would return before the join, and destroying a thread
    // that is still joinable ends the whole program.
    EXPECT_TRUE(r.exitCode == 0 || r.err.find("not a regular file (a pipe)") != std::string::npos) << r.err;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(hung, 0) << "frompng waited for a writer of the pipe";
  // Without a single refusal the tool never met the pipe, and the runs would have shown nothing.
  EXPECT_GT(refused, 0);
}

TEST_F(PcxTool, InfoSaysWhatIsNotAPictureBeforePrintingAnything) {
  // At 225 bytes the text is longer than the 128-byte PCX header, so it cannot be turned down
  // merely for lacking one.
  std::ofstream(Path("README.md")) << "# A text, not a picture\n" << std::string(200, 'x') << "\n";
  const testsupport::ProgramRun run = testsupport::RunProgram({Tool(), "info", Path("README.md")});
  EXPECT_EQ(run.out.size(), 0u) << run.out;
  EXPECT_EQ(run.exitCode, 1);
}

// Hand-made files: a header, raw data bytes, and the palette block.
std::vector<uint8_t> MakeFile(int16_t xmin, int16_t ymin, int16_t xmax, int16_t ymax, uint16_t bytesPerLine,
                              std::vector<uint8_t> data, uint8_t planes = 1, uint8_t bits = 8) {
  pcxfile::PcxFileHeader h;
  h.xmin = xmin;
  h.ymin = ymin;
  h.xmax = xmax;
  h.ymax = ymax;
  h.bytesPerLine = bytesPerLine;
  h.planes = planes;
  h.bitsPerPixel = bits;
  const auto header = pcxfile::StoreHeader(h);
  std::vector<uint8_t> file;
  // 769 is the marker byte 12 and the 256 palette entries of three bytes.
  file.reserve(header.size() + data.size() + 769);
  for (uint8_t b : header) file.push_back(b);
  for (uint8_t b : data) file.push_back(b);
  file.push_back(12);
  // Entry n is the grey (n, n, n).
  for (int i = 0; i < 768; ++i) file.push_back(uint8_t(i / 3));
  return file;
}

TEST(PcxDecoder, OtherWritersLayouts) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    std::vector<uint8_t> pixels;  // empty: refused
  };
  // The window's corners are inclusive: 10 to 12 and 20 to 21 make 3 x 2 pixels, and the fourth
  // byte of each line is padding to be dropped. In the second case C3 7 gives three 7s, two
  // filling the first line and one opening the next. A count of 192 is a run of zero, yet its
  // value byte 9 is still consumed. Of the refused ones, the early end supplies 4 of 16 pixels,
  // and the last has 4 bytes for a line of 10.
  const Case cases[] = {
      {"a window away from the origin", MakeFile(10, 20, 12, 21, 4, {1, 2, 3, 0, 4, 5, 6, 0}), 3, 2,
       {1, 2, 3, 4, 5, 6}},
      {"a run across the end of a scan line", MakeFile(0, 0, 1, 1, 2, {0xC3, 7, 8}), 2, 2, {7, 7, 7, 8}},
      {"an escaped literal above 191", MakeFile(0, 0, 1, 0, 2, {0xC1, 200, 0xC1, 255}), 2, 1, {200, 255}},
      {"a count byte of 192 writes nothing", MakeFile(0, 0, 1, 0, 2, {0xC0, 9, 4, 5}), 2, 1, {4, 5}},
      {"data that ends early", MakeFile(0, 0, 3, 3, 4, {0xC4, 1}), 0, 0, {}},
      {"16 colours", MakeFile(0, 0, 7, 0, 4, {0, 0, 0, 0, 0, 0, 0, 0}, 4, 1), 0, 0, {}},
      {"an empty window", MakeFile(5, 0, 3, 0, 2, {0, 0}), 0, 0, {}},
      {"lines shorter than the window", MakeFile(0, 0, 9, 0, 4, {0, 0, 0, 0}), 0, 0, {}},
  };
  for (const Case& c : cases) {
    pcxfile::Picture picture;
    const std::string error = pcxfile::DecodePcx(c.file, &picture);
    if (c.pixels.empty()) {
      EXPECT_NE(error, "") << c.what;
      continue;
    }
    ASSERT_EQ(error, "") << c.what;
    EXPECT_EQ(picture.width, c.width) << c.what;
    EXPECT_EQ(picture.height, c.height) << c.what;
    EXPECT_EQ(picture.pixels, c.pixels) << c.what;
    EXPECT_TRUE(picture.hasPalette) << c.what;
  }
}

TEST(PcxEncoder, RunsStayInTheirLineAndLinesAreEven) {
  pcxfile::Picture picture;
  picture.width = 3;
  picture.height = 2;
  picture.pixels = {5, 5, 5, 5, 5, 200};
  const std::vector<uint8_t> file = pcxfile::EncodePcx(picture);
  // Cuts off the 128-byte header and the 769-byte palette block, leaving the encoded lines. The
  // five equal pixels span both lines, so an encoder that ignored line ends would write a single
  // run of them.
  const std::vector<uint8_t> data(file.begin() + 128, file.end() - 769);
  // Line 1: three 5s and the pad byte; line 2: two 5s, an escaped 200, the pad byte.
  EXPECT_EQ(data, (std::vector<uint8_t>{0xC3, 5, 0, 0xC2, 5, 0xC1, 200, 0}));
  pcxfile::Picture back;
  ASSERT_EQ(pcxfile::DecodePcx(file, &back), "");
  EXPECT_EQ(back.pixels, picture.pixels);
  // One more than the largest width. `pixels` still holds six bytes, so the size has to be turned
  // down before any pixel is read.
  picture.width = 16385;
  EXPECT_TRUE(pcxfile::EncodePcx(picture).empty());
}

}  // namespace
