// The pattern player: start, one tick, stop.
#pragma once

#include <cstdint>

// mode 1: the host calls PlayerTick itself; any other value: the player hooks interrupt 8.
void StartPlayer(const uint8_t* moduleData, uint8_t* playerState, uint8_t mode);
void PlayerTick(const uint8_t* moduleData, uint8_t* playerState);
void StopPlayer();

// The mode StartPlayer was given (0 before the first start).
extern uint8_t TimerMode;

// The player's own interrupt 8 routine in internal-timer mode.
void PlayerTimerInterrupt();

// OplPresent and DepthBits back to their values when the program starts. Neither starting
// nor stopping the player resets them; tests and tools that play more than once do.
void ResetPlayerGlobals();
