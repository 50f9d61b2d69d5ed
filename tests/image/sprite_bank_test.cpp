// The sprite bank: cropping, colour mapping, the refused windows, the bank's files, and
// clipped, mirrored drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "image/picture_stop.h"
#include "image/picture_test_support.h"
#include "image/sprite_bank.h"
#include "pc/pc.h"
#include "render/frame.h"
#include "render/palette.h"
#include "vga/vga.h"

namespace {

using pcxtest::MakePicture;
using pcxtest::PcxFile;
using pcxtest::RecordingHost;

// Loads pictures into the slots of SpriteBank and checks size, cropping and colours against the
// file, then tests drawing with a slot filled by hand. Loading goes through the FrameBuffer, where
// the PCX reader leaves the decoded picture, and ends as a block of width x height bytes whose
// values index MasterPalette, with 0 as transparent. The drawing tests compare the whole
// FrameBuffer with a frame built pixel by pixel. SpriteBank and FrameBuffer are global and outlive
// a test, so each fixture clears the bank afterwards and allocates the buffer only if there is
// none yet.
class SpriteBankTest : public pcxtest::PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    if (FrameBuffer == nullptr) FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
    // The mode is set after the base class has reset the machine and before the palette is read,
    // so MasterPalette holds the colours that are in force in mode 0x13.
    SetVideoMode(0x13);
    ReadPalette(MasterPalette);
  }
  void TearDown() override {
    ClearSpriteBank();
    PictureTest::TearDown();
  }

  // Returns false if loading stopped the program; the exit code is then in haltCode_.
  bool LoadSlot(int32_t slot, const std::string& name) {
    return Runs([&] { LoadSprite(slot, "GFX\\" + name); });
  }

  // The MasterPalette entry a file colour must become.
  static uint8_t Mapped(const PcxFile& file, uint8_t colour) {
    // File colour 255 is the transparent one and skips the palette search altogether.
    if (colour == 255) return 0;
    const uint8_t* rgb = &file.palette[3 * colour];
    // The file's components have 8 bits and the search takes 6, so 252 becomes 63.
    return NearestColour(uint8_t(rgb[0] >> 2), uint8_t(rgb[1] >> 2), uint8_t(rgb[2] >> 2));
  }
};

TEST_F(SpriteBankTest, CropsToTheWindowMapsColoursAndClearsTheLastColumn) {
  // File colours 0 and 255 both appear.
  auto pixel = [](int x, int y) { return uint8_t(x == 1 ? 255 : (x * 37 + y * 53) % 256); };
  PcxFile file = MakePicture(7, 5, pixel, 20, 0);
  // Pixel (0, 0) has file colour 0. With pure red behind it, the expected entry is the one nearest
  // to (63, 0, 0), which shows that file colour 0 is looked up like any other and not taken as
  // transparent.
  file.palette[0] = 252, file.palette[1] = 0, file.palette[2] = 0;  // file colour 0 is red
  Put("SPRITE.PCX", file);
  ASSERT_TRUE(LoadSlot(3, "SPRITE.PCX"));
  const SpriteSlot& slot = SpriteBank[3];
  ASSERT_EQ(slot.width, 7);
  ASSERT_EQ(slot.height, 5);
  for (int y = 0; y < 5; ++y) {
    // Stops before column 6, which the loader clears whatever the file holds. The stored rows lie
    // 7 bytes apart, the sprite's own width, and not 320.
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(slot.pixels[y * 7 + x], Mapped(file, pixel(x, y))) << x << "," << y;
    }
    EXPECT_EQ(slot.pixels[y * 7 + 6], 0) << "last column, row " << y;
  }
  EXPECT_EQ(slot.pixels[1], 0) << "file colour 255 is transparent";
  EXPECT_EQ(slot.pixels[0], NearestColour(63, 0, 0)) << "file colour 0 is an ordinary colour";
  // Needed beside the line above: if the nearest colour were 0, the pixel would vanish when drawn.
  EXPECT_NE(slot.pixels[0], 0);
}

TEST_F(SpriteBankTest, OnePixelWideSpriteIsAllTransparent) {
  Put("THIN.PCX", MakePicture(1, 9, [](int, int) { return uint8_t(7); }));
  ASSERT_TRUE(LoadSlot(2, "THIN.PCX"));
  EXPECT_EQ(SpriteBank[2].width, 1);
  // The only column is also the last one, so clearing it leaves nothing of file colour 7.
  EXPECT_TRUE(std::all_of(SpriteBank[2].pixels, SpriteBank[2].pixels + 9, [](uint8_t b) { return b == 0; }));
}

TEST_F(SpriteBankTest, WindowBelowRowZeroBringsClearedRowsAlongAtItsTop) {
  auto pixel = [](int x, int y) { return uint8_t(1 + x + 4 * y); };
  const PcxFile file = MakePicture(4, 6, pixel, 0, 2);
  Put("LOW.PCX", file);
  ASSERT_TRUE(LoadSlot(5, "LOW.PCX"));
  const SpriteSlot& slot = SpriteBank[5];
  ASSERT_EQ(slot.height, 6);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 3; ++x) {
      const uint8_t fileColour = y < 2 ? 0 : pixel(x, y - 2);  // the last two scan lines are lost
      EXPECT_EQ(slot.pixels[y * 4 + x], Mapped(file, fileColour)) << x << "," << y;
    }
  }
}

TEST_F(SpriteBankTest, FullScreenBackgroundKeepsColumn319AsColourZero) {
  // The remainder by 255 keeps file colour 255 out, so no pixel of the background is transparent
  // by its file colour.
  const PcxFile file = MakePicture(320, 200, [](int x, int y) { return uint8_t((x + y) % 255); });
  Put("BACK.PCX", file);
  ASSERT_TRUE(LoadSlot(1, "BACK.PCX"));
  ASSERT_EQ(SpriteBank[1].width, 320);
  ASSERT_EQ(SpriteBank[1].height, 200);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(SpriteBank[1].pixels[y * 320 + 319], 0);
  // A spot check of row stride and mapping: x = 7, y = 5 has file colour 12.
  EXPECT_EQ(SpriteBank[1].pixels[5 * 320 + 7], Mapped(file, 12));
}

struct SpriteRefusal {
  const char* what;
  PcxFile file;
  std::vector<std::string> lines;
  const char* problem;  // what the line on the error output says
};

// Makes a file with the given inclusive corners, even impossible ones, and enough image data that
// the window is the only thing to object to.
PcxFile Window(int x0, int y0, int x1, int y1) {
  PcxFile file = MakePicture(1, 1, [](int, int) { return uint8_t(3); });
  file.xmin = int16_t(x0), file.ymin = int16_t(y0), file.xmax = int16_t(x1), file.ymax = int16_t(y1);
  // At least 1, because an empty or negative width would otherwise give a line length of zero or a
  // huge unsigned one.
  file.bytesPerLine = uint16_t(std::max(1, x1 - x0 + 1));
  // 210 lines cover even the window of 201 rows, and 3 is below 192, so each byte is a plain
  // literal.
  file.data.assign(size_t(file.bytesPerLine) * 210, 3);
  return file;
}

TEST_F(SpriteBankTest, RefusesWindowsItCannotHoldAndFilesWithoutAPalette) {
  const std::string closed = RecordingHost::kWindowClosed;
  const std::vector<std::string> notPcx = {closed, "Keine gültige PCX-Datei"};
  const std::vector<std::string> wrongKind = {closed, "PCX File besitzt ein falsches Format",
                                              "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein"};
  PcxFile version3 = MakePicture(4, 4, [](int, int) { return uint8_t(3); });
  version3.version = 3;
  PcxFile sixteenColours = MakePicture(4, 4, [](int, int) { return uint8_t(3); });
  sixteenColours.planes = 4, sixteenColours.bitsPerPixel = 1;
  PcxFile noMarkerFirst = MakePicture(4, 4, [](int, int) { return uint8_t(3); });

  // Sizes follow from corner differences plus one: 9 - 10 + 1 = 0, 2 - 10 + 1 = -7, 320 - 0 + 1 =
  // 321. The last two are files the PCX reader can take by itself, but without a palette the
  // sprite's colours cannot be mapped.
  const SpriteRefusal cases[] = {
      {"width 0", Window(10, 0, 9, 5), notPcx, "an empty picture window"},
      {"height 0", Window(0, 10, 5, 9), notPcx, "an empty picture window"},
      {"height below 0", Window(0, 10, 5, 2), notPcx, "an empty picture window"},
      {"width 321", Window(0, 0, 320, 5), wrongKind, "larger than the 320 x 200 screen"},
      {"height 201", Window(0, 0, 5, 200), wrongKind, "larger than the 320 x 200 screen"},
      {"version 3: no palette", version3, wrongKind, "not a 256-colour picture of version 5"},
      {"16 colours: no palette", sixteenColours, wrongKind, "not a 256-colour picture of version 5"},
  };
  for (const SpriteRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    Put("BAD.PCX", c.file);
    // Without this the reader might remember a 256-colour picture and refuse the 16-colour file
    // with its own message instead of the expected one.
    ResetPcxReader();
    lines_.clear();
    errors_.clear();
    EXPECT_FALSE(LoadSlot(4, "BAD.PCX"));
    EXPECT_EQ(haltCode_, kPictureFailure);
    EXPECT_EQ(lines_, c.lines);
    ExpectErrorLine("GFX\\BAD.PCX", c.problem);
    // A refused file must leave the slot empty, with no half-filled sprite behind.
    EXPECT_EQ(SpriteBank[4].pixels, nullptr);
  }
}

TEST_F(SpriteBankTest, BankLoadsEveryFileIntoItsSlotInOrder) {
  for (int k = 1; k <= 25; ++k) {
    // Every slot gets a size of its own, for example 27 x 50 for slot 25, so a file loaded into
    // the wrong slot shows up in the size checks.
    const int w = k == 1 ? 320 : k + 2, h = k == 1 ? 200 : 2 * k;
    Put(std::string(SpritePictureName(k)), MakePicture(w, h, [k](int, int) { return uint8_t(k); }));
  }
  ASSERT_TRUE(Runs(LoadSpriteBank));
  for (int k = 1; k <= 25; ++k) {
    SCOPED_TRACE(SpriteFiles[k]);
    EXPECT_EQ(SpriteBank[k].width, k == 1 ? 320 : k + 2);
    EXPECT_EQ(SpriteBank[k].height, k == 1 ? 200 : 2 * k);
    ASSERT_NE(SpriteBank[k].pixels, nullptr);
  }
  // The last picture read stays behind in the FrameBuffer.
  EXPECT_EQ(FrameBuffer[0], 25);
  // Picture 25 is 27 pixels wide, so column 27 lies just right of it. The full-screen first
  // picture had a non-zero colour there, which must be gone by now.
  EXPECT_EQ(FrameBuffer[27], 0);
}

TEST_F(SpriteBankTest, BankStopsAtTheFirstMissingFile) {
  for (int k = 1; k <= 25; ++k) {
    // Leaves out file 11 only. The files after it exist, so slot 11 stays empty because loading
    // stopped there and not for want of later pictures.
    if (k != 11) Put(std::string(SpritePictureName(k)), MakePicture(k + 2, 3, [](int, int) { return uint8_t(1); }));
  }
  EXPECT_FALSE(Runs(LoadSpriteBank));
  EXPECT_EQ(haltCode_, kPictureFailure);
  EXPECT_EQ(lines_, (std::vector<std::string>{RecordingHost::kWindowClosed, "Datei nicht vorhanden"}));
  ExpectErrorLine(SpriteFiles[11], "not found in");
  // Slots filled before the stop keep their sprites.
  EXPECT_NE(SpriteBank[10].pixels, nullptr);
  EXPECT_EQ(SpriteBank[11].pixels, nullptr);
}

// ---- Drawing ---------------------------------------------------------------------------

class DrawSpriteTest : public ::testing::Test {
 protected:
  static constexpr int kW = 6, kH = 10;
  void SetUp() override {
    if (FrameBuffer == nullptr) FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
    // The sprite's own colours end at 59, so 0xEE marks a frame byte that drawing did not touch.
    std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
    SpriteSlot& slot = SpriteBank[7];
    slot.width = kW;
    slot.height = kH;
    slot.pixels = static_cast<uint8_t*>(pc::Allocate(kW * kH));
    // Every pixel its own colour; column 2 of row 3 is transparent, and so is the last column.
    for (int r = 0; r < kH; ++r) {
      // Gives 1 + r * 6 + c, so a wrong row or column shows as a wrong value: (0, 0) holds 1 and
      // (4, 9) holds 59.
      for (int c = 0; c < kW; ++c) slot.pixels[r * kW + c] = c == kW - 1 ? 0 : uint8_t(1 + r * kW + c);
    }
    slot.pixels[3 * kW + 2] = 0;
  }
  void TearDown() override { ClearSpriteBank(); }

  static uint8_t Frame(int x, int y) { return FrameBuffer[y * 320 + x]; }
  // Takes the column as stored, before any mirroring.
  static uint8_t Stored(int c, int r) { return SpriteBank[7].pixels[r * kW + c]; }

  // The frame the per-pixel rule gives: each sprite pixel tested on its own.
  static std::vector<uint8_t> Expected(int32_t x, int32_t y, int32_t mirror) {
    std::vector<uint8_t> frame(kFrameBufferBytes, 0xEE);
    // Mirror values other than 0 and 1 draw nothing at all.
    if (mirror != 0 && mirror != 1) return frame;
    for (int64_t r = 0; r < kH; ++r) {
      for (int64_t c = 0; c < kW; ++c) {
        // Summed in 64 bits, because placements near INT32_MAX or INT32_MIN would overflow a
        // 32-bit sum.
        const int64_t fx = int64_t(x) + c, fy = int64_t(y) + r;
        if (fx < 0 || fx > 319 || fy < 0 || fy > 199) continue;
        // Mirroring changes which column is read, not where it lands: with mirror 1, frame column
        // x takes stored column 5 and column x + 5 takes stored column 0.
        const uint8_t v = Stored(int(mirror == 0 ? c : kW - 1 - c), int(r));
        if (v != 0) frame[size_t(fy * 320 + fx)] = v;
      }
    }
    return frame;
  }
};

TEST_F(DrawSpriteTest, DrawsStoredPixelsAndLeavesColourZeroOut) {
  DrawSprite(7, 100, 50, 0);
  EXPECT_EQ(Frame(100, 50), 1);
  EXPECT_EQ(Frame(104, 59), Stored(4, 9));
  EXPECT_EQ(Frame(102, 53), 0xEE) << "transparent pixel";
  EXPECT_EQ(Frame(105, 50), 0xEE) << "the last column never covers the frame";
  EXPECT_EQ(Frame(99, 50), 0xEE);
  EXPECT_EQ(Frame(100, 60), 0xEE);
}

TEST_F(DrawSpriteTest, MirrorFlipsEachRowOverTheSameColumns) {
  DrawSprite(7, 100, 50, 1);
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      const uint8_t v = Stored(kW - 1 - c, r);
      EXPECT_EQ(Frame(100 + c, 50 + r), v == 0 ? 0xEE : v) << c << "," << r;
    }
  }
  // The stored last column is transparent, and mirroring moves it to the left edge.
  EXPECT_EQ(Frame(100, 50), 0xEE) << "a mirrored sprite never covers its leftmost column";
}

struct Placement {
  int32_t x, y, mirror;
};

TEST_F(DrawSpriteTest, ClipsAtEveryEdgeAndDrawsNothingForOtherMirrorValues) {
  // Mixes partly visible, just invisible and extreme positions. With a height of 10, y = -10 hides
  // the sprite and y = -9 leaves its last row; x = 318 leaves two columns. INT32_MAX - 3 is there
  // because adding column 4 would pass the 32-bit limit.
  const Placement cases[] = {
      {-5, 20, 0},  {318, 20, 0}, {20, 195, 0},   {20, -10, 0},      {-3, -4, 1},          {316, 196, 1},
      {-6, 20, 0},  {320, 20, 0}, {20, 200, 0},   {20, -9, 0},       {319, 199, 0},        {0, 0, 1},
      {50, 50, 2},  {50, 50, -1}, {INT32_MAX, INT32_MAX, 0}, {INT32_MIN, INT32_MIN, 1}, {INT32_MAX - 3, 5, 0},
      {5, INT32_MIN + 2, 0},
  };
  for (const Placement p : cases) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y << " mirror " << p.mirror);
    std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
    DrawSprite(7, p.x, p.y, p.mirror);
    const std::vector<uint8_t> expected = Expected(p.x, p.y, p.mirror);
    ASSERT_EQ(std::memcmp(FrameBuffer, expected.data(), kFrameBufferBytes), 0);
  }
  // The examples worked out by hand.
  std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
  DrawSprite(7, -5, 20, 0);
  // Only stored column 5 reaches the frame at x = -5, and it is transparent, so the byte keeps its
  // 0xEE.
  EXPECT_EQ(Frame(0, 20), Stored(5, 0) == 0 ? 0xEE : Stored(5, 0));
  std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
  DrawSprite(7, 318, 20, 0);
  EXPECT_EQ(Frame(318, 20), Stored(0, 0));
  EXPECT_EQ(Frame(319, 20), Stored(1, 0));
  std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
  DrawSprite(7, 20, 195, 0);
  // From y = 195 five rows fit, and stored row 4 is the one that lands in row 199.
  EXPECT_EQ(Frame(20, 199), Stored(0, 4));
  EXPECT_EQ(FrameBuffer[200 * 320 + 20], 0xEE) << "nothing below row 199, not even in the spare bytes";
}

TEST_F(DrawSpriteTest, EveryPositionAroundTheFrameMatchesThePerPixelRule) {
  // The ranges begin and end beyond the reach of the 6 x 10 sprite on the left, right and top, and
  // the last y, 198, leaves two rows visible. The steps of 7 and 3 pass through partial cuts at
  // all four edges without trying every position.
  for (int32_t y = -12; y <= 202; y += 7) {
    for (int32_t x = -8; x <= 322; x += 3) {
      for (int32_t mirror : {0, 1}) {
        std::memset(FrameBuffer, 0xEE, kFrameBufferBytes);
        DrawSprite(7, x, y, mirror);
        const std::vector<uint8_t> expected = Expected(x, y, mirror);
        ASSERT_EQ(std::memcmp(FrameBuffer, expected.data(), kFrameBufferBytes), 0)
            << "at " << x << "," << y << " mirror " << mirror;
      }
    }
  }
}

TEST_F(DrawSpriteTest, EmptySlotDrawsNothing) {
  // Only slot 7 is filled by this fixture, so slot 9 has no pixels and drawing it must return
  // without touching the frame.
  DrawSprite(9, 10, 10, 0);
  EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kFrameBufferBytes, [](uint8_t b) { return b == 0xEE; }));
}

}  // namespace
