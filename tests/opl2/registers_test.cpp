// The register map of registers.h against the chip: the slots and channels it names are the
// ones the chip's decode reaches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace {

void Write(opl2::Chip& chip, uint8_t reg, uint8_t value) {
  chip.WriteAddress(reg);
  chip.WriteData(value);
}

// The loudest sample of a held note on `channel`, keyed through `keyRegister`, with only
// slot `heard` reaching the output.
int Peak(int channel, uint8_t keyRegister, int heard) {
  opl2::Chip chip;
  chip.SetHeardSlots(1u << heard);
  chip.SetLinearOutput(true);
  for (int place : {opl2::ModulatorOf(channel), opl2::CarrierOf(channel)}) {
    const uint8_t offset = static_cast<uint8_t>(opl2::OffsetOfSlot(place));
    Write(chip, opl2::kOperatorFlagsGroup + offset, 0x21);
    Write(chip, opl2::kLevelGroup + offset, 0x00);
    Write(chip, opl2::kAttackDecayGroup + offset, 0xF0);
    Write(chip, opl2::kSustainReleaseGroup + offset, 0x0F);
  }
  Write(chip, opl2::kFeedbackGroup + (keyRegister & 0x0F), 0x01);  // both slots heard
  Write(chip, opl2::kFrequencyGroup + (keyRegister & 0x0F), 0x40);
  Write(chip, keyRegister, 0x31);
  std::vector<int16_t> out(2000);
  chip.Generate(out.data(), out.size());
  int peak = 0;
  for (int16_t s : out) peak = std::max(peak, std::abs(int(s)));
  return peak;
}

TEST(RegisterMap, SlotsAndOffsetsAreOneOrder) {
  for (int place = 0; place < 18; ++place) {
    EXPECT_EQ(opl2::SlotOfOffset(opl2::OffsetOfSlot(place)), place);
    const int channel = opl2::ChannelOfSlot(place);
    EXPECT_EQ(opl2::IsCarrier(place) ? opl2::CarrierOf(channel) : opl2::ModulatorOf(channel), place);
  }
  for (int offset : {0x06, 0x07, 0x0E, 0x16, 0x18, 0x1F}) EXPECT_EQ(opl2::SlotOfOffset(offset), -1);
  EXPECT_EQ(opl2::SlotOfRegister(0x35), 17);
  EXPECT_EQ(opl2::SlotOfRegister(0xA0), -1);
  EXPECT_EQ(opl2::ChannelOfRegister(opl2::kRhythmRegister), -1);
  EXPECT_TRUE(opl2::IsGlobalRegister(opl2::kRhythmRegister));
  EXPECT_FALSE(opl2::IsGlobalRegister(0x05));
}

// Every channel's two slots, as the map places them, sound when the channel is keyed, and a
// slot of another channel stays silent; an alias offset keys the channel the map names.
TEST(RegisterMap, NamesTheSlotsTheChipPlays) {
  for (int channel = 0; channel < 9; ++channel) {
    const uint8_t key = static_cast<uint8_t>(opl2::kKeyBlockGroup + channel);
    EXPECT_GT(Peak(channel, key, opl2::ModulatorOf(channel)), 1000) << "channel " << channel;
    EXPECT_GT(Peak(channel, key, opl2::CarrierOf(channel)), 1000) << "channel " << channel;
    EXPECT_EQ(Peak(channel, key, opl2::CarrierOf((channel + 1) % 9)), 0) << "channel " << channel;
  }
  for (int offset = 9; offset < 16; ++offset) {
    const uint8_t key = static_cast<uint8_t>(opl2::kKeyBlockGroup + offset);
    const int channel = opl2::ChannelOfRegister(key);
    if (channel < 0) continue;
    EXPECT_GT(Peak(channel, key, opl2::CarrierOf(channel)), 1000) << "offset " << offset;
  }
}

}  // namespace
