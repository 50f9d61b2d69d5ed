// Run-time services: program stop, memory, the random generator, the host hook and reset.
#include <cstdio>
#include <cstdlib>

#include "pc/machine_state.h"

namespace pc {
namespace {
HaltHandler g_haltHandler;
Host* g_host = nullptr;
uint32_t g_random = 0;
}  // namespace

void SetHaltHandler(HaltHandler handler) { g_haltHandler = std::move(handler); }

void Halt(int exitCode) {
  if (g_haltHandler) {
    g_haltHandler(exitCode);  // a test's handler leaves by throwing
  }
  if (g_host != nullptr) g_host->Stop();
  std::fflush(stdout);
  std::exit(exitCode);
}

void* Allocate(size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) Halt(kOutOfMemory);
  return block;
}

void Release(void* block) { std::free(block); }

// A linear congruential generator with a fixed start, so every run makes the same choices.
uint32_t Random(uint32_t n) {
  g_random = g_random * 134775813u + 1u;
  return uint32_t((uint64_t(g_random) * n) >> 32);
}
void SetRandomState(uint32_t state) { g_random = state; }
uint32_t RandomState() { return g_random; }

void SetHost(Host* host) { g_host = host; }
Host* CurrentHost() { return g_host; }

void ResetMachine() {
  detail::InterruptsReset();
  detail::PitReset();
  detail::PicReset();
  detail::DacReset();
  detail::VideoReset();
  detail::KeyboardReset();
  g_random = 0;
}

// The machine starts in its power-on state.
namespace {
struct PowerOn {
  PowerOn() { detail::InterruptsReset(); }
} g_powerOn;
}  // namespace

}  // namespace pc
