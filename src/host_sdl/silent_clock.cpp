// The wall-clock pace of the machine for a host without a sound device.
#include "host_sdl/silent_clock.h"

#include "pc/host.h"

uint64_t SilentClock::SamplesDue(Clock::time_point now, bool paused) {
  const Clock::duration step = now - last_;
  last_ = now;
  if (!paused && step > Clock::duration::zero() && step <= kLongestStep) running_ += step;
  // Samples of 24 timer clocks; in microseconds the product stays within 64 bits for half a
  // year of running.
  const auto microseconds = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(running_).count());
  return microseconds * pc::kTimerClock / (1000000ull * pc::kTimerClocksPerSample);
}
