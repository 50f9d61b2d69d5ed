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
//   2. ChipLock()       (below) the sound chip, its bus clock and its write count
//   3. g_pitLock        (timer.cpp) interval timer channel 0
//   4. g_waitLock       (timer.cpp) the count of raised interrupts, for waiting on them
//   5. g_keyLock        (console.cpp) the keyboard queue and the quit request
// A thread never waits for the interrupt lock while it holds one of the others, so
// RunMachine lets go of the timer lock before it raises an interrupt. A deferred chip's work
// (RunChipAccesses) takes none of them, and its host is asked to settle without the chip lock.

// Held by the main thread while interrupts are disabled and by the tick source while it
// runs a handler, so "interrupts disabled" really keeps a tick out.
std::recursive_mutex& InterruptLock();
// Serialises every access to the sound chip: port reads and writes and sample rendering.
std::mutex& ChipLock();
opl2::Chip* AttachedChip();
// Master clocks into the coming sample period at which the next port access to the chip
// happens (guarded by the chip lock). Each access takes bus time, so the writes of a tick
// spread over the samples after it as on a real card; rendering samples uses it up.
int& ChipBusClock();
constexpr int kChipClocksPerAccess = 4;  // one ISA I/O cycle, about 1.1 us
// `count` samples of `chip` into `samples`; nullptr `samples`: rendered all the same (the
// chip's time goes on) and dropped. Without a chip: silence, or nothing at all.
void GenerateSamples(opl2::Chip* chip, int16_t* samples, size_t count);

// The record of a deferred chip (DeferChip), guarded by the chip lock.
bool ChipDeferredLocked();
void RecordChipAccess(ChipAccess::Kind kind, uint8_t value, uint32_t at);
// The status a deferred chip shows now without being asked; false when it must be asked.
bool KnownChipStatus(uint8_t* status);
// Has the host carry out everything recorded (called without the chip lock).
void SettleDeferredChip();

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
