// The 50 Hz timer: interval timer programming, interrupt 8 and the show clock.
#include "music/timer.h"

#include <cmath>

#include "music/player.h"

std::atomic<int32_t> ShowClock{0};
Module ShowModule;

namespace {
pc::InterruptHandler g_savedVector = nullptr;
int32_t g_divisor = 0;
}  // namespace

void InstallTimer(pc::InterruptHandler handler, double rate) {
  pc::DisableInterrupts();
  g_divisor = rate == 0.0 ? 0 : int32_t(std::round(double(pc::kTimerClock) / rate));
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, uint8_t(g_divisor & 0xFF));
  pc::OutPort(0x40, uint8_t((g_divisor >> 8) & 0xFF));
  g_savedVector = pc::GetInterruptVector(8);
  pc::SetInterruptVector(8, handler);
  pc::EnableInterrupts();
}

void RemoveTimer() {
  pc::DisableInterrupts();
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 0x00);
  pc::OutPort(0x40, 0x00);
  pc::SetInterruptVector(8, g_savedVector);
  pc::EnableInterrupts();
}

void TimerInterrupt() {
  ShowClock.fetch_add(1);
  // A module that did not load is never played: the show runs silently.
  if (ShowModule.loaded == 1) PlayerTick(ShowModule.data, ShowModule.playerState);
  pc::OutPort(0x20, 0x20);
}

int32_t TimerDivisorSetting() { return g_divisor; }
