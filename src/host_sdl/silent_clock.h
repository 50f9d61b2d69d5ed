// The pace of the machine without a sound device: how many chip samples are due at a moment of
// the wall clock. Paused time does not count, and neither does a gap in which the process did
// not run at all (stopped, or the computer asleep): the show goes on where it stopped, as it
// does with a sound device, whose stream simply waits.
#pragma once

#include <chrono>
#include <cstdint>

class SilentClock {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest step between two looks at the clock that still counts as time the machine ran
  // (five ticks of the show's 50 Hz timer); the clock thread looks about once a millisecond.
  static constexpr auto kLongestStep = std::chrono::milliseconds(100);

  explicit SilentClock(Clock::time_point start) : last_(start) {}

  // The chip samples due in all from the start, as of `now`.
  uint64_t SamplesDue(Clock::time_point now, bool paused);

 private:
  Clock::time_point last_;
  Clock::duration running_{};  // time the machine has been running
};
