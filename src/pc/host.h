// The virtual PC as hosts, tools and tests see it: what drives the machine from outside
// (time, keys, the sound chip, the show's directory, the window) and what looks into it.
// The show itself uses only pc/pc.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "pc/sound_card.h"  // the sound chip: attached, rendered, its work deferred

namespace pc {

// ---- What a host does for the machine --------------------------------------------------
// All calls come from the main thread.
class Host {
 public:
  virtual ~Host() = default;
  virtual void VideoModeChanged(uint8_t mode) { (void)mode; }
  // A whole frame has been copied to video memory; `dac` holds the 256 entries now.
  virtual void FramePresented(const uint8_t* screen, const uint8_t* dac) {
    (void)screen;
    (void)dac;
  }
  // The program is about to stop: close the window and the audio device.
  virtual void Stop() {}
};
void SetHost(Host* host);
Host* CurrentHost();

// Puts the whole machine back to its power-on state (tests, tools): ports, vectors,
// timer, DAC, video memory, keyboard, random generator. Files stay as they are.
void ResetMachine();

// ---- Display ---------------------------------------------------------------------------
// The 256 DAC entries as they stand (6-bit components, 768 bytes).
const uint8_t* DacEntries();
// One 6-bit DAC component (low 6 bits of `v`) as an 8-bit colour value: v << 2 | v >> 4.
constexpr uint8_t DacToEightBits(uint8_t v) { return uint8_t(((v & 63) << 2) | ((v & 63) >> 4)); }

// ---- Files -----------------------------------------------------------------------------
// The show's directory, where DOS paths are looked up.
void SetShowDirectory(const std::string& path);
const std::string& ShowDirectory();
// Maps a DOS path to a host path as DosOpen does (0 or kPathNotFound / kFileNotFound).
int ResolveDosPath(std::string_view dosPath, std::string* hostPath);

// ---- Console and keyboard --------------------------------------------------------------
// Tests may catch console output; nullptr restores standard output.
void SetConsoleSink(std::function<void(std::string_view)> sink);
// The same for the error output; nullptr restores standard error.
void SetErrorSink(std::function<void(std::string_view)> sink);
// Queues a key's character code (ESC is kEscKey).
void PushKey(uint8_t code);
// The user closed the window; from now on every key read is ESC.
void RequestQuit();
bool QuitRequested();
void ClearKeyboard();

// ---- Program stop and the random generator ---------------------------------------------
// Tests and fuzzers may catch the stop: the handler must not return (throw instead).
using HaltHandler = std::function<void(int exitCode)>;
void SetHaltHandler(HaltHandler handler);
void SetRandomState(uint32_t state);
uint32_t RandomState();

// ---- The machine's time ----------------------------------------------------------------
// One chip sample lasts 24 timer clocks. The timer's input clock and the chip's master clock
// divide the same 14.31818 MHz crystal, by 12 and by 4, so the timer runs at exactly a third
// of the chip's clock and a sample of 72 master clocks is 24 timer clocks long.
constexpr uint32_t kTimerClocksPerSample = 24;
// Runs the machine for `count` chip samples: the timer advances 24 clocks per sample and
// raises interrupt 8 before the next sample whenever its count runs out. `samples` may be
// nullptr (a silent run: the chip still advances).
void RunMachine(int16_t* samples, size_t count);
// Runs the timer alone for `count` sample periods, interrupts included, while the chip stands
// still: for a host whose sound starts at the first tick, as the capture clock's does.
void RunTimer(size_t count);
// Samples until the timer's count next runs out (at least 1).
size_t SamplesUntilTimerInterrupt();
// Raises interrupt 8 now (runs the installed handler under the interrupt lock).
void RaiseTimerInterrupt();
// Channel 0's divisor as programmed (1..65536) and the number of interrupts raised so far.
uint32_t TimerDivisor();
uint64_t TimerInterruptCount();
// Blocks until more than `seen` timer interrupts have been raised, or `timeoutMs` passed.
// Returns true if one arrived.
bool WaitForTimerInterrupt(uint64_t seen, int timeoutMs);
// The standard handler's time-of-day count (it runs while no other handler is installed).
uint32_t BiosTickCount();
// End-of-interrupt writes seen by the interrupt controller.
uint64_t EndOfInterruptCount();

}  // namespace pc
