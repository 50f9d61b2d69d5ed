// Pictures written by common image tools (ImageMagick's convert, netpbm's ppmtopcx) load with
// their pixels and palette. The tests draw a picture, let the tool write it, and read it back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "image/picture_stop.h"
#include "image/picture_test_support.h"
#include "image/sprite_bank.h"
#include "render/frame.h"
#include "render/palette.h"
#include "support/process.h"
#include "vga/vga.h"

namespace {

using testsupport::OnPath;

struct Rgb {
  uint8_t r, g, b;
};

// A picture of `colours` different colours, every component a multiple of 4 so that it
// survives the reader's division by 4 exactly.
struct Drawing {
  int width, height, colours;
  Rgb Colour(int i) const { return {uint8_t(i % 64 * 4), uint8_t(i / 64 % 64 * 4), uint8_t(252 - i % 16 * 8)}; }
  Rgb At(int x, int y) const { return Colour((x * 7 + y * 3) % colours); }
};

class InteropTest : public pcxtest::PictureTest {
 protected:
  void WritePpm(const Drawing& d, const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << d.width << " " << d.height << "\n255\n";
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        const Rgb c = d.At(x, y);
        out.put(char(c.r)).put(char(c.g)).put(char(c.b));
      }
    }
  }

  // Draws `d`, runs `command` with {in} and {out} filled in, and says whether it worked.
  bool Make(const Drawing& d, std::string command, const std::string& name) {
    const std::string in = (root_ / "drawing.ppm").string();
    const std::string out = GfxPath(name).string();
    WritePpm(d, in);
    command.replace(command.find("{in}"), 4, "'" + in + "'");
    command.replace(command.find("{out}"), 5, "'" + out + "'");
    return testsupport::RunShell(command).exitCode == 0;
  }

  // Every picture pixel, looked up in the palette that came with it, is the drawn colour.
  void ExpectDrawing(const Drawing& d, int y0 = 0) {
    for (int y = 0; y < std::min(d.height, 200 - y0); ++y) {
      for (int x = 0; x < std::min(d.width, 319); ++x) {
        const uint8_t index = At(x, y + y0);
        const Rgb c = d.At(x, y);
        ASSERT_EQ(palette_[3 * index], c.r / 4) << x << "," << y;
        ASSERT_EQ(palette_[3 * index + 1], c.g / 4) << x << "," << y;
        ASSERT_EQ(palette_[3 * index + 2], c.b / 4) << x << "," << y;
      }
    }
  }
};

#define REQUIRE_TOOL(name) \
  if (!OnPath(name)) GTEST_SKIP() << "needs " name

TEST_F(InteropTest, ImageMagickPictures) {
  REQUIRE_TOOL("convert");
  for (const Drawing d : {Drawing{37, 23, 200}, Drawing{320, 200, 256}, Drawing{64, 40, 2}}) {
    SCOPED_TRACE(testing::Message() << d.width << " x " << d.height << ", " << d.colours << " colours");
    ASSERT_TRUE(Make(d, "convert {in} -colors 256 -type Palette PCX:{out}", "IM.PCX"));
    ResetPcxReader();
    ASSERT_TRUE(Load("IM.PCX"));
    ExpectDrawing(d);
    EXPECT_EQ(PcxHeader.xmax - PcxHeader.xmin + 1, d.width);
  }
}

TEST_F(InteropTest, NetpbmPictures) {
  REQUIRE_TOOL("ppmtopcx");
  const Drawing d{37, 23, 200};
  ASSERT_TRUE(Make(d, "ppmtopcx -8bit {in} > {out}", "NP.PCX"));
  ASSERT_TRUE(Load("NP.PCX"));
  ExpectDrawing(d);

  // A window at (10, 10): the lines land in row 10 on, at column 0.
  ASSERT_TRUE(Make(d, "ppmtopcx -8bit -xpos=10 -ypos=10 {in} > {out}", "POS.PCX"));
  ASSERT_TRUE(Load("POS.PCX"));
  EXPECT_EQ(PcxHeader.xmin, 10);
  EXPECT_EQ(PcxHeader.ymin, 10);
  ExpectDrawing(d, 10);
  EXPECT_EQ(At(0, 9), 0);
}

TEST_F(InteropTest, NetpbmSixteenColourPictureIsAcceptedButNotDecoded) {
  REQUIRE_TOOL("ppmtopcx");
  ASSERT_TRUE(Make(Drawing{37, 23, 12}, "ppmtopcx {in} > {out}", "FEW.PCX"));
  ASSERT_TRUE(Load("FEW.PCX"));
  EXPECT_EQ(PcxHeader.planes, 4);
  EXPECT_EQ(PcxHeader.bitsPerPixel, 1);
  EXPECT_TRUE(std::all_of(target_.begin(), target_.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(palette_.begin(), palette_.end(), [](uint8_t b) { return b == 0xEE; }));
}

TEST_F(InteropTest, NetpbmTrueColourPictureIsRefused) {
  REQUIRE_TOOL("ppmtopcx");
  ASSERT_TRUE(Make(Drawing{37, 23, 300}, "ppmtopcx {in} > {out}", "RGB.PCX"));
  EXPECT_FALSE(Load("RGB.PCX"));
  EXPECT_EQ(haltCode_, kPictureFailure);
  EXPECT_EQ(lines_, (std::vector<std::string>{pcxtest::RecordingHost::kWindowClosed,
                                              "PCX File besitzt ein falsches Format",
                                              "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein"}));
}

TEST_F(InteropTest, ImageMagickPictureAsASprite) {
  REQUIRE_TOOL("convert");
  if (FrameBuffer == nullptr) FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
  SetVideoMode(0x13);
  ReadPalette(MasterPalette);
  const Drawing d{37, 23, 200};
  ASSERT_TRUE(Make(d, "convert {in} -colors 256 -type Palette PCX:{out}", "SPRITE.PCX"));
  ASSERT_TRUE(Runs([] { LoadSprite(2, "GFX\\SPRITE.PCX"); }));
  const SpriteSlot& slot = SpriteBank[2];
  ASSERT_EQ(slot.width, 37);
  ASSERT_EQ(slot.height, 23);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 36; ++x) {
      const Rgb c = d.At(x, y);
      ASSERT_EQ(slot.pixels[y * 37 + x], NearestColour(c.r / 4, c.g / 4, c.b / 4)) << x << "," << y;
    }
  }
  ClearSpriteBank();
}

}  // namespace
