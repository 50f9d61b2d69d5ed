// The pattern player: the work area, row ticks and effect ticks, and the player's own timer.
#include "music/player.h"

#include <cstring>

#include "music/effects.h"
#include "music/module.h"
#include "music/notes.h"
#include "music/opl.h"
#include "music/player_song.h"
#include "pc/pc.h"

uint8_t TimerMode = 0;

namespace {

const uint8_t* ModulePointer = nullptr;
uint8_t* StatePointer = nullptr;
uint32_t ModuleSize = 0;  // bytes of ModulePointer the player may read
pc::InterruptHandler SavedPlayerVector = nullptr;

// A channel whose track is missing, or whose next item would lie past the end of the data,
// is empty for the rest of the pattern: as if it read a skip item of 64 rows (C0h).
constexpr uint8_t kEmptyTrackSkip = 0xC0;

// Whether the item at a track pointer can be read whole; 0 stands for a missing track.
bool ItemReadable(const PlayerSong& song, uint16_t pointer) {
  if (pointer == 0 || !song.Holds(pointer, 1)) return false;
  return amd::IsSkipItem(song.data[pointer]) || song.Holds(pointer, 3);
}

// Points the nine channels at the tracks of the pattern at the current order position.
void LoadPatternTracks(const PlayerSong& song) {
  PlayerState& state = song.state;
  const uint8_t pattern = song.Byte(amd::kOrderList + state.orderPosition);
  for (int c = 0; c < kChannelCount; ++c) {
    const uint32_t at = amd::kPatternTable + amd::kPatternBytes * pattern + 2 * uint32_t(c);
    const uint16_t track = song.Holds(at, 2) ? song.Word(at) : uint16_t(kTrackNumbers);
    state.trackPointer[c] = track < kTrackNumbers ? state.trackIndex[track] : 0;
    state.skipCount[c] = 0;
  }
}

// Moves a freshly loaded channel on by `rows` rows, exactly where normal play would have it.
void FastForward(const PlayerSong& song, int c, uint8_t rows) {
  PlayerState& state = song.state;
  uint16_t pointer = state.trackPointer[c];
  uint8_t remaining = 0;
  for (int i = 0; i < rows; ++i) {
    if (remaining != 0) {
      --remaining;
      continue;
    }
    uint8_t b = kEmptyTrackSkip;
    if (ItemReadable(song, pointer)) {
      b = song.data[pointer];
      pointer = uint16_t(pointer + (amd::IsSkipItem(b) ? 1 : 3));
    }
    remaining = amd::IsSkipItem(b) ? uint8_t((b & 0x7F) - 1) : 0;
  }
  state.trackPointer[c] = pointer;
  state.skipCount[c] = uint8_t(remaining | 0x80);
}

// Reads one channel's item of the current row and plays its event.
void PlayChannelRow(const PlayerSong& song, uint8_t c) {
  PlayerState& state = song.state;
  if ((state.skipCount[c] & 0x7F) != 0) {
    --state.skipCount[c];
    return;
  }
  state.skipCount[c] = 0;
  const uint16_t pointer = state.trackPointer[c];
  if (!ItemReadable(song, pointer)) {
    state.skipCount[c] = kEmptyTrackSkip - 1;
    return;
  }
  const uint8_t b = song.data[pointer];
  if (amd::IsSkipItem(b)) {
    // A run of b AND 7Fh rows, this one included; 80h leaves bit 7 clear and stops the
    // channel until the next pattern.
    state.trackPointer[c] = uint16_t(pointer + 1);
    state.skipCount[c] = uint8_t(b - 1);
    return;
  }
  state.trackPointer[c] = uint16_t(pointer + 3);
  const amd::Event event = amd::DecodeEvent(b, song.data[pointer + 1], song.data[pointer + 2]);
  state.eventParameter = event.parameter;
  state.eventEffect = event.effect;
  state.eventInstrument = event.instrument;
  state.eventOctave = event.octave;
  state.eventNote = event.note;

  ChannelState& ch = state.channel[c];
  if (event.instrument != 0) {
    ch.instrument = event.instrument;
    ch.volume = 63;
  }
  // Effect 8 glides to its note instead of starting it.
  const bool startsNote = event.note != 0 && event.effect != 8;
  if (startsNote) {
    ch.note = event.note;
    ch.octave = event.octave;
    ch.slide = 0;
  } else {
    ApplyVolume(song, c);
  }
  ch.effect = event.effect;
  ch.parameter = event.parameter;
  if (event.parameter != 0) ch.portamentoSpeed = event.parameter;
  if (EffectAction action = RowEffectTable[event.effect]) action(song, c);
  if (startsNote) StartNote(song, c);
}

void RowTick(const PlayerSong& song) {
  PlayerState& state = song.state;
  state.tickCountdown = state.speed;
  if (state.row == 0) LoadPatternTracks(song);
  JumpPending = 0;
  for (uint8_t c = 0; c < kChannelCount; ++c) PlayChannelRow(song, c);
  if (JumpPending == 1) {
    state.orderPosition = JumpOrder;
    state.row = JumpRow;
    if (state.row != 0) {
      if (state.orderPosition < song.SongLength()) {
        LoadPatternTracks(song);
        for (int c = 0; c < kChannelCount; ++c) FastForward(song, c, state.row);
      } else {
        // A break beyond the last position restarts the song below. Nothing is loaded from
        // the position that does not exist, but the channels end the row as a fast-forward
        // would leave them: no tick effects until the song restarts at position 0, row 0.
        for (int c = 0; c < kChannelCount; ++c) state.skipCount[c] |= 0x80;
      }
    }
  } else {
    state.row = uint8_t(state.row + 1);
    if (state.row < kRowsPerPattern) return;
    state.row = 0;
    state.orderPosition = uint8_t(state.orderPosition + 1);
  }
  if (state.orderPosition >= song.SongLength()) {
    state.orderPosition = 0;
    state.row = 0;
  }
}

// The tick actions run only for channels whose current row holds an event.
void EffectTick(const PlayerSong& song) {
  PlayerState& state = song.state;
  for (uint8_t c = 0; c < kChannelCount; ++c) {
    if ((state.skipCount[c] & 0x80) != 0) continue;
    if (EffectAction action = TickEffectTable[state.channel[c].effect & 0x0F]) action(song, c);
  }
}

void HookTimer() {
  pc::DisableInterrupts();
  SavedPlayerVector = pc::GetInterruptVector(8);
  pc::SetInterruptVector(8, PlayerTimerInterrupt);
  // Divisor 5D37h; channel 0 is left in low-then-high byte access, so no command byte.
  pc::OutPort(0x40, 0x37);
  pc::OutPort(0x40, 0x5D);
  pc::EnableInterrupts();
}

void UnhookTimer() {
  pc::DisableInterrupts();
  pc::OutPort(0x40, 0xFF);
  pc::OutPort(0x40, 0xFF);
  pc::SetInterruptVector(8, SavedPlayerVector);
  pc::EnableInterrupts();
}

}  // namespace

void ResetPlayerGlobals() {
  OplPresent = 0;
  DepthBits = 0;
}

void StartPlayer(const uint8_t* moduleData, uint8_t* playerState, uint8_t mode) {
  ModulePointer = moduleData;
  StatePointer = playerState;
  ModuleSize = LoadedModuleSize(moduleData);
  DetectAndResetOpl();
  std::memset(playerState, 0, kPlayerStateBytes);
  PlayerState& state = StateOf(playerState);
  BuildTrackIndex(moduleData, ModuleSize, state);
  state.tickCountdown = 6;
  state.speed = 6;
  TimerMode = mode;
  if (TimerMode != 1) HookTimer();
}

void PlayerTick(const uint8_t* moduleData, uint8_t* playerState) {
  if (OplPresent == 0) return;
  // Only the data the player was started on has a known size; anything else reads as empty.
  const PlayerSong song{moduleData, moduleData == ModulePointer ? ModuleSize : 0, StateOf(playerState)};
  PlayerState& state = song.state;
  const uint8_t countdown = uint8_t(state.tickCountdown - 1);
  if (countdown != 0) {
    state.tickCountdown = countdown;
    EffectTick(song);
  } else {
    RowTick(song);
  }
}

void StopPlayer() {
  if (TimerMode != 1) UnhookTimer();
  DetectAndResetOpl();
}

void PlayerTimerInterrupt() {
  PlayerTick(ModulePointer, StatePointer);
  pc::OutPort(0x20, 0x20);
}
