// The 50 Hz timer: interval timer programming, interrupt 8 and the show clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "music/module.h"
#include "pc/pc.h"

// Ticks of 1/50 s. Every access is one indivisible 32-bit access.
extern std::atomic<int32_t> ShowClock;
// The show's music module; the interrupt reads its data and player state on every tick.
extern Module ShowModule;

void InstallTimer(pc::InterruptHandler handler, double rate);
void RemoveTimer();
// The show's interrupt 8 routine: ShowClock + 1, one PlayerTick, end of interrupt.
void TimerInterrupt();
// The divisor InstallTimer computed last (only its low 16 bits reach the timer).
int32_t TimerDivisorSetting();
