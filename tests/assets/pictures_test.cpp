// The built pictures as the show loads them: colours that survive the fire ramp, and the
// sizes and free areas the script's positions rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/sprite_bank.h"
#include "pc/host.h"
#include "pcxfile/pcx_file.h"
#include "render/frame.h"
#include "render/palette.h"
#include "support/program_stop.h"

namespace {

using testsupport::HaltCalled;

pcxfile::Picture ReadBuilt(int slot) {
  const std::string path = std::string(FLAMESHOW_DATA_DIR) + "/GFX/" + std::string(SpritePictureName(slot));
  std::vector<uint8_t> bytes;
  pcxfile::Picture picture;
  std::string error = pcxfile::ReadWholeFile(path, &bytes);
  if (error.empty()) error = pcxfile::DecodePcx(bytes, &picture);
  EXPECT_EQ(error, "") << path;
  return picture;
}

class ShowLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    testsupport::ThrowOnHalt();
    pc::SetConsoleSink([this](std::string_view s) { console_.emplace_back(s); });
    pc::SetShowDirectory(FLAMESHOW_DATA_DIR);
    // The palette the pictures are mapped against: the adapter's default after mode 13h.
    pc::SetBiosVideoMode(0x13);
    std::memcpy(MasterPalette, pc::DacEntries(), 768);
    FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
  }
  void TearDown() override {
    ClearSpriteBank();
    pc::Release(FrameBuffer);
    FrameBuffer = nullptr;
    pc::SetHaltHandler(nullptr);
    pc::SetConsoleSink(nullptr);
  }
  std::vector<std::string> console_;
};

TEST_F(ShowLoader, NoPictureColourTurnsIntoAFireColour) {
  try {
    LoadSpriteBank();
  } catch (const HaltCalled& halt) {
    FAIL() << "the show stopped loading the pictures with code " << halt.code
           << (console_.empty() ? "" : ": " + console_.front());
  }
  for (int slot = 1; slot <= 25; ++slot) {
    const SpriteSlot& sprite = SpriteBank[slot];
    ASSERT_GT(sprite.width * sprite.height, 0) << SpriteFiles[slot];
    int fire = 0;
    for (int32_t p = 0; p < sprite.width * sprite.height; ++p) {
      if (sprite.pixels[p] >= 128 && sprite.pixels[p] <= 254) ++fire;
    }
    EXPECT_EQ(fire, 0) << SpriteFiles[slot] << ": pixels mapped into the fire ramp (128..254)";
  }
  EXPECT_EQ(SpriteBank[1].width, 320);
  EXPECT_EQ(SpriteBank[1].height, 200);
}

TEST(BuiltPictures, FilesAreVersion5WithPaletteAndNoFileColourZero) {
  pc::ResetMachine();
  pc::SetBiosVideoMode(0x13);
  for (int slot = 1; slot <= 25; ++slot) {
    const pcxfile::Picture picture = ReadBuilt(slot);
    EXPECT_TRUE(picture.hasPalette) << SpriteFiles[slot];
    for (uint8_t v : picture.pixels) {
      ASSERT_TRUE((v >= 1 && v <= 127) || v == 255) << SpriteFiles[slot] << " uses file colour " << int(v);
    }
    // The palette block widens 6-bit values so that the loader's shift by 2 gives them back.
    for (int k = 1; k <= 127; ++k) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(picture.palette[3 * k + c] >> 2, pc::DacEntries()[3 * k + c]);
    }
  }
}

TEST(BuiltPictures, SpritesFitTheirPlacesInTheScript) {
  std::vector<pcxfile::Picture> bank(26);
  for (int slot = 1; slot <= 25; ++slot) bank[size_t(slot)] = ReadBuilt(slot);
  for (int slot = 2; slot <= 25; ++slot) {
    const pcxfile::Picture& s = bank[size_t(slot)];
    for (int r = 0; r < s.height; ++r) {
      ASSERT_EQ(s.pixels[size_t(r * s.width + s.width - 1)], 255) << SpriteFiles[slot] << ": the last column is never shown";
    }
  }
  // The walker's pictures share one height, so its feet stay on the ground line.
  for (int slot = 3; slot <= 9; ++slot) EXPECT_EQ(bank[size_t(slot)].height, bank[2].height) << SpriteFiles[slot];
  // A donut rests at x 285 and must fit in the frame.
  for (int slot : {10, 11, 12, 13, 24, 25}) EXPECT_LE(285 + bank[size_t(slot)].width, 320) << SpriteFiles[slot];
  // The flyers are drawn with their top at y -10 (+-2): their top 10 rows stay empty.
  for (int slot = 16; slot <= 21; ++slot) {
    const pcxfile::Picture& s = bank[size_t(slot)];
    for (int p = 0; p < 10 * s.width; ++p) ASSERT_EQ(s.pixels[size_t(p)], 255) << SpriteFiles[slot];
  }
}

// The walker's feet, 18 columns right of its corner and on its picture's last row, stand on
// the grass along its whole path: the background just under them is green.
TEST(BuiltPictures, GroundLineCarriesTheWalkerEverywhere) {
  const pcxfile::Picture background = ReadBuilt(1);
  const int height = ReadBuilt(2).height;
  int x = 320 * 64, y = 125 * 64;
  auto in = [](int t, int a, int b) { return t >= a && t < b; };
  for (int t = 760; t < 1720; ++t) {
    if (in(t, 760, 866) || in(t, 990, 1050) || in(t, 1270, 1432) || in(t, 1556, 1720)) x -= 32;
    if (in(t, 866, 990)) x -= 32, y -= 23;
    if (in(t, 1432, 1556)) x -= 32, y += 23;
    const int footX = x / 64 + 18, groundY = y / 64 + height;
    if (footX < 0 || footX > 318) continue;
    const uint8_t* rgb = &background.palette[3 * background.pixels[size_t(groundY * 320 + footX)]];
    EXPECT_TRUE(rgb[1] > rgb[0] && rgb[1] > rgb[2]) << "no grass under the feet at tick " << t << " (" << footX
                                                      << ", " << groundY << ")";
  }
}

}  // namespace
