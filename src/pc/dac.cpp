// The VGA DAC: 256 colour registers of three 6-bit components behind ports 3C7h-3C9h.
#include <array>
#include <cstring>

#include "pc/default_palette.h"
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

}  // namespace

namespace detail {

void DacLoadDefaultPalette() { g_dac.entries = BiosDefaultPalette(); }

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
