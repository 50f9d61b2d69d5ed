// The sprite bank: the show's 25 pictures, cropped and remapped to the MasterPalette once at
// start-up, and the clipped, optionally mirrored drawing of one of them.
#include "image/sprite_bank.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "image/pcx.h"
#include "image/picture_stop.h"
#include "pc/pc.h"
#include "render/frame.h"
#include "render/palette.h"

SpriteSlot SpriteBank[kSpriteSlotCount + 1];

namespace {
constexpr int32_t kLargestSlotBytes = 65535;
}  // namespace

const char* const SpriteFiles[kSpriteSlotCount + 1] = {
    nullptr,
    "GFX\\HINTER~2.PCX",
    "GFX\\CURRY1.PCX",
    "GFX\\CURRY2.PCX",
    "GFX\\CURRY3.PCX",
    "GFX\\CURRY4.PCX",
    "GFX\\CURRY5.PCX",
    "GFX\\CURRY6.PCX",
    "GFX\\CURRY7.PCX",
    "GFX\\CURRY8.PCX",
    "GFX\\DONUT1.PCX",
    "GFX\\DONUT2.PCX",
    "GFX\\DONUT3.PCX",
    "GFX\\FALL1.PCX",
    "GFX\\WOLKE1.PCX",
    "GFX\\WOLKE2.PCX",
    "GFX\\FLUGI1.PCX",
    "GFX\\FLUGI2.PCX",
    "GFX\\FLUGPAP1.PCX",
    "GFX\\FLUGPAP2.PCX",
    "GFX\\FLUGSKY1.PCX",
    "GFX\\FLUGSKY2.PCX",
    "GFX\\FLUBRUC1.PCX",
    "GFX\\FLUBRUC2.PCX",
    "GFX\\PANIC1.PCX",
    "GFX\\PANIC2.PCX",
};

std::string_view SpritePictureName(int32_t slot) {
  assert(slot >= 1 && slot <= kSpriteSlotCount);
  std::string_view file = SpriteFiles[slot];
  file.remove_prefix(file.find('\\') + 1);
  return file;
}

void LoadSpriteBank() {
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) LoadSprite(slot, SpriteFiles[slot]);
}

void LoadSprite(int32_t slot, std::string_view fileName) {
  assert(slot >= 1 && slot <= kSpriteSlotCount);
  uint8_t palette[768] = {};
  LoadPcx(FrameBuffer, palette, fileName, 0);

  const PcxHeaderRecord& header = PcxHeader;
  // Only a version-5 256-colour file hands out the palette its colours are mapped by.
  if (header.version != 5 || header.planes != 1 || header.bitsPerPixel != 8) {
    StopWithWrongKindMessage(fileName, "not a 256-colour picture of version 5, which brings its own palette");
  }
  // 16-bit sizes, widened with their sign.
  const int32_t width = int16_t(header.xmax - header.xmin + 1);
  const int32_t height = int16_t(header.ymax - header.ymin + 1);
  if (width < 1 || height < 1) StopWithPictureMessage(fileName, {kNotPcxText}, "an empty picture window");
  // The crop reads the 320 x 200 picture area, and a slot is one block of at most 64 KiB.
  if (width > kScreenWidth || height > kScreenHeight || width * height > kLargestSlotBytes) {
    StopWithWrongKindMessage(fileName, "larger than the 320 x 200 screen");
  }

  SpriteSlot& sprite = SpriteBank[slot];
  sprite.width = width;
  sprite.height = height;
  sprite.pixels = static_cast<uint8_t*>(pc::Allocate(uint16_t(width * height)));

  // The crop is the top-left rectangle of the FrameBuffer, while the reader puts the first
  // scan line at row ymin: a window whose top is not row 0 brings that many cleared rows
  // along at its top and loses as many scan lines at its bottom.
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(sprite.pixels + r * width, FrameBuffer + r * kScreenWidth, size_t(width));
  }

  uint8_t colourMap[256];
  for (int j = 0; j < 255; ++j) {
    colourMap[j] = NearestColour(palette[3 * j], palette[3 * j + 1], palette[3 * j + 2]);
  }
  colourMap[255] = 0;
  const int32_t count = width * height;
  for (int32_t p = 0; p < count; ++p) sprite.pixels[p] = colourMap[sprite.pixels[p]];
  for (int32_t r = 0; r < height; ++r) sprite.pixels[r * width + width - 1] = 0;
}

// Clipping per row and per pixel, done as one visible range of rows and of columns. The
// ranges are worked out in 64 bits so that far-off positions cannot overflow.
void DrawSprite(int32_t slot, int32_t x, int32_t y, int32_t mirror) {
  assert(slot >= 0 && slot <= kSpriteSlotCount);
  if (mirror != 0 && mirror != 1) return;
  const SpriteSlot& sprite = SpriteBank[slot];
  const int32_t w = sprite.width;
  const int32_t h = sprite.height;
  const int64_t firstRow = std::max<int64_t>(0, -int64_t(y));
  const int64_t endRow = std::min<int64_t>(h, int64_t(kScreenHeight) - y);
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t(x));
  const int64_t endColumn = std::min<int64_t>(w, int64_t(kScreenWidth) - x);
  for (int64_t r = firstRow; r < endRow; ++r) {
    const uint8_t* source = sprite.pixels + r * w;
    uint8_t* row = FrameBuffer + (y + r) * kScreenWidth;
    for (int64_t c = firstColumn; c < endColumn; ++c) {
      const uint8_t colour = mirror == 0 ? source[c] : source[w - 1 - c];
      if (colour != 0) row[x + c] = colour;
    }
  }
}

void ClearSpriteBank() {
  for (SpriteSlot& sprite : SpriteBank) {
    pc::Release(sprite.pixels);
    sprite = SpriteSlot{};
  }
}
