// The 50 Hz timer: the divisor InstallTimer programs, the long-run tick count, the vector
// RemoveTimer puts back, and the show clock as another thread advances it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "music/timer.h"
#include "pc/host.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    ShowModule = Module{};  // no music: the interrupt only counts
    ShowClock.store(0);
  }
  void TearDown() override { pc::ResetMachine(); }
};

TEST_F(TimerTest, InstallTimerProgramsTheRoundedDivisorsLow16Bits) {
  struct Case {
    double rate;
    int32_t divisor;      // as computed
    uint32_t programmed;  // what the timer counts (0 counts as 65536)
  };
  const Case cases[] = {
      {50.0, 23864, 23864},          // 23863.6 rounded up: about 49.9992 Hz
      {0.0, 0, 65536},               // the standard 18.2065 Hz
      {1193180.0, 1, 1},
      {18.0, 66288, 66288 - 65536},  // below 18.21 Hz only the low 16 bits arrive
      {10.0, 119318, 119318 - 65536},
      {2386360.0, 1, 1},             // 0.5 rounds away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    InstallTimer(TimerInterrupt, c.rate);
    EXPECT_EQ(TimerDivisorSetting(), c.divisor);
    EXPECT_EQ(pc::TimerDivisor(), c.programmed);
    EXPECT_EQ(pc::GetInterruptVector(8), &TimerInterrupt);
    RemoveTimer();
  }
}

TEST_F(TimerTest, TicksFollowTheProgrammedRateExactlyOverALongRun) {
  // One simulated hour in blocks of awkward sizes: 24 timer clocks pass per sample, and a
  // tick is due whenever another 23864 clocks have passed since the timer was programmed.
  constexpr uint64_t kHourOfSamples = uint64_t(pc::kTimerClock) * 3600 / pc::kTimerClocksPerSample;
  const size_t blocks[] = {1, 7, 994, 995, 4096, 23863, 100000, 3};
  InstallTimer(TimerInterrupt, 50.0);
  const uint64_t interruptsBefore = pc::TimerInterruptCount();
  const uint64_t acknowledgedBefore = pc::EndOfInterruptCount();
  const uint32_t biosBefore = pc::BiosTickCount();
  uint64_t samples = 0;
  int mismatches = 0;
  for (size_t i = 0; samples < kHourOfSamples; ++i) {
    const size_t n = size_t(std::min<uint64_t>(blocks[i % std::size(blocks)], kHourOfSamples - samples));
    pc::RunMachine(nullptr, n);
    samples += n;
    const uint64_t due = samples * pc::kTimerClocksPerSample / 23864;
    if (uint64_t(ShowClock.load()) != due) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
  const uint64_t ticks = samples * pc::kTimerClocksPerSample / 23864;
  EXPECT_EQ(ticks, 179996u);  // 3600 s at 1193180 / 23864 Hz = 179996.98 ticks
  EXPECT_EQ(pc::TimerInterruptCount() - interruptsBefore, ticks);
  EXPECT_EQ(pc::EndOfInterruptCount() - acknowledgedBefore, ticks);
  EXPECT_EQ(pc::BiosTickCount(), biosBefore);  // the standard handler is not chained
  RemoveTimer();
}

std::atomic<int> g_countingHandlerCalls{0};
void CountingHandler() {
  g_countingHandlerCalls.fetch_add(1);
  pc::OutPort(0x20, 0x20);
}

TEST_F(TimerTest, RemoveTimerPutsBackTheSavedHandlerAndTheStandardRate) {
  const pc::InterruptHandler bios = pc::GetInterruptVector(8);
  ASSERT_NE(bios, nullptr);
  InstallTimer(TimerInterrupt, 50.0);
  pc::RaiseTimerInterrupt();
  EXPECT_EQ(ShowClock.load(), 1);
  EXPECT_EQ(pc::BiosTickCount(), 0u);

  RemoveTimer();
  EXPECT_EQ(pc::GetInterruptVector(8), bios);
  EXPECT_EQ(pc::TimerDivisor(), 65536u);
  // The standard handler counts again, at the standard rate, and the show clock stands.
  constexpr size_t kSamples = 65536 / pc::kTimerClocksPerSample * 100;
  pc::RunMachine(nullptr, kSamples);
  EXPECT_EQ(pc::BiosTickCount(), kSamples * pc::kTimerClocksPerSample / 65536);
  EXPECT_EQ(ShowClock.load(), 1);

  // Whatever was installed before comes back, not always the standard handler.
  g_countingHandlerCalls.store(0);
  pc::SetInterruptVector(8, CountingHandler);
  InstallTimer(TimerInterrupt, 50.0);
  pc::RaiseTimerInterrupt();
  RemoveTimer();
  pc::RaiseTimerInterrupt();
  EXPECT_EQ(pc::GetInterruptVector(8), &CountingHandler);
  EXPECT_EQ(g_countingHandlerCalls.load(), 1);
  EXPECT_EQ(ShowClock.load(), 2);
}

TEST_F(TimerTest, ShowClockCrossesZeroWithoutALostOrExtraTickAsTheMainThreadSeesIt) {
  constexpr int32_t kStart = -30000;
  constexpr int32_t kTicks = 60000;
  InstallTimer(TimerInterrupt, 50.0);
  ShowClock.store(kStart);
  std::thread tickSource([] {
    // The audio thread's way: samples rendered, interrupts raised when the count runs out.
    const uint64_t target = pc::TimerInterruptCount() + kTicks;
    while (pc::TimerInterruptCount() < target) pc::RunMachine(nullptr, pc::SamplesUntilTimerInterrupt());
  });
  int32_t previous = kStart;
  uint64_t observedSteps = 0;
  int backwards = 0;
  int outOfRange = 0;
  bool crossedZero = false;
  for (;;) {
    // A reading split between the two halves of the counter would jump by 65536 or more.
    const int32_t now = ShowClock.load();
    if (now < previous) ++backwards;
    if (now > kStart + kTicks) ++outOfRange;
    observedSteps += uint64_t(int64_t(now) - previous);
    if (previous < 0 && now >= 0) crossedZero = true;
    previous = now;
    if (now >= kStart + kTicks) break;
  }
  tickSource.join();
  RemoveTimer();
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(outOfRange, 0);
  EXPECT_EQ(previous, kStart + kTicks);
  EXPECT_EQ(ShowClock.load(), kStart + kTicks);
  EXPECT_EQ(observedSteps, uint64_t(kTicks));
  EXPECT_TRUE(crossedZero);
}

TEST_F(TimerTest, AStoreWithInterruptsDisabledLosesNoTickThatFollows) {
  // How the frame loop sets the clock while the interrupt runs on another thread.
  InstallTimer(TimerInterrupt, 50.0);
  std::atomic<bool> running{true};
  std::thread tickSource([&] {
    while (running.load()) pc::RunMachine(nullptr, pc::SamplesUntilTimerInterrupt());
  });
  for (int round = 0; round < 200; ++round) {
    pc::DisableInterrupts();
    ShowClock.store(-20);
    const uint64_t seen = pc::TimerInterruptCount();
    pc::EnableInterrupts();
    pc::WaitForTimerInterrupt(seen + 3, 1000);
    pc::DisableInterrupts();
    const int32_t clock = ShowClock.load();
    const uint64_t now = pc::TimerInterruptCount();
    pc::EnableInterrupts();
    ASSERT_EQ(int64_t(clock), -20 + int64_t(now - seen)) << "round " << round;
  }
  running.store(false);
  tickSource.join();
  RemoveTimer();
}

}  // namespace
