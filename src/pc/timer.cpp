// Interval timer channel 0, the interrupt controller and interrupt 8: the machine's time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>

#include "opl2/opl2.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

static_assert(3 * kTimerClocksPerSample == opl2::kMasterClocksPerSample,
              "the timer runs at a third of the chip's master clock");

// Channel 0 in the state the BIOS leaves it: mode 3, low byte then high byte.
struct Pit {
  uint32_t divisor = 65536;     // current count length in clocks (0 programmed = 65536)
  uint32_t pending = 0;         // a count written without a command byte, taken at the next reload
  bool hasPending = false;
  uint32_t remaining = 65536;   // clocks until the count runs out
  bool expectHigh = false;      // low/high byte flip-flop
  bool reloadNow = false;       // a command byte was written: the next full count starts at once
  bool restarted = false;       // a count was loaded at once while samples were being made
  uint8_t lowByte = 0;
  uint8_t command = 0x36;
};

// Locks 3 and 4 of the order in machine_state.h: leaves, taken alone or inside the
// interrupt lock.
std::mutex g_pitLock;
Pit g_pit;
std::atomic<uint64_t> g_interrupts{0};
std::atomic<uint64_t> g_endOfInterrupts{0};
std::atomic<uint32_t> g_biosTicks{0};
InterruptHandler g_vectors[256] = {};
std::mutex g_waitLock;
std::condition_variable g_waitSignal;

// The standard interrupt 8 routine: counts the time of day and acknowledges.
void BiosTimerHandler() {
  g_biosTicks.fetch_add(1, std::memory_order_relaxed);
  OutPort(0x20, 0x20);
}

uint32_t CountOf(uint32_t programmed) { return programmed == 0 ? 65536u : programmed; }

}  // namespace

namespace detail {

std::recursive_mutex& InterruptLock() {
  static std::recursive_mutex lock;
  return lock;
}

void PitWrite(uint16_t port, uint8_t value) {
  std::lock_guard<std::mutex> guard(g_pitLock);
  if (port == 0x43) {
    if ((value >> 6) == 0) {  // channel 0 only
      g_pit.command = value;
      g_pit.expectHigh = false;
      g_pit.reloadNow = true;
    }
    return;
  }
  if (port != 0x40) return;
  if (!g_pit.expectHigh) {
    g_pit.lowByte = value;
    g_pit.expectHigh = true;
    return;
  }
  g_pit.expectHigh = false;
  const uint32_t count = CountOf(uint32_t(g_pit.lowByte) | (uint32_t(value) << 8));
  if (g_pit.reloadNow) {
    // After a command byte the new count is loaded at once.
    g_pit.divisor = count;
    g_pit.remaining = count;
    g_pit.reloadNow = false;
    g_pit.restarted = true;
    g_pit.hasPending = false;
  } else {
    // Without one the running count finishes first (square-wave mode).
    g_pit.pending = count;
    g_pit.hasPending = true;
  }
}

uint8_t PitRead(uint16_t) { return 0xFF; }

void PitReset() {
  std::lock_guard<std::mutex> guard(g_pitLock);
  g_pit = Pit{};
  g_interrupts = 0;
  g_biosTicks = 0;
}

void PicEndOfInterrupt() { g_endOfInterrupts.fetch_add(1, std::memory_order_relaxed); }
void PicReset() { g_endOfInterrupts = 0; }

void InterruptsReset() {
  for (auto& v : g_vectors) v = nullptr;
  g_vectors[8] = BiosTimerHandler;
}

}  // namespace detail

InterruptHandler GetInterruptVector(uint8_t number) {
  std::lock_guard<std::recursive_mutex> guard(detail::InterruptLock());
  return g_vectors[number];
}

void SetInterruptVector(uint8_t number, InterruptHandler handler) {
  std::lock_guard<std::recursive_mutex> guard(detail::InterruptLock());
  g_vectors[number] = handler;
}

void DisableInterrupts() { detail::InterruptLock().lock(); }
void EnableInterrupts() { detail::InterruptLock().unlock(); }

void RaiseTimerInterrupt() {
  std::lock_guard<std::recursive_mutex> guard(detail::InterruptLock());
  if (InterruptHandler handler = g_vectors[8]) handler();
  {
    std::lock_guard<std::mutex> wait(g_waitLock);
    g_interrupts.fetch_add(1);
  }
  g_waitSignal.notify_all();
}

bool WaitForTimerInterrupt(uint64_t seen, int timeoutMs) {
  std::unique_lock<std::mutex> wait(g_waitLock);
  return g_waitSignal.wait_for(wait, std::chrono::milliseconds(timeoutMs),
                               [seen] { return g_interrupts.load() > seen; });
}

size_t SamplesUntilTimerInterrupt() {
  std::lock_guard<std::mutex> guard(g_pitLock);
  return (g_pit.remaining + kTimerClocksPerSample - 1) / kTimerClocksPerSample;
}

namespace {

// The timer for `count` sample periods, raising interrupt 8 where its count runs out; the chip
// renders them when `render` is set.
void RunTimerAndChip(int16_t* samples, size_t count, bool render) {
  while (count > 0) {
    size_t chunk;
    {
      std::lock_guard<std::mutex> guard(g_pitLock);
      chunk = (g_pit.remaining + kTimerClocksPerSample - 1) / kTimerClocksPerSample;
      g_pit.restarted = false;
    }
    if (chunk > count) chunk = count;
    if (render) RenderChip(samples, chunk);
    if (samples != nullptr) samples += chunk;
    count -= chunk;
    bool fire = false;
    {
      std::lock_guard<std::mutex> guard(g_pitLock);
      const uint64_t clocks = uint64_t(chunk) * kTimerClocksPerSample;
      if (g_pit.restarted) {
        // Reprogrammed from another thread while this block was made: the new count runs
        // from the end of the block, not from a moment in the past.
        g_pit.restarted = false;
      } else if (clocks >= g_pit.remaining) {
        fire = true;
        const uint32_t over = uint32_t(clocks - g_pit.remaining);
        if (g_pit.hasPending) {
          g_pit.divisor = g_pit.pending;
          g_pit.hasPending = false;
        }
        g_pit.remaining = g_pit.divisor > over ? g_pit.divisor - over : 1;
      } else {
        g_pit.remaining -= uint32_t(clocks);
      }
    }
    if (fire) RaiseTimerInterrupt();
  }
}

}  // namespace

void RunMachine(int16_t* samples, size_t count) { RunTimerAndChip(samples, count, true); }

void RunTimer(size_t count) { RunTimerAndChip(nullptr, count, false); }

uint32_t TimerDivisor() {
  std::lock_guard<std::mutex> guard(g_pitLock);
  return g_pit.hasPending ? g_pit.pending : g_pit.divisor;
}

uint64_t TimerInterruptCount() { return g_interrupts.load(); }
uint32_t BiosTickCount() { return g_biosTicks.load(); }
uint64_t EndOfInterruptCount() { return g_endOfInterrupts.load(); }

}  // namespace pc
