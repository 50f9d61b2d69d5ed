// The flyer: its bob, its three passes, the restarts at their exact ticks, the crash, and
// the pictures the frames show.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "show/show_machine.h"

namespace {

TEST(Flyer, BobOffsetUsesTheShowsDegreeFactor) {
  struct Case {
    int32_t frameTime, bob;
  };
  // At 113 the factor 0.0174 gives 1 where pi/180 would give 2.
  const Case cases[] = {{107, 0}, {113, 1}, {114, 2}, {132, -2}, {0, 0}, {9, 2}, {-20, 1}};
  for (const Case& c : cases) EXPECT_EQ(BobOffset(c.frameTime), c.bob) << c.frameTime;
  for (int32_t t = -20; t <= 2100; ++t) {
    EXPECT_GE(BobOffset(t), -2);
    EXPECT_LE(BobOffset(t), 2);
  }
}

// Where the flyer is after the frame at t, with one tick per frame.
struct Place {
  int32_t x, y;
};
Place ExpectedPlace(int32_t t) {
  if (t <= 100) return {320 * 64, -640};
  if (t < 740) return {(320 - (t - 100)) * 64, -640};
  if (t < 849) return {-319 * 64, -640};
  if (t < 1170) return {(320 - 2 * (t - 849)) * 64, -640};
  if (t < 1219) return {-320 * 64, -640};
  if (t < 1229) return {320 * 64, -640};
  if (t < 1550) return {(320 - 2 * (t - 1229)) * 64, -640};
  if (t < 1859) return {-320 * 64, -640};
  const int32_t crashSteps = std::min(t, 1999) - 1859;
  return {320 * 64 - 96 * crashSteps, -640 + 12 * crashSteps};
}

int32_t ExpectedFirstSlot(int32_t t) {
  if (100 < t && t < 740) return 16;
  if (850 <= t && t < 1170) return 18;
  if (1230 <= t && t < 1550) return 20;
  if (1860 <= t && t < 2000) return 22;
  return 0;
}

TEST(Flyer, ThreePassesAndACrashInOneTickFrames) {
  ShowMachine machine;
  SetupActors();
  int drawnFrames = 0;
  const auto frames =
      machine.Run(ShowMachine::OneTick, [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t*) {
        const int32_t t = frame.frameTime;
        const Actor& flyer = frame.actors[24];
        const Place place = ExpectedPlace(t);
        EXPECT_EQ(flyer.x, place.x) << "t " << t;
        EXPECT_EQ(flyer.y, place.y) << "t " << t;
        // The burst covers the picture from 1990 on.
        const int32_t firstSlot = ExpectedFirstSlot(t);
        if (firstSlot == 0 || t >= 1990) return;
        const int32_t slot = firstSlot + (t / 10) % 2;
        const int32_t x = flyer.x / 64;
        const int32_t bottom = flyer.y / 64 + BobOffset(t) + 15;
        if (x < 0 || x >= kScreenWidth) return;
        // The bottom row of the picture shows where the bob has put it.
        EXPECT_EQ(ScreenPixel(screen, x, bottom), MarkerColour(slot)) << "t " << t;
        EXPECT_NE(ScreenPixel(screen, x, bottom + 1), MarkerColour(slot)) << "t " << t;
        ++drawnFrames;
      });
  EXPECT_EQ(frames.back().frameTime, 2101);
  EXPECT_GT(drawnFrames, 4 * 100);
  // The crash ends near (110, 16).
  EXPECT_EQ(frames.back().actors[24].x / 64, 110);
  EXPECT_EQ(frames.back().actors[24].y / 64, 16);
}

TEST(Flyer, ARestartHappensOnceWhereverItsTickLiesInTheFrame) {
  // The frame (from, to] spans the restart tick. Steps for newer ticks move the old flyer and
  // are overwritten; steps for older ticks move the restarted one.
  struct Case {
    const char* name;
    int32_t from, to;
    Place after;
  };
  const Case cases[] = {
      {"849 the newest tick", 845, 849, {320 * 64, -640}},
      {"849 the oldest tick", 848, 852, {320 * 64, -640}},
      {"849 a middle tick", 847, 851, {318 * 64, -640}},
      {"849 alone", 848, 849, {320 * 64, -640}},
      {"1219 in a frame before the third pass", 1216, 1220, {320 * 64, -640}},
      {"1219 in a frame of the third pass", 1217, 1231, {318 * 64, -640}},
      {"1859 a middle tick of a crash frame", 1857, 1861, {320 * 64 - 96, -640 + 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowMachine machine;
    SetupActors();
    const auto frames = machine.Run(JumpClock(c.from, c.to), EscapeAt(c.to + 3));
    ASSERT_GE(frames.size(), 4u);
    const FrameRecord& jump = frames[frames.size() - 4];
    ASSERT_EQ(jump.frameTime, c.to);
    EXPECT_LT(frames[frames.size() - 5].actors[24].x, 0);  // far left before the frame
    EXPECT_EQ(jump.actors[24].x, c.after.x);
    EXPECT_EQ(jump.actors[24].y, c.after.y);
    // The following one-tick frames only move it on.
    for (size_t f = frames.size() - 3; f < frames.size(); ++f) {
      const Actor& flyer = frames[f].actors[24];
      const int32_t steps = frames[f].frameTime - c.to;
      const Place moved = ExpectedPlace(frames[f].frameTime);
      const Place before = ExpectedPlace(frames[f].frameTime - steps);
      EXPECT_EQ(flyer.x - c.after.x, moved.x - before.x) << "t " << frames[f].frameTime;
      EXPECT_EQ(flyer.y - c.after.y, moved.y - before.y) << "t " << frames[f].frameTime;
    }
  }
}

}  // namespace
