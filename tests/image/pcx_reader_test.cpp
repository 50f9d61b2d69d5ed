// The PCX reader: decoding, windows, the palette block, the state kept between files, and
// every way a file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "image/picture_stop.h"
#include "image/picture_test_support.h"
#include "pc/host.h"

namespace {

using pcxtest::MakePicture;
using pcxtest::PcxFile;
using pcxtest::RecordingHost;
using pcxtest::Shifted;

// Writes picture files byte by byte, loads them through LoadPcx and compares the bytes that come
// back in target_ and palette_ with a rule worked out in the test itself. The fixture fills
// target_ with 0xAA and palette_ with 0xEE beforehand, so an expected zero shows that the reader
// cleared the byte, and a remaining 0xEE that it left the palette alone. The reader keeps state
// from one file to the next, which is why the fixture resets it before each test and some loops
// reset it again. Refused files end in a halt that Load turns into false, with the console and
// error lines caught for comparison.
class PcxReaderTest : public pcxtest::PictureTest {};

// Wraps modulo 256. Neighbours in a row differ by 3, so EncodeLine finds no runs, and x = 64 in
// row 0 gives 192, which has to be written behind a count byte as 0xC1 0xC0.
uint8_t Pattern(int x, int y) { return uint8_t(x * 3 + y * 7); }  // every byte value, 192 and up too

TEST_F(PcxReaderTest, FullScreenPictureFillsEveryRowButColumn319) {
  const PcxFile file = MakePicture(320, 200, Pattern);
  Put("FULL.PCX", file);
  ASSERT_TRUE(Load("FULL.PCX"));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 319; ++x) ASSERT_EQ(At(x, y), Pattern(x, y)) << x << "," << y;
    // The file does hold data for this column, for example 957 mod 256 = 189 in row 0, so the zero
    // there comes from the reader and not from the picture.
    EXPECT_EQ(At(319, y), 0) << y;
  }
  // A screen takes 64000 of the 65536 bytes; the 1536 behind it started as 0xAA and must be
  // cleared as well.
  EXPECT_TRUE(std::all_of(target_.begin() + 64000, target_.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(palette_, Shifted(file.palette));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PcxReaderTest, SmallWindowLeavesEveryOtherByteZero) {
  // Never zero, so a picture byte that was not stored cannot pass for a cleared one.
  auto pixel = [](int x, int y) { return uint8_t(1 + (x + y) % 250); };
  Put("SMALL.PCX", MakePicture(100, 50, pixel));
  ASSERT_TRUE(Load("SMALL.PCX"));
  // Runs over the whole buffer and not just the screen: from i = 64000 on, y is 200 or more and
  // the expected value is 0. Column 99, the last of this narrow picture, must hold its pixel; the
  // lost column is 319, not the last one of any width.
  for (int i = 0; i < 65536; ++i) {
    const int x = i % 320, y = i / 320;
    const uint8_t expected = (x < 100 && y < 50) ? pixel(x, y) : 0;
    ASSERT_EQ(target_[size_t(i)], expected) << x << "," << y;
  }
}

struct WindowCase {
  int x0, y0;
};

TEST_F(PcxReaderTest, ScanLinesKeepTheirRowButStartAtColumnZero) {
  for (const WindowCase w : {WindowCase{0, 10}, WindowCase{10, 0}, WindowCase{10, 10}, WindowCase{300, 190}}) {
    SCOPED_TRACE(testing::Message() << "window at " << w.x0 << "," << w.y0);
    // Stays between 10 and 163 and differs for every pixel of the 10 x 10 picture, so a shifted
    // row or column cannot match by accident.
    auto pixel = [](int x, int y) { return uint8_t(10 + x + 16 * y); };
    Put("WIN.PCX", MakePicture(10, 10, pixel, w.x0, w.y0));
    ASSERT_TRUE(Load("WIN.PCX"));
    for (int i = 0; i < 65536; ++i) {
      const int x = i % 320, y = i / 320;
      // The test on x ignores w.x0 on purpose. For the window at 300,190 the first scan line
      // belongs in row 190, columns 0 to 9, and not at column 300.
      const bool inside = x < 10 && y >= w.y0 && y < std::min(w.y0 + 10, 200);
      ASSERT_EQ(target_[size_t(i)], inside ? pixel(x, y - w.y0) : 0) << x << "," << y;
    }
  }
}

TEST_F(PcxReaderTest, WidePictureKeeps320ColumnsAndTallPictureStopsAtRow199) {
  // Non-zero everywhere, so a row 200 decoded into the spare bytes after 64000 would show.
  auto pixel = [](int x, int y) { return uint8_t(1 + (x + y) % 180); };
  // Each line decodes to 400 bytes, of which the last 80 have no place on the screen. Row 1 must
  // still begin with pixel(0, 1) = 2; if the surplus ran on into it, it would begin with
  // pixel(320, 0) = 141.
  Put("BIG.PCX", MakePicture(400, 250, pixel));
  ASSERT_TRUE(Load("BIG.PCX"));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 319; ++x) ASSERT_EQ(At(x, y), pixel(x, y)) << x << "," << y;
    EXPECT_EQ(At(319, y), 0);
  }
  EXPECT_TRUE(std::all_of(target_.begin() + 64000, target_.end(), [](uint8_t b) { return b == 0; }));
}

// Hand-encoded image data and the rows it must give.
struct CodeCase {
  const char* what;
  int width;
  // Decoded bytes per scan line; where it exceeds `width`, the rest is padding that must not reach
  // the target.
  int bytesPerLine;
  // Goes into the file as it stands, so it can hold codes EncodeLine never produces, such as a
  // count of zero.
  std::vector<uint8_t> data;
  std::vector<std::vector<uint8_t>> rows;
};

TEST_F(PcxReaderTest, RunLengthCodes) {
  // A byte from 0xC0 up is a count in its low six bits for the byte after it; lower bytes stand
  // for themselves. In the fourth case 0xC6 asks for six 7s on a line of four, so two are dropped
  // and the next line starts at 1. Its third line takes one 9 and then three of the 63 8s.
  const CodeCase cases[] = {
      {"literals and runs", 8, 8,
       {0xC3, 5, 0x01, 0x02, 0xC1, 0xC5, 0xC2, 9, 0xC1, 0xFF},
       {{5, 5, 5, 1, 2, 0xC5, 9, 9}}},
      {"count byte 192 swallows the next byte and writes nothing", 3, 3,
       {0xC0, 0x77, 1, 0xC0, 0xC4, 2, 3},
       {{1, 2, 3}}},
      {"a run of 63", 63, 63, {0xFF, 42}, {std::vector<uint8_t>(63, 42)}},
      {"a run past the line end is dropped; the next line starts with the next byte", 4, 4,
       {0xC6, 7, 1, 2, 3, 4, 0xC1, 9, 0xFF, 8},
       {{7, 7, 7, 7}, {1, 2, 3, 4}, {9, 8, 8, 8}}},
      {"pad bytes are decoded and not copied", 3, 4,
       {1, 2, 3, 0x0A, 0xC4, 5},
       {{1, 2, 3}, {5, 5, 5}}},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PcxFile file;
    // Window corners are inclusive, hence the minus one here and for ymax.
    file.xmax = int16_t(c.width - 1);
    file.ymax = int16_t(c.rows.size() - 1);
    file.bytesPerLine = uint16_t(c.bytesPerLine);
    file.data = c.data;
    Put("CODES.PCX", file);
    ASSERT_TRUE(Load("CODES.PCX"));
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        // The row test comes first because c.rows may only be indexed for rows the case lists; the
        // rest of the screen must be zero.
        const bool inside = size_t(y) < c.rows.size() && x < c.width;
        ASSERT_EQ(At(x, y), inside ? c.rows[size_t(y)][size_t(x)] : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(PcxReaderTest, ImageDataThatEndsEarlyReadsNeverFilledBytesAsZero) {
  PcxFile file;
  // A version 5 file this short would stop with a read error, since the reader wants a 769-byte
  // palette block at its end.
  file.version = 3;  // no palette block behind the data
  file.withPalette = false;
  file.xmax = 7;
  file.ymax = 2;
  file.bytesPerLine = 8;
  file.data = {1, 2, 3, 4, 5, 6, 7, 8};  // the first line only
  Put("SHORT.PCX", file);
  ASSERT_TRUE(Load("SHORT.PCX"));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, 0), x + 1);
  // The window promises three lines of 8 bytes but the data ends after the first. Loading still
  // succeeds, and rows 1 and 2 show the zeros of the buffer behind the last byte read.
  for (int y = 1; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(At(x, y), 0) << x << "," << y;
  }
}

TEST_F(PcxReaderTest, ShortRefillsKeepTheRestOfThePreviousBlock) {
  // 14 literal lines of 320 bytes for a picture of 20: the second block brings 384 bytes, the
  // third none, and each hands out the 4096-byte buffer as the refill left it.
  PcxFile file;
  file.version = 3;
  file.withPalette = false;
  file.xmax = 319;
  file.ymax = 19;
  file.bytesPerLine = 320;
  // Values run from 1 to 190, all below 192, so each byte is a literal and the decoded stream
  // equals the raw bytes.
  for (int i = 0; i < 14 * 320; ++i) file.data.push_back(uint8_t(1 + (i * 13) % 190));
  Put("REFILL.PCX", file);
  ASSERT_TRUE(Load("REFILL.PCX"));

  std::vector<uint8_t> buffer(4096, 0), stream;
  // Models the refills: the first brings 4096 bytes, the second the remaining 384 of 4480 and
  // leaves bytes 384 to 4095 as they were. Two passes give 8192 bytes, enough for the 6400 the
  // picture needs. Row 14 starts at stream byte 4480, which is buffer byte 384, so it repeats the
  // file's data from row 1, column 64.
  for (size_t offset = 0; stream.size() < 20 * 320; offset += 4096) {
    const size_t n = offset < file.data.size() ? std::min<size_t>(4096, file.data.size() - offset) : 0;
    // The offset is capped at the data size so that the start iterator stays valid even when n is
    // 0.
    std::copy_n(file.data.begin() + ptrdiff_t(std::min(offset, file.data.size())), n, buffer.begin());
    stream.insert(stream.end(), buffer.begin(), buffer.end());
  }
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 319; ++x) ASSERT_EQ(At(x, y), stream[size_t(y * 320 + x)]) << x << "," << y;
  }
}

TEST_F(PcxReaderTest, LineBufferTakesAFullRunPastTheLongestLineThatFits) {
  // 3938 literal bytes, then a run of 63 that ends exactly at the end of the 4001-byte buffer.
  PcxFile file = MakePicture(1, 1, [](int, int) { return uint8_t(0); });
  file.xmax = 319;
  // One more than the literals supply, so after 3938 bytes the line is still unfinished and the
  // reader must take another code. That run of 63 fills positions 3938 to 4000, the last of the
  // 4001.
  file.bytesPerLine = 3939;
  file.data.assign(3938, 17);
  file.data.insert(file.data.end(), {0xFF, 18});
  Put("LONG.PCX", file);
  ASSERT_TRUE(Load("LONG.PCX"));
  EXPECT_EQ(At(0, 0), 17);
  EXPECT_EQ(At(318, 0), 17);
}

TEST_F(PcxReaderTest, Version5PaletteComesShiftedToSixBits) {
  PcxFile file = MakePicture(4, 4, Pattern);
  // Covers every 8-bit value three times; 255 becomes 63 and 251 becomes 62.
  for (int i = 0; i < 768; ++i) file.palette[size_t(i)] = uint8_t(255 - i);
  Put("PAL.PCX", file);
  ASSERT_TRUE(Load("PAL.PCX"));
  EXPECT_EQ(palette_, Shifted(file.palette));
}

TEST_F(PcxReaderTest, WithoutTheMarkerTheLastPaletteIsShiftedOnceMore) {
  const PcxFile first = MakePicture(4, 4, Pattern);
  PcxFile second = MakePicture(6, 3, [](int x, int y) { return uint8_t(100 + x + 10 * y); });
  // Any marker other than 12 would do here. The palette bytes behind it are still in the file, so
  // an all-zero result on the first load shows that they were not used.
  second.paletteMarker = 11;
  Put("FIRST.PCX", first);
  Put("SECOND.PCX", second);

  // Before any palette was read, the reader's own is all zero.
  ASSERT_TRUE(Load("SECOND.PCX"));
  EXPECT_EQ(palette_, (std::array<uint8_t, 768>{}));

  ASSERT_TRUE(Load("FIRST.PCX"));
  EXPECT_EQ(palette_, Shifted(first.palette));
  // Wipes the caller's copy, so what comes back next can only be the palette the reader kept for
  // itself.
  palette_.fill(0xEE);
  ASSERT_TRUE(Load("SECOND.PCX"));
  // Both files carry the same palette bytes, so only the number of shifts tells the cases apart:
  // entry 36 is 255 in the file, 63 after FIRST.PCX and 15 after SECOND.PCX.
  EXPECT_EQ(palette_, Shifted(first.palette, 2));
  // The picture itself is still decoded from its own data, not from the palette block.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(At(x, y), 100 + x + 10 * y) << x << "," << y;
  }
}

TEST_F(PcxReaderTest, Version3PictureLeavesThePaletteAlone) {
  PcxFile file = MakePicture(5, 2, Pattern);
  // The palette block with its marker stays at the end of the file, so the version number alone
  // must keep the reader from using it.
  file.version = 3;
  Put("V3.PCX", file);
  ASSERT_TRUE(Load("V3.PCX"));
  EXPECT_TRUE(std::all_of(palette_.begin(), palette_.end(), [](uint8_t b) { return b == 0xEE; }));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(At(x, 1), Pattern(x, 1));
}

TEST_F(PcxReaderTest, UploadFlagOneAlsoSendsThePaletteToTheDac) {
  const PcxFile file = MakePicture(4, 4, Pattern);
  Put("PAL.PCX", file);
  // A copy of the DAC as it stands, because flag 0 must leave its 768 bytes unchanged while the
  // palette still goes to the caller.
  std::array<uint8_t, 768> before;
  std::memcpy(before.data(), pc::DacEntries(), 768);
  ASSERT_TRUE(Load("PAL.PCX", 0));
  EXPECT_EQ(std::memcmp(pc::DacEntries(), before.data(), 768), 0);
  ResetPcxReader();
  ASSERT_TRUE(Load("PAL.PCX", 1));
  EXPECT_EQ(std::memcmp(pc::DacEntries(), Shifted(file.palette).data(), 768), 0);
}

struct KindCase {
  uint8_t planes, bitsPerPixel;
};
constexpr KindCase kFewColourKinds[] = {{4, 1}, {1, 1}, {1, 2}};

TEST_F(PcxReaderTest, FewColourPicturesBeforeAny256ColourOneGiveAnEmptyTarget) {
  // There is no reset between the kinds: loading one few-colour picture does not make the reader
  // refuse the next.
  for (const KindCase k : kFewColourKinds) {
    SCOPED_TRACE(testing::Message() << "planes " << int(k.planes) << ", bits " << int(k.bitsPerPixel));
    PcxFile file = MakePicture(16, 400, Pattern);  // a tall 16-colour window gets the last line 479
    file.planes = k.planes;
    file.bitsPerPixel = k.bitsPerPixel;
    Put("FEW.PCX", file);
    ASSERT_TRUE(Load("FEW.PCX"));
    EXPECT_TRUE(std::all_of(target_.begin(), target_.end(), [](uint8_t b) { return b == 0; }));
    // These files are version 5 with a valid palette block, yet the caller's palette must stay
    // untouched.
    EXPECT_TRUE(std::all_of(palette_.begin(), palette_.end(), [](uint8_t b) { return b == 0xEE; }));
  }
}

TEST_F(PcxReaderTest, FewColourPictureAfterA256ColourOneIsRefused) {
  Put("FIRST.PCX", MakePicture(4, 4, Pattern));
  for (const KindCase k : kFewColourKinds) {
    SCOPED_TRACE(testing::Message() << "planes " << int(k.planes) << ", bits " << int(k.bitsPerPixel));
    PcxFile file = MakePicture(16, 400, Pattern);
    file.planes = k.planes;
    file.bitsPerPixel = k.bitsPerPixel;
    Put("FEW.PCX", file);
    // Every kind needs the same history, a fresh reader that has seen exactly one 256-colour
    // picture, since that is what turns an accepted file into a refused one.
    ResetPcxReader();
    ASSERT_TRUE(Load("FIRST.PCX"));
    // ExpectErrorLine wants exactly one error line, so whatever the earlier loads left is dropped
    // first.
    lines_.clear();
    errors_.clear();
    EXPECT_FALSE(Load("FEW.PCX"));
    EXPECT_EQ(haltCode_, kPictureFailure);
    ExpectErrorLine("GFX\\FEW.PCX", "after a 256-colour one");
    EXPECT_EQ(lines_, (std::vector<std::string>{RecordingHost::kWindowClosed, "PCX File besitzt ein falsches Format",
                                                "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein"}));
  }
}

TEST_F(PcxReaderTest, FileNameIsCutTo80Characters) {
  const std::string name(76, 'A');  // "GFX\" + 76 = 80 characters
  Put(name, MakePicture(2, 2, Pattern));
  // The request is 87 characters long while the file on disk has the 80-character path. Loading
  // can only succeed if the tail is cut off; otherwise the file would not be found.
  EXPECT_TRUE(Runs([&] { LoadPcx(target_.data(), palette_.data(), "GFX\\" + name + "IGNORED", 0); }));
}

// A file and the way the reader must stop on it.
struct Refusal {
  const char* what;
  std::optional<std::vector<uint8_t>> bytes;  // none: no file at all
  // Console lines in exact order, beginning with the closing of the window; empty for the read
  // error, which prints nothing there.
  std::vector<std::string> lines;
  int exitCode;
  const char* problem;  // what the line on the error output says
};

std::vector<uint8_t> Bytes(PcxFile file) { return pcxtest::FileBytes(file); }

// Applies the change after the 8 x 4 picture has been encoded, so one aspect of an otherwise
// well-formed file is wrong and the refusal can be traced to it.
PcxFile With(const std::function<void(PcxFile&)>& change) {
  PcxFile file = MakePicture(8, 4, Pattern);
  change(file);
  return file;
}

// Builds a one-line picture with a valid 320-pixel window, leaving the decoded line length as the
// only thing to refuse.
std::vector<uint8_t> LongLine(int bytesPerLine, std::vector<uint8_t> data) {
  PcxFile file = MakePicture(1, 1, Pattern);
  file.xmax = 319;
  file.bytesPerLine = uint16_t(bytesPerLine);
  file.data = std::move(data);
  return Bytes(file);
}

TEST_F(PcxReaderTest, EveryRefusalStopsWithItsMessageAndExitCode) {
  const std::string closed = RecordingHost::kWindowClosed;
  const std::vector<std::string> notPcx = {closed, "Keine gültige PCX-Datei"};
  const std::vector<std::string> wrongKind = {closed, "PCX File besitzt ein falsches Format",
                                              "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein"};
  const std::vector<std::string> readFailed = {closed, "Fehler beim Lesen der PCX-Daten"};
  const std::vector<uint8_t> header = pcxtest::HeaderBytes(MakePicture(8, 4, Pattern));
  std::vector<uint8_t> literals4100(4100, 5);
  // The line length of 3990 would fit the 4001-byte buffer by itself. After 3989 literals,
  // however, the run of 63 would reach byte 4052, so the stop has to come while decoding.
  std::vector<uint8_t> runPastBuffer(3989, 5);
  runPastBuffer.insert(runPastBuffer.end(), {0xFF, 6});

  const int failed = kPictureFailure;
  // The window cases turn on width = xmax - xmin + 1: 3 - 5 + 1 gives -1, and 32767 - 0 + 1 gives
  // 32768, one more than a signed 16-bit value holds. The last file has 128 header bytes and 32
  // data bytes, far fewer than the 769 of a palette block.
  const Refusal cases[] = {
      {"missing file", std::nullopt, {closed, "Datei nicht vorhanden"}, failed, "not found in"},
      {"manufacturer not 10", Bytes(With([](PcxFile& f) { f.manufacturer = 11; })), notPcx, failed,
       "not a run-length encoded PCX picture"},
      {"encoding not 1", Bytes(With([](PcxFile& f) { f.encoding = 0; })), notPcx, failed,
       "not a run-length encoded PCX picture"},
      {"empty file", std::vector<uint8_t>{}, notPcx, failed, "too short for a PCX header"},
      {"header of 127 bytes", std::vector<uint8_t>(header.begin(), header.end() - 1), notPcx, failed,
       "too short for a PCX header"},
      {"24-bit colour", Bytes(With([](PcxFile& f) { f.planes = 3; })), wrongKind, failed, "nor a 256-colour"},
      {"planes 1, 4 bits", Bytes(With([](PcxFile& f) { f.bitsPerPixel = 4; })), wrongKind, failed, "nor a 256-colour"},
      {"planes 4, 8 bits", Bytes(With([](PcxFile& f) { f.planes = 4; })), wrongKind, failed, "nor a 256-colour"},
      {"planes 2, 1 bit", Bytes(With([](PcxFile& f) { f.planes = 2, f.bitsPerPixel = 1; })), wrongKind, failed,
       "nor a 256-colour"},
      {"ymin below 0", Bytes(With([](PcxFile& f) { f.ymin = -1; })), notPcx, failed, "window that does not fit"},
      {"xmax below xmin - 1", Bytes(With([](PcxFile& f) { f.xmin = 5, f.xmax = 3; })), notPcx, failed,
       "window that does not fit"},
      {"width beyond 16 bits", Bytes(With([](PcxFile& f) { f.xmin = 0, f.xmax = 32767; })), notPcx, failed,
       "window that does not fit"},
      {"line longer than the line buffer", LongLine(4100, literals4100), readFailed, failed,
       "longer than the reader's line buffer"},
      {"run past the end of the line buffer", LongLine(3990, runPastBuffer), readFailed, failed,
       "longer than the reader's line buffer"},
      {"version 5 file shorter than its palette block", Bytes(With([](PcxFile& f) { f.withPalette = false; })), {},
       pc::kReadError, "too short for the 256-colour palette block at its end (I/O error 100"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's file, so that a case without bytes really finds none wherever it
    // stands in the table.
    std::filesystem::remove(GfxPath("BAD.PCX"));
    if (c.bytes) PutBytes("BAD.PCX", *c.bytes);
    lines_.clear();
    errors_.clear();
    ResetPcxReader();
    EXPECT_FALSE(Load("BAD.PCX"));
    EXPECT_EQ(haltCode_, c.exitCode);
    EXPECT_EQ(lines_, c.lines);
    ExpectErrorLine("GFX\\BAD.PCX", c.problem);
  }
}

}  // namespace
