// Pattern effects: the row and tick actions of effects 0..15 and the sub-effects of effect 9.
#pragma once

#include <cstdint>

#include "music/player_song.h"

using EffectAction = void (*)(const PlayerSong& song, uint8_t channel);

// Indexed by effect number; nullptr = no action.
extern const EffectAction RowEffectTable[16];
extern const EffectAction TickEffectTable[16];
// Effect 9, indexed by the tens digit of the parameter.
extern const EffectAction ExtendedRowTable[10];
extern const EffectAction ExtendedTickTable[10];

// A copy of register BDh: bit 7 amplitude modulation depth, bit 6 vibrato depth. 0 when the
// program starts; neither starting nor stopping the player resets it.
extern uint8_t DepthBits;
// A jump asked for on the current row, taken once all nine channels have been read.
extern uint8_t JumpPending;
extern uint8_t JumpOrder;
extern uint8_t JumpRow;
