// Behaviour of the chip at its ports: detection, timers, status and IRQ, and a few
// register rules (waveform select enable, channel register aliasing).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "opl2/compare.h"
#include "opl2/opl2.h"

namespace {

void Write(opl2::Chip& chip, uint8_t reg, uint8_t value) {
  chip.WriteAddress(reg);
  chip.WriteData(value);
}

std::vector<int16_t> Generate(opl2::Chip& chip, size_t samples) {
  std::vector<int16_t> out(samples);
  chip.Generate(out.data(), out.size());
  return out;
}

// Samples until the status shows `mask`, at most `limit`.
int SamplesUntil(opl2::Chip& chip, uint8_t mask, int limit) {
  int16_t sample;
  for (int n = 0; n < limit; ++n) {
    if (chip.ReadStatus() & mask) return n;
    chip.Generate(&sample, 1);
  }
  return -1;
}

// The show's reset: every register from 01h up written 0, the levels 3Fh, then 01h = 20h.
void ResetAllRegisters(opl2::Chip& chip) {
  for (int r = 0x01; r <= 0xFF; ++r) {
    Write(chip, static_cast<uint8_t>(r), (r & 0xE0) == 0x40 ? 0x3F : 0x00);
    Generate(chip, 1);
  }
  Write(chip, 0x01, 0x20);
}

TEST(Opl2Detection, TimerPresetWriteLeavesTheTimerFlagClear) {
  opl2::Chip chip;
  Write(chip, 0x02, 0x01);
  EXPECT_EQ(chip.ReadStatus() & 0x40, 0);
  ResetAllRegisters(chip);
  EXPECT_EQ(chip.ReadStatus(), 0x00);
  for (int16_t s : Generate(chip, 2000)) ASSERT_EQ(s, 0);
  EXPECT_EQ(chip.ReadStatus(), 0x00);
}

TEST(Opl2Detection, TimerOneOverflowsWithinEightyMicroseconds) {
  opl2::Chip chip;
  Write(chip, 0x04, 0x60);
  Write(chip, 0x04, 0x80);
  EXPECT_EQ(chip.ReadStatus() & 0xE0, 0x00);
  Write(chip, 0x02, 0xFF);
  Write(chip, 0x04, 0x21);
  // One step of 80 us is 4 samples; a start can take up to two samples to be seen.
  Generate(chip, 7);
  EXPECT_EQ(chip.ReadStatus() & 0xE0, 0xC0);
}

struct TimerCase {
  int timer;  // 1 or 2
  uint8_t preset;
};

class Opl2TimerPeriod : public testing::TestWithParam<TimerCase> {};

TEST_P(Opl2TimerPeriod, FlagReturnsAfterEachPeriod) {
  const TimerCase& c = GetParam();
  const uint8_t flag = c.timer == 1 ? 0x40 : 0x20;
  const int period = (256 - c.preset) * (c.timer == 1 ? 4 : 16);
  opl2::Chip chip;
  Write(chip, c.timer == 1 ? 0x02 : 0x03, c.preset);
  Write(chip, 0x04, c.timer == 1 ? 0x01 : 0x02);
  // The first overflow comes after a period, give or take the counting phase.
  const int first = SamplesUntil(chip, flag, period + 64);
  ASSERT_GE(first, period - (c.timer == 1 ? 4 : 16));
  ASSERT_LE(first, period + 2);
  EXPECT_EQ(chip.ReadStatus(), 0x80 | flag);
  for (int round = 0; round < 3; ++round) {
    Write(chip, 0x04, 0x80);
    EXPECT_EQ(chip.ReadStatus(), 0x00);
    EXPECT_EQ(SamplesUntil(chip, flag, 2 * period + 64), period) << "round " << round;
  }
}

// Cases print as "timer1_presetFF".
void PrintTo(const TimerCase& c, std::ostream* os) {
  char name[32];
  std::snprintf(name, sizeof name, "timer%d_preset%02X", c.timer, c.preset);
  *os << name;
}

INSTANTIATE_TEST_SUITE_P(Presets, Opl2TimerPeriod,
                         testing::Values(TimerCase{1, 0xFF}, TimerCase{1, 0xF0}, TimerCase{1, 0x00},
                                         TimerCase{2, 0xFF}, TimerCase{2, 0xFE},
                                         TimerCase{2, 0x80}),
                         [](const testing::TestParamInfo<TimerCase>& info) {
                           return testing::PrintToString(info.param);
                         });

TEST(Opl2Timers, MaskedTimerNeverRaisesItsFlag) {
  opl2::Chip chip;
  Write(chip, 0x02, 0xF0);
  Write(chip, 0x03, 0xF0);
  Write(chip, 0x04, 0x60 | 0x03);  // both masked, both running
  EXPECT_EQ(SamplesUntil(chip, 0xE0, 4 * 16 * 16), -1);
  // Unmasked, timer 1 raises its flag at its next overflow, within one period (the count
  // of the period the write lands in may already have gone by).
  Write(chip, 0x04, 0x23);
  const int n = SamplesUntil(chip, 0x40, 2 * 64);
  EXPECT_GE(n, 0);
  EXPECT_LE(n, 64 + 1);
  EXPECT_EQ(chip.ReadStatus(), 0xC0);
}

TEST(Opl2Timers, MaskingClearsARaisedFlag) {
  opl2::Chip chip;
  Write(chip, 0x02, 0xFF);
  Write(chip, 0x04, 0x01);
  ASSERT_GE(SamplesUntil(chip, 0x40, 16), 0);
  Write(chip, 0x04, 0x41);
  EXPECT_EQ(chip.ReadStatus(), 0x00);
}

TEST(Opl2Timers, IrqResetIgnoresTheOtherBitsOfItsWrite) {
  opl2::Chip chip;
  Write(chip, 0x02, 0xF0);
  Write(chip, 0x04, 0x01);
  ASSERT_GE(SamplesUntil(chip, 0x40, 128), 0);
  // Bit 7 with the mask and stop bits: only the flags are cleared; the timer stays
  // unmasked and running and overflows again one period later.
  Write(chip, 0x04, 0xC0);
  EXPECT_EQ(chip.ReadStatus(), 0x00);
  EXPECT_EQ(SamplesUntil(chip, 0x40, 128), 64);
}

TEST(Opl2Timers, StoppedTimerKeepsQuiet) {
  opl2::Chip chip;
  Write(chip, 0x02, 0xFF);
  Write(chip, 0x04, 0x01);
  ASSERT_GE(SamplesUntil(chip, 0x40, 16), 0);
  Write(chip, 0x04, 0x00);
  Write(chip, 0x04, 0x80);
  EXPECT_EQ(SamplesUntil(chip, 0xE0, 1000), -1);
}

// A plain sine voice on a channel: modulator silent, carrier at full level.
void KeySine(opl2::Chip& chip, int ch, uint8_t fnumLow, uint8_t b0, uint8_t a0Reg = 0) {
  const int mod = (ch % 3) + 8 * (ch / 3);
  Write(chip, static_cast<uint8_t>(0x20 + mod + 3), 0x21);
  Write(chip, static_cast<uint8_t>(0x40 + mod + 3), 0x00);
  Write(chip, static_cast<uint8_t>(0x60 + mod + 3), 0xF0);
  Write(chip, static_cast<uint8_t>(0x80 + mod + 3), 0x0F);
  // The multiplier reaches the slot a sample after the other registers; let it arrive before
  // the key, so that each channel offset's own landing time does not move the phase.
  Generate(chip, 2);
  Write(chip, a0Reg ? a0Reg : static_cast<uint8_t>(0xA0 + ch), fnumLow);
  Write(chip, a0Reg ? static_cast<uint8_t>(a0Reg + 0x10) : static_cast<uint8_t>(0xB0 + ch), b0);
}

TEST(Opl2Voice, SineHasItsPitchAndFullLevel) {
  opl2::Chip chip;
  ResetAllRegisters(chip);
  KeySine(chip, 4, 0x41, 0x32);  // F-number 241h, block 4: 437.7 Hz
  const std::vector<int16_t> out = Generate(chip, 49716);
  int crossings = 0;
  int peak = 0;
  for (size_t i = 1000; i < out.size(); ++i) {
    crossings += (out[i - 1] < 0) != (out[i] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(out[i])));
  }
  const double seconds = (out.size() - 1000) / opl2::kSampleRate;
  EXPECT_NEAR(crossings / 2.0 / seconds, 437.7, 1.0);
  EXPECT_NEAR(peak, 4084, 64);
}

TEST(Opl2Registers, WaveformWritesNeedTheEnableBit) {
  auto render = [](bool enable, bool writeWaveform) {
    opl2::Chip chip;
    ResetAllRegisters(chip);
    Write(chip, 0x01, enable ? 0x20 : 0x00);
    if (writeWaveform) Write(chip, 0xE3, 0x01);  // half-sine on channel 0's carrier
    KeySine(chip, 0, 0x41, 0x32);
    return Generate(chip, 4000);
  };
  EXPECT_EQ(render(false, true), render(false, false));
  EXPECT_NE(render(true, true), render(true, false));
}

TEST(Opl2Registers, ChannelOffsetsNineToFifteenAliasChannelsZeroToTwo) {
  struct Alias {
    uint8_t a0Reg;
    int channel;
  };
  for (const Alias& alias :
       {Alias{0xA9, 0}, Alias{0xAA, 1}, Alias{0xAB, 2}, Alias{0xAE, 0}, Alias{0xAF, 1}}) {
    opl2::Chip direct;
    ResetAllRegisters(direct);
    KeySine(direct, alias.channel, 0x41, 0x32);
    opl2::Chip aliased;
    ResetAllRegisters(aliased);
    KeySine(aliased, alias.channel, 0x41, 0x32, alias.a0Reg);
    const auto a = opl2::CompareBestLag(Generate(direct, 5000), Generate(aliased, 5000), 2);
    EXPECT_GT(a.identical, 0.99) << std::hex << int(alias.a0Reg);
  }
  // 0Ch and 0Dh reach no channel.
  opl2::Chip chip;
  ResetAllRegisters(chip);
  KeySine(chip, 0, 0x41, 0x32, 0xAC);
  for (int16_t s : Generate(chip, 2000)) ASSERT_EQ(s, 0);
}

}  // namespace
