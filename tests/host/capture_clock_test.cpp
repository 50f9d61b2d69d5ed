// The capture clock: one tick per shown frame and the chip's sound between ticks, checked on
// the whole show run in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "flameshow-capture/show_folder.h"
#include "host/capture_host.h"
#include "music/timer.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "show/actors.h"
#include "show/program.h"
#include "support/whole_show.h"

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

// A music routine of its own on interrupt 8: each tick a new pitch, keyed on and off, every
// write followed by status reads as the player makes them.
uint32_t g_ticksHandled = 0;
std::vector<uint8_t> g_statuses;
void ChipWrite(uint8_t reg, uint8_t value) {
  pc::OutPort(0x388, reg);
  for (int i = 0; i < 6; ++i) (void)pc::InPort(0x388);
  pc::OutPort(0x389, value);
  for (int i = 0; i < 22; ++i) (void)pc::InPort(0x388);
}
void MusicTick() {
  const uint32_t tick = g_ticksHandled++;
  if (tick == 0) {
    for (const auto& [reg, value] : {std::pair{0x20, 0x01}, {0x23, 0x02}, {0x40, 0x10}, {0x43, 0x00},
                                     {0x60, 0xF4}, {0x63, 0xF3}, {0x80, 0x77}, {0x83, 0x75}, {0xC0, 0x06}}) {
      ChipWrite(uint8_t(reg), uint8_t(value));
    }
  }
  ChipWrite(0xA0, uint8_t(tick * 37));
  ChipWrite(0xB0, uint8_t((tick % 3 == 2 ? 0x00 : 0x20) | 0x10 | (tick & 3)));
  // From tick 150 on, timer 1 runs and its flag is read and reset: the chip itself must answer.
  if (tick == 150) {
    ChipWrite(0x02, 0x00);
    ChipWrite(0x04, 0x01);
  }
  if (tick > 150) {
    g_statuses.push_back(pc::InPort(0x388));
    ChipWrite(0x04, 0x80);
    g_statuses.push_back(pc::InPort(0x388));
  }
  pc::OutPort(0x20, 0x20);
}

struct Heard {
  std::vector<uint8_t> statuses;
  std::vector<int16_t> audio;
  std::vector<std::vector<int16_t>> ticks;
  std::vector<uint64_t> writes;
};

// `frames` frames through the capture clock with MusicTick on the timer; the chip on a thread
// of its own when `thread`. An audio sink that throws at tick `failAt` says so in `failed`.
Heard PlayTicks(bool thread, size_t frames, size_t failAt = SIZE_MAX, std::string* failed = nullptr) {
  pc::ResetMachine();
  g_ticksHandled = 0;
  g_statuses.clear();
  pc::SetInterruptVector(8, MusicTick);
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  Heard heard;
  {
    CaptureHost host(nullptr, [&](const int16_t* samples, size_t count) {
      if (heard.ticks.size() == failAt) throw std::runtime_error("the disk is full");
      heard.audio.insert(heard.audio.end(), samples, samples + count);
    });
    host.SetTickSink([&](uint64_t tick, const int16_t* samples, size_t count, uint64_t writes) {
      EXPECT_EQ(tick, heard.ticks.size());
      heard.ticks.emplace_back(samples, samples + count);
      heard.writes.push_back(writes);
    });
    if (thread) {
      EXPECT_TRUE(host.RenderChipOnThread());
    }
    const std::vector<uint8_t> screen(64000), dac(768);
    try {
      for (size_t i = 0; i < frames; ++i) host.FramePresented(screen.data(), dac.data());
      host.FinishChip();
    } catch (const std::runtime_error& e) {
      if (failed != nullptr) *failed = e.what() + std::string(" after ") + std::to_string(heard.ticks.size());
    }
  }
  EXPECT_FALSE(pc::ChipDeferred());
  heard.statuses = g_statuses;
  pc::AttachOpl(nullptr);
  pc::ResetMachine();
  return heard;
}

TEST(CaptureClock, TheChipOnAThreadOfItsOwnGivesTheSameTicksAndSound) {
  const Heard here = PlayTicks(false, 200);
  const Heard there = PlayTicks(true, 200);
  ASSERT_EQ(here.ticks.size(), 200u);
  EXPECT_EQ(here.writes[0], 9u + 2u);
  EXPECT_EQ(here.writes[1], 2u);
  EXPECT_TRUE(there.ticks == here.ticks);
  EXPECT_TRUE(there.writes == here.writes);
  EXPECT_TRUE(there.audio == here.audio);
  // Timer 1 overflows every 1024 samples, so its flag is up at the first read of each tick.
  ASSERT_EQ(here.statuses.size(), 2u * 49u);
  for (size_t i = 0; i < here.statuses.size(); i += 2) ASSERT_EQ(here.statuses[i], 0xC0) << i;
  EXPECT_TRUE(there.statuses == here.statuses);
  EXPECT_EQ(here.audio.size(), 200u * 65536u / 24u);
  EXPECT_TRUE(std::any_of(here.audio.begin(), here.audio.end(), [](int16_t v) { return v != 0; }));
}

TEST(CaptureClock, WhatASinkThrowsOnTheChipsThreadComesOutOnTheShows) {
  for (size_t frames : {size_t(20), size_t(500)}) {
    std::string failed;
    const Heard heard = PlayTicks(true, frames, 10, &failed);
    // From a later frame (the chip's thread is behind the show), or from FinishChip.
    EXPECT_EQ(failed, "the disk is full after 10") << frames << " frames";
    EXPECT_EQ(heard.ticks.size(), 10u);
  }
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
  testsupport::RunWholeShow(host);
  pc::AttachOpl(nullptr);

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
