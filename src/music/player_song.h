// The song as the player's routines see it: the module bytes, read with bounds, and the work area.
#pragma once

#include <cstdint>

#include "music/amd_format.h"
#include "music/player_state.h"

struct PlayerSong {
  const uint8_t* data;
  uint32_t size;  // nothing at or beyond it is read
  PlayerState& state;

  // A byte of the module; 0 outside the data.
  uint8_t Byte(uint32_t offset) const { return offset < size ? data[offset] : 0; }
  bool Holds(uint32_t offset, uint32_t count) const { return offset + count <= size; }
  uint16_t Word(uint32_t offset) const { return uint16_t(Byte(offset) | (Byte(offset + 1) << 8)); }
  // Register byte R0..R10 of instrument 1..26.
  uint8_t InstrumentRegister(uint8_t instrument, uint32_t reg) const {
    return Byte(amd::InstrumentRegisterOffset(instrument, reg));
  }
  uint8_t SongLength() const { return Byte(amd::kSongLength); }
};
