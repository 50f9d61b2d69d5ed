// Envelope corner cases found outside the reference recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "opl2/opl2.h"

namespace {

void Write(opl2::Chip& chip, uint8_t reg, uint8_t value) {
  chip.WriteAddress(reg);
  chip.WriteData(value);
}

int Peak(opl2::Chip& chip, size_t samples) {
  std::vector<int16_t> out(samples);
  chip.Generate(out.data(), out.size());
  int peak = 0;
  for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

// A carrier that reached level 0 and never releases (release rate 0) is keyed off and on
// again a sample later: the new attack starts at level 0 and must end at once, not step
// below 0 (which read outside the attenuation table).
TEST(Opl2Envelope, KeyOnAtLevelZeroEndsTheAttackAtOnce) {
  opl2::Chip chip;
  Write(chip, 0x20, 0x21);  // modulator: sustaining, multiplier 1
  Write(chip, 0x23, 0x21);  // carrier: sustaining, multiplier 1
  Write(chip, 0x40, 0x3F);  // modulator silent
  Write(chip, 0x43, 0x00);  // carrier loudest
  Write(chip, 0x60, 0xE0);  // modulator attack 14, no decay
  Write(chip, 0x63, 0xE0);  // carrier attack 14, no decay
  Write(chip, 0x80, 0x00);  // sustain level 0, release rate 0
  Write(chip, 0x83, 0x00);
  Write(chip, 0xA0, 0x41);
  Write(chip, 0xB0, 0x32);  // key on, block 4
  const int steady = Peak(chip, 4000);
  ASSERT_GT(steady, 1000);
  for (int gap : {1, 2, 3}) {
    Write(chip, 0xB0, 0x12);  // key off: release rate 0 keeps the level at 0
    Peak(chip, size_t(gap));
    Write(chip, 0xB0, 0x32);  // key on again
    EXPECT_EQ(Peak(chip, 2000), steady) << "gap " << gap;
  }
}

// A held note whose envelope no longer moves (sustaining, sustain level 0, no decay) gets a
// new key-scale level: the operator stage takes it a sample later and keeps it, although no
// envelope step follows to carry it there.
TEST(Opl2Envelope, KeyScaleLevelReachesAHeldNote) {
  opl2::Chip chip;
  Write(chip, 0x20, 0x21);
  Write(chip, 0x23, 0x21);
  Write(chip, 0x40, 0x3F);  // modulator silent
  Write(chip, 0x43, 0x00);  // carrier loudest, no key-scale level
  Write(chip, 0x60, 0xF0);  // attack at once, no decay
  Write(chip, 0x63, 0xF0);
  Write(chip, 0x80, 0x00);
  Write(chip, 0x83, 0x00);
  Write(chip, 0xA0, 0xFF);
  Write(chip, 0xB0, 0x3F);  // key on, block 7, top F-number: the deepest key-scale level
  const int steady = Peak(chip, 4000);
  ASSERT_GT(steady, 3000);
  Write(chip, 0x43, 0xC0);  // key-scale level 6 dB/octave: 42 dB down here
  Peak(chip, 3);
  EXPECT_LT(Peak(chip, 2000), steady / 64);
}

// An instrument with attack rate 15 written in one go with its key-on, no sample between (as
// a host that passes no time between writes does): every channel's carrier attacks at once.
// Only the modulators of channels 0-2 decide the instant attack with the previous sample's
// attack rate, and they take the key-on a period after their registers.
TEST(Opl2Envelope, InstrumentWrittenWithItsKeyOnAttacksAtOnce) {
  constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  for (int ch = 0; ch < 9; ++ch) {
    opl2::Chip chip;
    const uint8_t car = static_cast<uint8_t>(kModulator[ch] + 3);
    Write(chip, 0x20 + car, 0x21);
    Write(chip, 0x40 + car, 0x00);
    Write(chip, 0x60 + car, 0xF0);  // attack at once, no decay
    Write(chip, 0x80 + car, 0x00);
    Write(chip, 0xA0 + ch, 0x41);
    Write(chip, 0xB0 + ch, 0x32);  // key on
    Peak(chip, 4);
    EXPECT_GT(Peak(chip, 200), 3000) << "channel " << ch;
  }
}

}  // namespace
