// The flame-letter finale on the offline host: its palettes, its steps per frame, its
// strokes and its ways out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "host/offline_host.h"
#include "music/timer.h"
#include "pc/host.h"
#include "render/glow.h"
#include "render/render_support.h"
#include "show/actors.h"

namespace {

using Palette = std::array<uint8_t, 768>;

// The finale's ramp: black, red, yellow, white in steps of 1, then white.
Palette FinaleRamp() {
  Palette ramp{};
  for (int i = 0; i < 64; ++i) {
    const uint8_t v = uint8_t(i);
    const uint8_t runs[4][3] = {{v, 0, 0}, {63, v, 0}, {63, 63, v}, {63, 63, 63}};
    for (int run = 0; run < 4; ++run) std::copy_n(runs[run], 3, &ramp[size_t(3 * (64 * run + i))]);
  }
  return ramp;
}

Palette Filled(uint8_t value) {
  Palette p;
  p.fill(value);
  return p;
}

// The strokes of F, U, N and ! as (column, row) cells, in seeding order.
std::vector<std::pair<int, int>> StrokeCells() {
  std::vector<std::pair<int, int>> cells;
  const int columns[][3] = {{30, 50, 150}, {110, 50, 150}, {160, 50, 150}, {190, 50, 150}, {230, 50, 150},
                            {280, 50, 120}, {280, 140, 150}};
  const int rows[][3] = {{50, 30, 100}, {90, 30, 60}, {150, 110, 160}};
  auto column = [&](int i) {
    for (int r = columns[i][1]; r <= columns[i][2]; ++r) cells.emplace_back(columns[i][0], r);
  };
  auto row = [&](int i) {
    for (int c = rows[i][1]; c <= rows[i][2]; ++c) cells.emplace_back(c, rows[i][0]);
  };
  column(0);  // F
  row(0);
  row(1);
  column(1);  // U
  column(2);
  row(2);
  column(3);  // N
  column(4);
  for (int r = 50; r <= 150; ++r) cells.emplace_back(190 + (r - 50) * 40 / 100, r);
  column(5);  // !
  column(6);
  return cells;
}

struct Frame {
  int32_t time;
  Palette dac;
  std::vector<uint8_t> screen;
  uint32_t randomState;
};

// Runs the finale from a given clock on; after each frame `ticks(frameIndex)` ticks pass and
// `keys(frameIndex)` may queue a key.
class FinaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    ShowModule.loaded = 0;
    InstallTimer(TimerInterrupt, 50.0);
    GlowScreen = screen_.glow;
    std::fill_n(&screen_.at(199, 0), 320, 255);  // as start-up leaves it
  }
  void TearDown() override {
    pc::SetHost(nullptr);
    RemoveTimer();
    GlowScreen = GlowBuffer{};
  }

  std::vector<Frame> Run(int32_t lastFrameTime, int32_t clock, std::function<int(uint64_t)> ticks,
                         std::function<uint8_t(uint64_t)> keys = nullptr) {
    std::vector<Frame> frames;
    OfflineHost host([&](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
      Frame frame{FrameTime, {}, std::vector<uint8_t>(screen, screen + 64000), pc::RandomState()};
      std::copy_n(dac, 768, frame.dac.begin());
      frames.push_back(std::move(frame));
      for (int i = ticks(index); i > 0; --i) pc::RaiseTimerInterrupt();
      if (keys) {
        if (const uint8_t key = keys(index)) pc::PushKey(key);
      }
    });
    host.SetFrameLimit(2000);
    pc::SetHost(&host);
    LastFrameTime = lastFrameTime;
    ShowClock.store(clock);
    RunFinale();
    pc::SetHost(nullptr);
    return frames;
  }

  const Frame* At(const std::vector<Frame>& frames, int32_t time) {
    for (const Frame& f : frames) {
      if (f.time == time) return &f;
    }
    ADD_FAILURE() << "no frame at " << time;
    return &frames.front();
  }

  TestGlow screen_{320, 200};
};

TEST_F(FinaleTest, PalettesOfARunToTheEnd) {
  const auto frames = Run(2100, 2101, [](uint64_t) { return 1; });
  ASSERT_EQ(frames.size(), 400u);
  EXPECT_EQ(frames.front().time, 2101);
  EXPECT_EQ(frames.back().time, 2500);

  // 2101: f = 98, just short of white.
  const Palette& first = At(frames, 2101)->dac;
  const uint8_t firstEntries[][4] = {{0, 62, 62, 62}, {32, 62, 62, 62}, {64, 63, 62, 62}, {200, 63, 63, 63}};
  for (const auto& e : firstEntries) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(first[size_t(3 * e[0] + k)], e[1 + k]) << "entry " << int(e[0]);
  }
  const Palette ramp = FinaleRamp();
  EXPECT_EQ(At(frames, 2199)->dac, ramp);
  EXPECT_EQ(At(frames, 2250)->dac, ramp) << "the hold keeps the last upload";
  EXPECT_EQ(At(frames, 2300)->dac, ramp);
  const Palette& fading = At(frames, 2400)->dac;
  EXPECT_EQ(fading[3 * 63], 63 * 99 / 199);
  EXPECT_EQ(At(frames, 2499)->dac, Filled(0));
  EXPECT_EQ(At(frames, 2500)->dac, Filled(0));
}

TEST_F(FinaleTest, FlamesRiseAboveTheStrokesOnly) {
  const auto frames = Run(2100, 2101, [](uint64_t) { return 1; });
  for (const Frame& frame : frames) {
    for (size_t i = 151 * 320; i < 64000; ++i) ASSERT_EQ(frame.screen[i], 0) << "time " << frame.time << " pixel " << i;
  }
  // Column 0 and the strip left of the F never burn.
  const Frame& last = frames.back();
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 20; ++c) ASSERT_EQ(last.screen[size_t(r * 320 + c)], 0);
  }
  EXPECT_NE(last.screen[40 * 320 + 60], 0) << "flames above the F's top bar";
}

TEST_F(FinaleTest, HoldPhaseKeepsTheLastFadeInUpload) {
  const std::vector<int> ticks = {100, 250, 0};
  const auto frames = Run(2149, 2150, [&](uint64_t i) { return ticks[std::min<size_t>(i, 2)]; });
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[1].time, 2250);
  EXPECT_EQ(frames[1].dac, frames[0].dac);
  EXPECT_NE(frames[0].dac, FinaleRamp());
  EXPECT_EQ(frames[2].dac, Filled(0));
}

TEST_F(FinaleTest, AFrameAtOrAfter2500IsBlackAndTheLast) {
  for (const int32_t clock : {2500, 2501, 2502, 2503, 2600}) {
    const auto frames = Run(clock - 1, clock, [](uint64_t) { return 1; });
    ASSERT_EQ(frames.size(), 1u) << clock;
    EXPECT_EQ(frames[0].dac, Filled(0)) << clock;
  }
}

TEST_F(FinaleTest, AFrameSpanning2296To2303FiltersTwiceAndSeedsEightTimes) {
  const uint32_t start = pc::RandomState();
  const auto frames = Run(2295, 2303, [](uint64_t) { return 0; }, [](uint64_t) { return pc::kEscKey; });
  ASSERT_EQ(frames.size(), 1u);
  // Eight seedings of 841 cells and nothing else: the filter's fuel row never sparks here.
  pc::SetRandomState(start);
  for (int i = 0; i < 8 * 841; ++i) pc::Random(256);
  EXPECT_EQ(frames[0].randomState, pc::RandomState());
  // Two filter calls lift the heat of the top stroke (row 50) by two rows.
  const auto& screen = frames[0].screen;
  EXPECT_TRUE(std::all_of(screen.begin(), screen.begin() + 48 * 320, [](uint8_t v) { return v == 0; }));
  EXPECT_TRUE(std::any_of(screen.begin() + 48 * 320, screen.begin() + 49 * 320, [](uint8_t v) { return v != 0; }));
}

TEST_F(FinaleTest, TicksOffTheFourthOnlySeedTheStrokesInOrder) {
  const uint32_t start = pc::RandomState();
  const auto frames = Run(2296, 2299, [](uint64_t) { return 0; }, [](uint64_t) { return pc::kEscKey; });
  ASSERT_EQ(frames.size(), 1u);
  // Ticks 2299, 2298, 2297: three seedings, no filter. The last seeding is what shows, and a
  // cell on two strokes keeps the later stroke's value.
  pc::SetRandomState(start);
  for (int i = 0; i < 2 * 841; ++i) pc::Random(256);
  std::vector<uint8_t> expected(64000, 0);
  for (const auto& [c, r] : StrokeCells()) expected[size_t(r * 320 + c)] = uint8_t(pc::Random(256));
  EXPECT_EQ(frames[0].screen, expected);
}

TEST_F(FinaleTest, AFrameWithoutTicksSeedsNothing) {
  std::vector<int> ticks = {0, 1, 0};
  const auto frames = Run(2200, 2201, [&](uint64_t i) { return i < ticks.size() ? ticks[i] : 400; });
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[1].time, 2201);
  EXPECT_EQ(frames[1].randomState, frames[0].randomState);
  EXPECT_EQ(frames[1].screen, frames[0].screen);
  EXPECT_NE(frames[2].randomState, frames[1].randomState);
}

TEST_F(FinaleTest, EscEndsTheFinaleAfterItsFrameOtherKeysDoNot) {
  const auto frames = Run(2100, 2101, [](uint64_t) { return 1; },
                          [](uint64_t i) { return uint8_t(i == 3 ? 'x' : i == 10 ? pc::kEscKey : 0); });
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames.back().time, 2111);
  EXPECT_EQ(LastFrameTime, 2111);
}

// After ESC in the main scene the finale starts early: it fades in from white over its own
// first 100 ticks and then burns on the plain ramp.
TEST_F(FinaleTest, AnEarlyStartFadesInFromWhiteOverItsFirstHundredTicks) {
  const auto frames = Run(499, 500, [](uint64_t) { return 1; }, [](uint64_t i) { return uint8_t(i == 200 ? pc::kEscKey : 0); });
  ASSERT_EQ(frames.size(), 201u);
  EXPECT_EQ(At(frames, 500)->dac, Filled(63));
  const Palette& half = At(frames, 549)->dac;
  EXPECT_EQ(half[0], 0 + 63 * 50 / 99);
  EXPECT_EQ(half[3 * 64], 63);
  EXPECT_EQ(At(frames, 599)->dac, FinaleRamp());
  EXPECT_EQ(At(frames, 700)->dac, FinaleRamp());
}

}  // namespace
