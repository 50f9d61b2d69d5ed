// Notes, pitches and instruments: starting notes, volumes through the level curve, pitch values.
#include "music/notes.h"

#include <algorithm>

#include "music/opl.h"

const uint16_t FNumberTable[12] = {343, 363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647};
const uint8_t OperatorOffsets[9] = {0x20, 0x21, 0x22, 0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};
const uint8_t LevelTable[64] = {
    0,  3,  5,  8,  10, 13, 15, 17, 18, 20, 22, 23, 25, 26, 28, 29,
    30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 43, 44, 45,
    46, 47, 47, 48, 49, 49, 50, 51, 51, 52, 53, 53, 54, 54, 55, 56,
    56, 57, 57, 58, 58, 59, 59, 60, 60, 61, 61, 62, 62, 63, 63, 63};

namespace {

// A channel that has not played a note yet (note 0) is taken as C; the module checks keep
// notes above 12 out of the tracks.
uint16_t FNumberOf(uint8_t note) { return FNumberTable[std::clamp<int>(note, 1, 12) - 1]; }

constexpr int kR1 = 1, kR6 = 6, kR10 = 10;  // the registers whose level bits the player changes

}  // namespace

uint16_t NotePitch(uint8_t note, uint8_t octave) {
  return uint16_t(344 * (octave & 7) + FNumberOf(note) - 342);
}

void WritePitch(uint8_t channel, int16_t pitch) {
  const int p = std::clamp<int>(pitch, 0, kHighestPitch);
  const int block = p / 344;
  const int fnumber = p % 344 + 342;
  WriteOpl(uint8_t(0xA0 + channel), uint8_t(fnumber & 0xFF));
  WriteOpl(uint8_t(0xB0 + channel), uint8_t((block << 2) | (fnumber >> 8) | 0x20));
}

void StartNote(const PlayerSong& song, uint8_t channel) {
  PlayerState& state = song.state;
  const uint8_t instrument = state.eventInstrument;
  if (instrument == 0) return;  // a note without an instrument stays unheard
  uint8_t r[11];
  for (uint32_t i = 0; i < 11; ++i) r[i] = song.InstrumentRegister(instrument, i);
  const uint8_t s = OperatorOffsets[channel];
  state.modulatorLevel[channel] = r[1] & 0x3F;
  state.carrierLevel[channel] = r[6] & 0x3F;
  if (state.eventEffect == 3) SetOperatorLevels(state, channel);
  WriteOpl(s, r[0]);
  WriteOpl(uint8_t(s + 0x03), r[5]);
  WriteOpl(uint8_t(s + 0x20), r[1]);
  WriteOpl(uint8_t(s + 0x23), r[6]);
  WriteOpl(uint8_t(s + 0x40), r[2]);
  WriteOpl(uint8_t(s + 0x43), r[7]);
  WriteOpl(uint8_t(s + 0x60), r[3]);
  WriteOpl(uint8_t(s + 0x63), r[8]);
  WriteOpl(uint8_t(s + 0xC0), r[4]);
  WriteOpl(uint8_t(s + 0xC3), r[9]);
  ApplyVolume(song, channel);
  WriteOpl(uint8_t(0xC0 + channel), r[10]);
  // Key off at block 0, then on again: every started note is retriggered at the plain
  // table frequency, whatever slide was running.
  const uint16_t fnumber = FNumberOf(state.eventNote);
  WriteOpl(uint8_t(0xA0 + channel), uint8_t(fnumber & 0xFF));
  WriteOpl(uint8_t(0xB0 + channel), uint8_t(fnumber >> 8));
  WriteOpl(uint8_t(0xB0 + channel), uint8_t((fnumber >> 8) | ((state.eventOctave & 7) << 2) | 0x20));
}

void ApplyVolume(const PlayerSong& song, uint8_t channel) {
  PlayerState& state = song.state;
  const uint8_t instrument = state.channel[channel].instrument;
  if (instrument == 0) return;
  const uint8_t r1 = song.InstrumentRegister(instrument, kR1);
  const uint8_t r6 = song.InstrumentRegister(instrument, kR6);
  const uint8_t r10 = song.InstrumentRegister(instrument, kR10);
  const uint8_t s = OperatorOffsets[channel];
  // Volumes above 63 (effect 4 with a large parameter) count as the loudest.
  const int attenuation = 63 - LevelTable[std::min<uint8_t>(state.channel[channel].volume, 63)];
  const int carrier = std::min(63, attenuation + (state.carrierLevel[channel] & 0x3F));
  WriteOpl(uint8_t(s + 0x23), uint8_t(carrier | (r6 & 0xC0)));
  if ((r10 & 0x01) != 0) {
    // Additive connection: the modulator is heard too, so the volume scales it as well.
    const int modulator = std::min(63, attenuation + (state.modulatorLevel[channel] & 0x3F));
    WriteOpl(uint8_t(s + 0x20), uint8_t(modulator | (r1 & 0xC0)));
  } else {
    WriteOpl(uint8_t(s + 0x20), uint8_t((r1 & 0xC0) | state.modulatorLevel[channel]));
  }
}

void SetOperatorLevels(PlayerState& state, uint8_t channel) {
  const uint8_t tens = state.eventParameter / 10;
  const uint8_t units = state.eventParameter % 10;
  // A digit d gives 63 - 7d: the higher the digit, the louder; 0 keeps the instrument's level.
  if (tens != 0) state.carrierLevel[channel] = uint8_t((7 * tens) ^ 0x3F);
  if (units != 0) state.modulatorLevel[channel] = uint8_t((7 * units) ^ 0x3F);
}
