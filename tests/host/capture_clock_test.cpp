// The capture clock: one tick per shown frame and the chip's sound between ticks, checked on
// the whole show run in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "flameshow-capture/show_folder.h"
#include "host/capture_host.h"
#include "music/timer.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "show/actors.h"
#include "show/program.h"

namespace {

constexpr uint32_t kShowDivisor = 23864;  // 1193180 / 50, rounded

TEST(CaptureClock, TickIntervalsAddUpToWholeTimerClocks) {
  uint64_t total = 0;
  for (uint64_t tick = 0; tick < 100000; ++tick) {
    const uint64_t n = CaptureHost::SamplesForTick(tick, kShowDivisor);
    ASSERT_TRUE(n == 994 || n == 995) << "tick " << tick;
    total += n;
    ASSERT_EQ(total, (tick + 1) * kShowDivisor / 24) << "tick " << tick;
  }
  // At the standard rate a tick spans 2730 or 2731 samples.
  EXPECT_EQ(CaptureHost::SamplesForTick(0, 65536), 2730u);
  EXPECT_EQ(CaptureHost::SamplesForTick(2, 65536), 2731u);
}

// The real-time host runs the machine sample by sample and the timer fires where its count
// runs out; counted from the first tick, its ticks fall on the same samples as the capture's.
TEST(CaptureClock, TicksFallOnTheSamplesTheRealTimeMachineGivesThem) {
  pc::ResetMachine();
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, uint8_t(kShowDivisor & 0xFF));
  pc::OutPort(0x40, uint8_t(kShowDivisor >> 8));
  std::vector<uint64_t> tickSamples;
  uint64_t sample = 0;
  while (tickSamples.size() < 500) {
    const uint64_t before = pc::TimerInterruptCount();
    pc::RunMachine(nullptr, 1);
    ++sample;
    if (pc::TimerInterruptCount() != before) tickSamples.push_back(sample);
  }
  uint64_t captured = 0;
  for (size_t k = 1; k < tickSamples.size(); ++k) {
    captured += CaptureHost::SamplesForTick(k - 1, kShowDivisor);
    ASSERT_EQ(tickSamples[k] - tickSamples[0], captured) << "tick " << k;
  }
  pc::ResetMachine();
}

struct Presented {
  int32_t frameTime;
  int32_t showClock;
  uint64_t interruptsBefore;
  bool finaleLike;  // rows 151..199 black: the finale's glow image, not a picture
};

// The only test here that runs the show itself: the show keeps its state in globals.
TEST(CaptureClock, WholeShowGetsOneTickPerFrameAndTheSoundInBetween) {
  pc::ResetMachine();
  pc::SetShowDirectory(capturetest::ShowFolder());
  struct Stopped {
    int code;
  };
  pc::SetHaltHandler([](int code) { throw Stopped{code}; });
  opl2::Chip chip;
  pc::AttachOpl(&chip);

  std::vector<Presented> frames;
  std::vector<size_t> soundChunks;
  CaptureHost host(
      [&](const uint8_t* screen, const uint8_t*, uint64_t index) {
        EXPECT_EQ(index, frames.size());
        const bool dark = std::all_of(screen + 151 * 320, screen + 64000, [](uint8_t v) { return v == 0; });
        frames.push_back({FrameTime, ShowClock.load(), pc::TimerInterruptCount(), dark});
      },
      [&](const int16_t*, size_t count) { soundChunks.push_back(count); });
  pc::SetHost(&host);
  try {
    EXPECT_EQ(RunShow(), 0);
  } catch (const Stopped& stop) {
    ADD_FAILURE() << "the show stopped with code " << stop.code;
  }
  pc::SetHost(nullptr);
  pc::AttachOpl(nullptr);
  pc::SetHaltHandler(nullptr);

  // Timeline: -20 .. 2101 one tick apart, nothing ticked before the first frame.
  ASSERT_GE(frames.size(), 2122u);
  for (size_t i = 0; i < 2122; ++i) {
    ASSERT_EQ(frames[i].frameTime, int32_t(i) - 20) << "frame " << i;
    ASSERT_EQ(frames[i].showClock, frames[i].frameTime) << "frame " << i;
    ASSERT_EQ(frames[i].interruptsBefore, i) << "frame " << i;
  }
  // Finale: 2102 .. 2500, its first frame right after the timeline's last.
  ASSERT_EQ(frames.size(), 2122u + 399u);
  for (size_t i = 2122; i < frames.size(); ++i) {
    ASSERT_EQ(frames[i].frameTime, int32_t(i) - 20) << "frame " << i;
    ASSERT_TRUE(frames[i].finaleLike) << "frame " << i;
  }
  EXPECT_EQ(host.FramesCaptured(), frames.size());
  EXPECT_EQ(host.TicksRaised(), frames.size());
  EXPECT_TRUE(host.ShowEnded());

  ASSERT_EQ(soundChunks.size(), frames.size());
  for (size_t k = 0; k < soundChunks.size(); ++k) {
    ASSERT_EQ(soundChunks[k], CaptureHost::SamplesForTick(k, kShowDivisor)) << "tick " << k;
  }
  EXPECT_EQ(host.ChipSamples(), frames.size() * kShowDivisor / 24);
}

}  // namespace
