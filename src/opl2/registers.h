// The chip's register map in one place: which register a number names, which operator slot or
// channel its offset reaches, and each field of its value. Everything here is constexpr and
// knows nothing of timing (when a slot takes a write in is the chip's business).
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

// Register map (reg: bits, meaning). Registers not listed do nothing.
//
//   01        --x-----  waveform select enable (E0h-F5h writes are ignored while 0)
//   02        xxxxxxxx  timer 1 preset (counts every 4 samples, 80 us)
//   03        xxxxxxxx  timer 2 preset (counts every 16 samples, 320 us)
//   04        x-------  reset the timer flags and IRQ (the rest of such a write is ignored)
//             -xx-----  mask timer 1 / timer 2
//             ------xx  start timer 2 / timer 1
//   08        x-------  CSM: key every channel on when timer 1 overflows
//             -x------  NOTE-SEL: F-number bit 8 (1) or bit 9 (0) forms the key-scale number
//   20-35     x-------  tremolo            40-55  xx------  key-scale level
//             -x------  vibrato                   --xxxxxx  total level (0.75 dB steps)
//             --x-----  sustaining envelope 60-75 xxxx----  attack rate
//             ---x----  key-scale rate            ----xxxx  decay rate
//             ----xxxx  multiplier         80-95  xxxx----  sustain level
//                                                 ----xxxx  release rate
//   E0-F5     ------xx  waveform
//   A0-A8     xxxxxxxx  F-number, low 8 bits
//   B0-B8     --x-----  key on
//             ---xxx--  block
//             ------xx  F-number, high 2 bits
//   BD        x-------  tremolo depth (4.8 dB / 1 dB)
//             -x------  vibrato depth (14 / 7 cent)
//             --x-----  rhythm mode
//             ---xxxxx  bass drum, snare, tom, top cymbal, hi-hat
//   C0-C8     ----xxx-  feedback
//             -------x  additive (1) or FM (0) connection
//
// Operator offsets within 20h..F5h: channel c has its modulator at (c mod 3) + 8 (c div 3)
// and its carrier 3 above. The offsets 9-Fh of the A0h/B0h/C0h groups alias channels 0-2 as
// the chip decodes them (A9h acts on channel 0, AAh on 1, ABh on 2, AEh on 0, AFh on 1).
// Slot places count the operator offsets 00h-05h, 08h-0Dh, 10h-15h in order, 0 to 17.

// The registers that act on the whole chip rather than on one slot or channel.
constexpr uint8_t kWaveSelectRegister = 0x01;
constexpr uint8_t kTimer1Register = 0x02;
constexpr uint8_t kTimer2Register = 0x03;
constexpr uint8_t kTimerControlRegister = 0x04;
constexpr uint8_t kNoteSelectRegister = 0x08;  // CSM and NOTE-SEL
constexpr uint8_t kRhythmRegister = 0xBD;      // depths, rhythm mode and the drums' keys
constexpr std::array<uint8_t, 6> kGlobalRegisters = {kWaveSelectRegister,   kTimer1Register,
                                                      kTimer2Register,       kTimerControlRegister,
                                                      kNoteSelectRegister,   kRhythmRegister};
constexpr bool IsGlobalRegister(uint8_t reg) {
  for (uint8_t r : kGlobalRegisters) {
    if (r == reg) return true;
  }
  return false;
}

// The groups of per-slot registers (the low five bits are the operator offset) and of
// per-channel registers (the low four bits are the channel offset).
constexpr uint8_t kOperatorFlagsGroup = 0x20;   // tremolo, vibrato, sustaining, KSR, multiplier
constexpr uint8_t kLevelGroup = 0x40;           // key-scale level, total level
constexpr uint8_t kAttackDecayGroup = 0x60;     // attack rate, decay rate
constexpr uint8_t kSustainReleaseGroup = 0x80;  // sustain level, release rate
constexpr uint8_t kWaveformGroup = 0xE0;        // waveform
constexpr uint8_t kFrequencyGroup = 0xA0;       // F-number low bits
constexpr uint8_t kKeyBlockGroup = 0xB0;        // key on, block, F-number high bits
constexpr uint8_t kFeedbackGroup = 0xC0;        // feedback, connection

constexpr uint8_t OperatorGroupOf(uint8_t reg) { return reg & 0xE0; }
constexpr bool IsOperatorRegister(uint8_t reg) {
  const uint8_t group = OperatorGroupOf(reg);
  return group == kOperatorFlagsGroup || group == kLevelGroup || group == kAttackDecayGroup ||
         group == kSustainReleaseGroup || group == kWaveformGroup;
}
// A0h-A8h, B0h-B8h and C0h-C8h, with the aliases 9-Fh of each group (BDh is global).
constexpr uint8_t ChannelGroupOf(uint8_t reg) { return reg & 0xF0; }
constexpr bool IsChannelRegister(uint8_t reg) {
  const uint8_t group = ChannelGroupOf(reg);
  return (group == kFrequencyGroup || group == kKeyBlockGroup || group == kFeedbackGroup) &&
         reg != kRhythmRegister;
}

// Operator register offset within a group (00h..1Fh) -> slot place, or -1.
constexpr int SlotOfOffset(int offset) {
  const int row = offset >> 3;
  const int col = offset & 7;
  if (offset < 0 || row > 2 || col > 5) return -1;
  return row * 6 + col;
}
// The slot of an operator register, or -1 (also for a register of no operator group).
constexpr int SlotOfRegister(uint8_t reg) {
  return IsOperatorRegister(reg) ? SlotOfOffset(reg & 0x1F) : -1;
}
// Slot place -> its offset within an operator group.
constexpr int OffsetOfSlot(int place) { return (place / 6) * 8 + place % 6; }

// Channel register offset within a group (00h..0Fh) -> channel, or -1. Offsets 9-Fh reach
// channels 0-2 through the chip's slot decode, except 0Ch and 0Dh.
constexpr std::array<int8_t, 16> kChannelOfOffset = {0, 1, 2, 3, 4, 5, 6,  7,
                                                     8, 0, 1, 2, -1, -1, 0, 1};
// The channel a channel register reaches, or -1.
constexpr int ChannelOfRegister(uint8_t reg) {
  return IsChannelRegister(reg) ? kChannelOfOffset[reg & 0x0F] : -1;
}

// Slots and channels: channel c has its modulator at place (c mod 3) + 6 (c div 3) and its
// carrier three places later.
constexpr int ModulatorOf(int channel) { return channel % 3 + 6 * (channel / 3); }
constexpr int CarrierOf(int channel) { return ModulatorOf(channel) + 3; }
constexpr int ChannelOfSlot(int place) { return (place / 6) * 3 + place % 3; }
constexpr bool IsCarrier(int place) { return place % 6 >= 3; }

// The rhythm voices' slot places: the bass drum is channel 6 (places 12 and 15).
constexpr int kBassDrumModulatorSlot = 12;
constexpr int kBassDrumCarrierSlot = 15;
constexpr int kHiHatSlot = 13;
constexpr int kTomSlot = 14;
constexpr int kSnareSlot = 16;
constexpr int kCymbalSlot = 17;

// The fields of a value written to each register.
namespace field {

// 01h
constexpr bool WaveSelectEnable(uint8_t v) { return (v & 0x20) != 0; }

// 04h: a write with bit 7 resets the flags and does nothing else.
constexpr bool ResetsFlags(uint8_t v) { return (v & 0x80) != 0; }
constexpr bool MasksTimer1(uint8_t v) { return (v & 0x40) != 0; }
constexpr bool MasksTimer2(uint8_t v) { return (v & 0x20) != 0; }
constexpr bool StartsTimer1(uint8_t v) { return !ResetsFlags(v) && (v & 0x01) != 0; }
constexpr bool StartsTimer2(uint8_t v) { return !ResetsFlags(v) && (v & 0x02) != 0; }
constexpr bool StartsATimer(uint8_t v) { return StartsTimer1(v) || StartsTimer2(v); }

// 08h
constexpr bool Csm(uint8_t v) { return (v & 0x80) != 0; }
constexpr bool NoteSelect(uint8_t v) { return (v & 0x40) != 0; }

// 20h-35h
constexpr bool Tremolo(uint8_t v) { return (v & 0x80) != 0; }
constexpr bool Vibrato(uint8_t v) { return (v & 0x40) != 0; }
constexpr bool Sustaining(uint8_t v) { return (v & 0x20) != 0; }
constexpr bool KeyScaleRate(uint8_t v) { return (v & 0x10) != 0; }
constexpr uint8_t Multiplier(uint8_t v) { return v & 0x0F; }

// 40h-55h
constexpr uint8_t KeyScaleLevel(uint8_t v) { return v >> 6; }
constexpr uint8_t TotalLevel(uint8_t v) { return v & 0x3F; }

// 60h-75h
constexpr uint8_t AttackRate(uint8_t v) { return v >> 4; }
constexpr uint8_t DecayRate(uint8_t v) { return v & 0x0F; }

// 80h-95h
constexpr uint8_t SustainLevel(uint8_t v) { return v >> 4; }
constexpr uint8_t ReleaseRate(uint8_t v) { return v & 0x0F; }

// E0h-F5h
constexpr uint8_t Waveform(uint8_t v) { return v & 0x03; }

// A0h-A8h are the F-number's low eight bits as they stand. B0h-B8h:
constexpr bool KeyOn(uint8_t v) { return (v & 0x20) != 0; }
constexpr uint8_t Block(uint8_t v) { return (v >> 2) & 0x07; }
constexpr uint8_t FNumberHigh(uint8_t v) { return v & 0x03; }

// C0h-C8h
constexpr uint8_t Feedback(uint8_t v) { return (v >> 1) & 0x07; }
constexpr bool Additive(uint8_t v) { return (v & 0x01) != 0; }

// BDh
constexpr bool DeepTremolo(uint8_t v) { return (v & 0x80) != 0; }
constexpr bool DeepVibrato(uint8_t v) { return (v & 0x40) != 0; }
constexpr bool RhythmMode(uint8_t v) { return (v & 0x20) != 0; }
constexpr uint8_t kBassDrumKey = 0x10;
constexpr uint8_t kSnareKey = 0x08;
constexpr uint8_t kTomKey = 0x04;
constexpr uint8_t kCymbalKey = 0x02;
constexpr uint8_t kHiHatKey = 0x01;
// The BDh key bit of a rhythm slot (places 12-17).
constexpr uint8_t RhythmKeyOfSlot(int place) {
  return place == kBassDrumModulatorSlot || place == kBassDrumCarrierSlot ? kBassDrumKey
         : place == kSnareSlot                                            ? kSnareKey
         : place == kTomSlot                                              ? kTomKey
         : place == kCymbalSlot                                           ? kCymbalKey
                                                                          : kHiHatKey;
}

}  // namespace field

}  // namespace opl2
