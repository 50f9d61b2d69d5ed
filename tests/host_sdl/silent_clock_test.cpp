// The machine's pace without a sound device: wall-clock time while it runs, nothing for a
// pause, and nothing for a gap in which the process was stopped or the computer slept, so the
// show resumes where it stopped instead of skipping what it missed.
#include "host_sdl/silent_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

constexpr double kSamplesPerSecond = 1193180.0 / 24;

// Looks at the clock every `every` for `length` of wall time.
struct Stretch {
  Ms length;
  Ms every;
  bool paused = false;
};

struct Case {
  std::string name;
  std::vector<Stretch> stretches;
  double runningSeconds;  // the time that counts
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SilentClockPace : public ::testing::TestWithParam<Case> {};

TEST_P(SilentClockPace, CountsOnlyTheTimeTheMachineRan) {
  const Case& c = GetParam();
  auto now = SilentClock::Clock::time_point{} + 1000h;
  SilentClock clock(now);
  uint64_t due = 0;
  for (const Stretch& s : c.stretches) {
    for (Ms passed{0}; passed < s.length; passed += s.every) {
      now += s.every;
      const uint64_t next = clock.SamplesDue(now, s.paused);
      ASSERT_GE(next, due) << "time never runs back";
      due = next;
    }
  }
  EXPECT_NEAR(double(due), c.runningSeconds * kSamplesPerSecond, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentClockPace,
    ::testing::Values(
        Case{"ThreeSecondsAtOneMillisecond", {{3000ms, 1ms}}, 3.0},
        // A busy computer lets the thread look late now and then: still running time.
        Case{"LateLooksOfFiftyMilliseconds", {{1000ms, 1ms}, {1000ms, 50ms}, {1000ms, 1ms}}, 3.0},
        Case{"APauseDoesNotCount", {{1000ms, 1ms}, {5000ms, 20ms, true}, {1000ms, 1ms}}, 2.0},
        // SIGSTOP for 40 s (or a suspend): one look 40 s after the one before.
        Case{"AStoppedProcessResumesWhereItStopped", {{5000ms, 1ms}, {40000ms, 40000ms}, {2000ms, 1ms}}, 7.0},
        Case{"AGapJustOverFiveTicks", {{1000ms, 1ms}, {101ms, 101ms}, {1000ms, 1ms}}, 2.0}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
