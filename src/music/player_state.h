// The player's 1314-byte work area: the track index, the nine channels and the song position.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "music/module.h"

static_assert(std::endian::native == std::endian::little,
              "the work area keeps its 16-bit fields little-endian, as the player reads them");

constexpr int kChannelCount = 9;
constexpr int kTrackNumbers = 576;
constexpr int kRowsPerPattern = 64;

// One melodic channel, 12 bytes.
struct __attribute__((packed)) ChannelState {
  uint8_t note;              // 1..12 (C..B) of the last note started; 0 before the first
  uint8_t octave;            // 0..7
  uint8_t instrument;        // 1..26; 0 before the first instrument
  uint8_t effect;            // effect number of the channel's last event
  uint8_t parameter;         // parameter of the channel's last event
  uint8_t volume;            // 0..63, 63 = loudest
  uint8_t arpeggioPhase;     // 0, 1 or 2
  int16_t slide;             // pitch offset of slides and tone portamento
  uint16_t portamentoTarget; // pitch value tone portamento moves to
  uint8_t portamentoSpeed;   // last non-zero parameter of any event on this channel
};

struct __attribute__((packed)) PlayerState {
  uint16_t trackIndex[kTrackNumbers];    // offset of each track's first item; 0 if absent
  uint16_t trackPointer[kChannelCount];  // offset of each channel's next unread item
  uint8_t skipCount[kChannelCount];      // bit 7: inside a run without events; bits 0-6: rows to come
  uint8_t orderPosition;
  uint8_t row;
  uint8_t tickCountdown;
  uint8_t speed;
  uint8_t eventNote;                     // the event being decoded
  uint8_t eventOctave;
  uint8_t eventInstrument;
  uint8_t eventEffect;
  uint8_t eventParameter;
  ChannelState channel[kChannelCount];
  uint8_t carrierLevel[kChannelCount];   // base attenuations of the sounding note, 0..63
  uint8_t modulatorLevel[kChannelCount];
};

static_assert(sizeof(ChannelState) == 12);
static_assert(offsetof(ChannelState, volume) == 5);
static_assert(offsetof(ChannelState, slide) == 7);
static_assert(offsetof(ChannelState, portamentoTarget) == 9);
static_assert(offsetof(ChannelState, portamentoSpeed) == 11);
static_assert(sizeof(PlayerState) == kPlayerStateBytes);
static_assert(offsetof(PlayerState, trackPointer) == 0x480);
static_assert(offsetof(PlayerState, skipCount) == 0x492);
static_assert(offsetof(PlayerState, orderPosition) == 0x49B);
static_assert(offsetof(PlayerState, row) == 0x49C);
static_assert(offsetof(PlayerState, tickCountdown) == 0x49D);
static_assert(offsetof(PlayerState, speed) == 0x49E);
static_assert(offsetof(PlayerState, eventNote) == 0x49F);
static_assert(offsetof(PlayerState, eventParameter) == 0x4A3);
static_assert(offsetof(PlayerState, channel) == 0x4A4);
static_assert(offsetof(PlayerState, carrierLevel) == 0x510);
static_assert(offsetof(PlayerState, modulatorLevel) == 0x519);

// The work area handed over as bytes (the show allocates it as a plain block).
inline PlayerState& StateOf(uint8_t* playerState) {
  return *reinterpret_cast<PlayerState*>(playerState);
}
inline const PlayerState& StateOf(const uint8_t* playerState) {
  return *reinterpret_cast<const PlayerState*>(playerState);
}
