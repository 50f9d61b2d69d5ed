// Internal state shared by the virtual PC's devices (not part of the show's interface).
#pragma once

#include <cstdint>
#include <mutex>

#include "pc/host.h"

namespace pc::detail {

// The machine's five locks and their order. The interrupt lock comes first: it is held
// while a handler runs, and the handler's port accesses take the chip lock or the timer
// lock inside it, and raising the interrupt takes the wait lock inside it. The other four
// are leaves: whoever holds one of them takes no other lock.
//   1. InterruptLock()  (below; recursive, as code with interrupts disabled still sets vectors)
//   2. ChipLock()       (below) the sound chip, its bus clock, its write count and its deferral
//   3. g_pitLock        (timer.cpp) interval timer channel 0
//   4. g_waitLock       (timer.cpp) the count of raised interrupts, for waiting on them
//   5. g_keyLock        (console.cpp) the keyboard queue and the quit request
// A thread never waits for the interrupt lock while it holds one of the others, so
// RunMachine lets go of the timer lock before it raises an interrupt. A deferred chip's work
// (RunChipAccesses) takes none of them, and its host is asked to settle without the chip lock.

// Held by the main thread while interrupts are disabled and by the tick source while it
// runs a handler, so "interrupts disabled" really keeps a tick out.
std::recursive_mutex& InterruptLock();
// The sound card (sound_card.cpp). The chip lock serialises every access to the chip: port
// reads and writes and sample rendering.
std::mutex& ChipLock();
// Master clocks into the coming sample period at which the next port access to the chip
// happens (guarded by the chip lock). Each access takes bus time, so the writes of a tick
// spread over the samples after it as on a real card; rendering samples uses it up.
int& ChipBusClock();
constexpr int kChipClocksPerAccess = 4;  // one ISA I/O cycle, about 1.1 us
// An access to port 388h (the register) or 389h (the data); a read of 388h (the status).
void SoundCardWrite(uint16_t port, uint8_t value);
uint8_t SoundCardStatus();

// Interval timer, channel 0.
void PitWrite(uint16_t port, uint8_t value);
uint8_t PitRead(uint16_t port);
void PitReset();

// VGA DAC.
void DacWrite(uint16_t port, uint8_t value);
uint8_t DacRead(uint16_t port);
void DacReset();
void DacLoadDefaultPalette();

// Interrupt controller.
void PicEndOfInterrupt();
void PicReset();
void InterruptsReset();

void VideoReset();
void KeyboardReset();

}  // namespace pc::detail
