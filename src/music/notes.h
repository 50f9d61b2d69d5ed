// Notes, pitches and instruments: the OPL2 register values of a channel's musical state.
#pragma once

#include <cstdint>

#include "music/player_song.h"

extern const uint16_t FNumberTable[12];   // F-numbers of C..B
extern const uint8_t OperatorOffsets[9];  // modulator register of each channel in the 20h group
extern const uint8_t LevelTable[64];      // volume 0..63 -> loudness 0..63

constexpr int16_t kHighestPitch = 2713;  // B in octave 7

// One scale of 344 steps an octave: 344 * octave + F-number - 342.
uint16_t NotePitch(uint8_t note, uint8_t octave);
// Sets a channel's frequency from a pitch value and keeps it keyed on.
void WritePitch(uint8_t channel, int16_t pitch);
// Starts the event just decoded on a channel: instrument registers, levels, retrigger.
void StartNote(const PlayerSong& song, uint8_t channel);
// Writes a channel's two level registers from its volume, instrument and base levels.
void ApplyVolume(const PlayerSong& song, uint8_t channel);
// Effect 3: the event parameter's digits set the carrier (tens) and modulator (units) levels.
void SetOperatorLevels(PlayerState& state, uint8_t channel);
