// The VGA BIOS's default palette for mode 13h, made once from its layout.
#include "pc/default_palette.h"

#include <cstring>

namespace pc {
namespace {

// One hue cycle of the default palette: 24 colours from blue through red, yellow, green
// and cyan back to blue, made of five levels from `low` to `high`.
void AppendHueCycle(uint8_t* out, const uint8_t level[5]) {
  const uint8_t a = level[0], e = level[4];
  for (int i = 0; i < 24; ++i) {
    const int segment = i / 4, step = i % 4;
    const uint8_t up = level[step], down = level[4 - step];
    uint8_t r = a, g = a, b = a;
    switch (segment) {
      case 0: r = up;   g = a;    b = e;    break;  // blue to magenta
      case 1: r = e;    g = a;    b = down; break;  // magenta to red
      case 2: r = e;    g = up;   b = a;    break;  // red to yellow
      case 3: r = down; g = e;    b = a;    break;  // yellow to green
      case 4: r = a;    g = e;    b = up;   break;  // green to cyan
      case 5: r = a;    g = down; b = e;    break;  // cyan to blue
    }
    out[3 * i] = r;
    out[3 * i + 1] = g;
    out[3 * i + 2] = b;
  }
}

std::array<uint8_t, 768> MakeDefaultPalette() {
  std::array<uint8_t, 768> palette{};
  uint8_t* p = palette.data();
  // 0..15: the sixteen EGA colours.
  static const uint8_t kEga[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  std::memcpy(p, kEga, sizeof kEga);
  // 16..31: sixteen greys.
  static const uint8_t kGrey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) p[48 + 3 * i] = p[48 + 3 * i + 1] = p[48 + 3 * i + 2] = kGrey[i];
  // 32..247: three intensities, each with three saturations of the 24-colour hue cycle.
  static const uint8_t kLevels[9][5] = {
      {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},  // high intensity
      {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},  // medium
      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}}; // low
  for (int band = 0; band < 9; ++band) AppendHueCycle(p + 3 * (32 + 24 * band), kLevels[band]);
  // 248..255: black.
  std::memset(p + 3 * 248, 0, 3 * 8);
  return palette;
}

}  // namespace

const std::array<uint8_t, 768>& BiosDefaultPalette() {
  static const std::array<uint8_t, 768> palette = MakeDefaultPalette();
  return palette;
}

}  // namespace pc
