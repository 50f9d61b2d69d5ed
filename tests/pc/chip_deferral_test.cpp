// The sound chip deferred: the recorded accesses carried out later give the samples and the
// status the chip gives when driven directly, and a status read after a timer start waits
// for the chip to catch up.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "opl2/opl2.h"
#include "pc/host.h"
#include "pc/machine_state.h"

namespace {

// What a run of the script below gave.
struct Played {
  std::vector<int16_t> samples;
  std::vector<uint8_t> statuses;  // the value of every status read
  uint64_t writes = 0;
  int busClock = 0;
};

void Write(uint8_t reg, uint8_t value, Played* run) {
  pc::OutPort(0x388, reg);
  for (int i = 0; i < 6; ++i) run->statuses.push_back(pc::InPort(0x388));
  pc::OutPort(0x389, value);
  for (int i = 0; i < 22; ++i) run->statuses.push_back(pc::InPort(0x388));
}

// A tone whose pitch changes every tick of 994 samples, then timer 1 started and read while
// it runs out. `render` makes a tick's samples.
void Script(const std::function<void(size_t)>& render, Played* out) {
  Played& run = *out;
  for (const auto& [reg, value] : {std::pair{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                   {0x60, 0xF4}, {0x63, 0xF4}, {0x80, 0x77}, {0x83, 0x77}, {0xC0, 0x06}}) {
    Write(uint8_t(reg), uint8_t(value), &run);
  }
  for (int tick = 0; tick < 6; ++tick) {
    Write(0xA0, uint8_t(0x40 + 30 * tick), &run);
    Write(0xB0, tick < 4 ? 0x31 : 0x11, &run);  // key on, then off
    render(994);
  }
  // Timer 1 overflows every 4 * (256 - 0xF0) = 64 samples once started.
  Write(0x02, 0xF0, &run);
  Write(0x04, 0x01, &run);
  render(50);
  run.statuses.push_back(pc::InPort(0x388));
  render(50);
  run.statuses.push_back(pc::InPort(0x388));
  Write(0x04, 0x80, &run);  // reset the flags
  render(10);
  run.writes = pc::ChipWriteCount();
  run.busClock = pc::detail::ChipBusClock();
}

TEST(ChipDeferral, RecordedAccessesGiveTheSamplesAndStatusOfTheChipItself) {
  opl2::Chip direct;
  pc::AttachOpl(&direct);
  const uint64_t writesBefore = pc::ChipWriteCount();
  Played expected;
  Script(
      [&](size_t n) {
        std::vector<int16_t> samples(n);
        pc::RenderChip(samples.data(), n);
        expected.samples.insert(expected.samples.end(), samples.begin(), samples.end());
      },
      &expected);
  pc::AttachOpl(nullptr);
  // The flag came up in the second read after the start and went down with the reset.
  ASSERT_EQ(expected.statuses[expected.statuses.size() - 1 - 28], 0xC0);
  EXPECT_EQ(expected.statuses[expected.statuses.size() - 2 - 28], 0x00);
  EXPECT_EQ(expected.statuses.back(), 0x00);

  opl2::Chip later;
  pc::AttachOpl(&later);
  std::vector<pc::ChipAccess> taken;
  Played* current = nullptr;
  int settled = 0;
  size_t accessesSettled = 0;
  // Carries out what is recorded and adds its samples to the run.
  const auto carryOut = [&] {
    taken.clear();
    pc::TakeChipAccesses(&taken);
    size_t count = 0;
    for (const pc::ChipAccess& a : taken) count += a.kind == pc::ChipAccess::kRender ? a.at : 0;
    std::vector<int16_t> samples(count);
    pc::RunChipAccesses(taken.data(), taken.size(), samples.data());
    current->samples.insert(current->samples.end(), samples.begin(), samples.end());
  };
  pc::DeferChip([&] {
    ++settled;
    carryOut();
    accessesSettled += taken.size();
  });
  EXPECT_TRUE(pc::ChipDeferred());
  Played deferred;
  current = &deferred;
  Script(
      [&](size_t n) {
        pc::RenderChip(nullptr, n);
        EXPECT_EQ(later.SamplesGenerated(), deferred.samples.size()) << "a recorded render made samples";
        carryOut();
      },
      &deferred);
  carryOut();
  pc::DeferChip(nullptr);
  EXPECT_FALSE(pc::ChipDeferred());
  pc::AttachOpl(nullptr);

  EXPECT_EQ(deferred.samples, expected.samples);
  EXPECT_EQ(deferred.statuses, expected.statuses);
  EXPECT_EQ(deferred.writes - expected.writes, expected.writes - writesBefore);
  EXPECT_EQ(deferred.busClock, expected.busClock);
  // Only the reads after the timer's start needed the chip: the 22 after its write, the two,
  // and the 28 of the reset.
  EXPECT_EQ(settled, 22 + 2 + 28);
  EXPECT_GT(accessesSettled, 0u);
}

}  // namespace
