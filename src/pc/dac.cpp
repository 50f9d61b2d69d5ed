// The VGA DAC: 256 colour registers of three 6-bit components behind ports 3C7h-3C9h.
#include <array>
#include <cstring>

#include "pc/machine_state.h"

namespace pc {
namespace {

struct DacState {
  std::array<uint8_t, 768> entries{};
  uint8_t writeIndex = 0;
  uint8_t readIndex = 0;
  uint8_t component = 0;  // 0..2 within the entry being moved; shared by reads and writes
  bool reading = false;   // 3C7h selects reading, 3C8h writing (status at 3C7h)
  std::array<uint8_t, 3> latch{};
};
DacState g_dac;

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

}  // namespace

namespace detail {

void DacLoadDefaultPalette() {
  uint8_t* p = g_dac.entries.data();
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
}

void DacReset() {
  g_dac = DacState{};
}

void DacWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x3C7:
      g_dac.readIndex = value;
      g_dac.component = 0;
      g_dac.reading = true;
      break;
    case 0x3C8:
      g_dac.writeIndex = value;
      g_dac.component = 0;
      g_dac.reading = false;
      break;
    case 0x3C9:
      // The DAC keeps only the low six bits; the entry changes once its blue arrives.
      g_dac.latch[g_dac.component] = value & 0x3F;
      if (++g_dac.component == 3) {
        std::memcpy(&g_dac.entries[3 * g_dac.writeIndex], g_dac.latch.data(), 3);
        g_dac.component = 0;
        ++g_dac.writeIndex;
      }
      break;
  }
}

uint8_t DacRead(uint16_t port) {
  switch (port) {
    case 0x3C7:
      return g_dac.reading ? 3 : 0;
    case 0x3C8:
      return g_dac.writeIndex;
    case 0x3C9: {
      const uint8_t v = g_dac.entries[3 * g_dac.readIndex + g_dac.component];
      if (++g_dac.component == 3) {
        g_dac.component = 0;
        ++g_dac.readIndex;
      }
      return v;
    }
  }
  return 0xFF;
}

}  // namespace detail

const uint8_t* DacEntries() { return g_dac.entries.data(); }

}  // namespace pc
