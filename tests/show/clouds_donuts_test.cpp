// Actor placement, the clouds' draws, drift and wrap, and the donuts' falls, rests, cycle
// and panic as the frames show them.
#include <gtest/gtest.h>

#include <vector>

#include "show/show_machine.h"

namespace {

// Velocities are given in pixels and stored in sixty-fourths: -0.1 scales to -6.4 and stores -6,
// -0.9 scales to -57.6 and stores -58. The 1/128 cases land exactly on half a unit, where
// truncation or rounding to even would give 0 instead of 1 or -1.
TEST(Actors, InitActorScalesToSixtyFourthsAndRoundsHalvesAwayFromZero) {
  struct Case {
    double velocity;
    int32_t stored;
  };
  const Case cases[] = {
      {-0.5, -32}, {-0.1, -6}, {-0.9, -58}, {0.5, 32}, {-1.0 / 128, -1}, {1.0 / 128, 1}, {0.0, 0}, {-2.25, -144},
  };
  for (const Case& c : cases) {
    Actor actor{};
    InitActor(actor, 7, -3, 125, c.velocity, -c.velocity);
    EXPECT_EQ(actor.vx, c.stored) << c.velocity;
    EXPECT_EQ(actor.vy, -c.stored) << c.velocity;
    EXPECT_EQ(actor.x, -192);
    EXPECT_EQ(actor.y, 8000);
    EXPECT_EQ(actor.slot, 7);
  }
}

// The show's generator, written out once more: s = s * 134775813 + 1, (s * n) >> 32.
struct Draws {
  uint32_t state;
  // The state advances modulo 2^32 whatever n is, so only the number of draws moves the sequence
  // on. Widening to 64 bits before multiplying keeps the high half, which gives a result in
  // 0..n-1; from state 0 the first draw is 0 and Next(380) after it gives 11.
  uint32_t Next(uint32_t n) {
    state = state * 134775813u + 1u;
    return uint32_t((uint64_t(state) * n) >> 32);
  }
};

TEST(Clouds, SetUpDrawsFourNumbersPerCloudAndDrawsAgainForAStillOne) {
  // Entry k is -k/10 pixel per tick in rounded sixty-fourths, so k = 2 gives -12.8, stored as -13.
  // Entry 0 is never compared, because a draw of 0 is repeated.
  const int32_t kSpeeds[10] = {0, -6, -13, -19, -26, -32, -38, -45, -51, -58};
  // From the start state, and from a state whose first cloud would stand still.
  uint32_t stillStart = 1;
  // Each candidate state replays one cloud's four draws in the order SetupActors makes them, until
  // the speed draw comes out as 0.
  for (;; ++stillStart) {
    Draws probe{stillStart};
    probe.Next(2);
    probe.Next(380);
    probe.Next(30);
    if (probe.Next(10) == 0) break;
  }
  for (uint32_t start : {0u, stillStart}) {
    SCOPED_TRACE(testing::Message() << "random state " << start);
    ShowMachine machine;
    pc::SetRandomState(start);
    SetupActors();
    Draws draws{start};
    int redraws = 0;
    for (int i = 0; i < kCloudCount; ++i) {
      uint32_t a, b, c, k;
      // A speed of 0 throws away all four numbers, not just the last, so slot and position come
      // from the repeated round too.
      for (;;) {
        a = draws.Next(2);
        b = draws.Next(380);
        c = draws.Next(30);
        k = draws.Next(10);
        if (k != 0) break;
        ++redraws;
      }
      const Actor& cloud = CloudActors[i];
      EXPECT_EQ(cloud.slot, int32_t(14 + a)) << "cloud " << i;
      EXPECT_EQ(cloud.x, (int32_t(b) - 20) * 64) << "cloud " << i;
      EXPECT_EQ(cloud.y, int32_t(c) * 64) << "cloud " << i;
      EXPECT_EQ(cloud.vx, kSpeeds[k]) << "cloud " << i;
      EXPECT_EQ(cloud.vy, 0) << "cloud " << i;
    }
    // Proves that this start state really went through the redraw path; otherwise the second pass
    // could succeed without testing it.
    if (start == stillStart) {
      EXPECT_GE(redraws, 1);
    }
    // Nothing but the clouds draws a number while the actors are placed.
    EXPECT_EQ(pc::RandomState(), draws.state);
    const int32_t donutX[4] = {-5, 27, 233, 267};
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(DonutActors[d].x, donutX[d] * 64);
      EXPECT_EQ(DonutActors[d].y, 0);
    }
    EXPECT_EQ(FlyerActor.x, 320 * 64);
    EXPECT_EQ(FlyerActor.y, -10 * 64);
  }
}

TEST(Clouds, ACloudReturnsAtTheRightEdgeInTheStepItIsWhollyPastTheLeft) {
  // Slot 14 is 40 pixels wide, slot 15 is 24.
  struct Case {
    int32_t slot, x, vx, xAfter;
  };
  const Case cases[] = {
      {14, -2620, -6, 20480},  // -2626: pixel -41, its right end at -1
      {14, -2618, -6, 20480},  // -2624: exactly pixel -41
      {14, -2617, -6, -2623},  // -2623 still counts as pixel -40 (truncated toward zero)
      {15, -1594, -6, 20480},  // pixel -25 with a 24-pixel picture
      {15, -1593, -6, -1599},
      {14, 359 * 64, -58, 359 * 64 - 58},  // far beyond the right edge it simply drifts in
      {15, 20480, -6, 20474},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " x " << c.x);
    ShowMachine machine;
    SetupActors();
    // Has to follow SetupActors, which would overwrite the cloud placed here.
    CloudActors[3] = Actor{c.x, 7 * 64, c.vx, 0, c.slot};
    // The first frame shows the start positions and the second shows them after one tick, so
    // frames[1] holds the result of exactly one step.
    const auto frames = machine.Run(ShowMachine::OneTick, EscapeAt(-19));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].actors[3].x, c.xAfter);
    EXPECT_EQ(frames[1].actors[3].y, 7 * 64);
  }
}

TEST(Clouds, DrawnWithTheirOwnPictureAtTheTruncatedPixelPosition) {
  ShowMachine machine;
  SetupActors();
  // Pixel 1000 is far beyond the 320-pixel screen, which keeps the remaining clouds out of the
  // pixels checked below.
  for (int i = 0; i < kCloudCount; ++i) CloudActors[i] = Actor{1000 * 64, 0, -1, 0, 14};
  CloudActors[0] = Actor{-63, 20 * 64, -64, 0, 15};  // pixel 0 on the first frame, -1 on the second
  // The y of 255 sixty-fourths is just short of pixel 4 and must still draw at row 3; rounding
  // would move the picture down a row.
  CloudActors[1] = Actor{100 * 64, 3 * 64 + 63, -64, 0, 14};
  std::vector<std::vector<uint8_t>> screens;
  machine.Run(ShowMachine::OneTick, [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t*) {
    screens.emplace_back(screen, screen + pc::kScreenBytes);
    if (frame.frameTime == -19) pc::PushKey(pc::kEscKey);
  });
  ASSERT_EQ(screens.size(), 2u);
  const uint8_t* first = screens[0].data();
  const uint8_t* second = screens[1].data();
  // The marker is the picture's first pixel. Slot 15 covers columns 0..23 on the first frame and
  // -1..22 on the second, which is why column 23 falls back to background.
  EXPECT_EQ(ScreenPixel(first, 0, 20), MarkerColour(15));
  EXPECT_EQ(ScreenPixel(second, 0, 20), BodyColour(15));  // its first column is now off screen
  EXPECT_EQ(ScreenPixel(first, 23, 25), BodyColour(15));
  EXPECT_EQ(ScreenPixel(first, 24, 25), kBackground);
  EXPECT_EQ(ScreenPixel(second, 23, 25), kBackground);  // nothing of the earlier frame stays
  EXPECT_EQ(ScreenPixel(first, 100, 3), MarkerColour(14));
  EXPECT_EQ(ScreenPixel(first, 100, 2), kBackground);
  EXPECT_EQ(ScreenPixel(first, 139, 12), BodyColour(14));
  EXPECT_EQ(ScreenPixel(first, 140, 12), kBackground);
  EXPECT_EQ(ScreenPixel(first, 139, 13), kBackground);
  EXPECT_EQ(ScreenPixel(second, 99, 3), MarkerColour(14));
}

// Where and how each donut shows: the slot it is drawn with (0 = not drawn) and its mirror.
struct DonutLook {
  int32_t slot;
  int32_t mirror;
};

// The tests run from the latest phase to the earliest, so the panic overrides the resting cycle.
// Both ends of a fall are exclusive of slot 13: the first donut is hidden at 470, falls from 471
// to 522 and cycles from 523. For the second donut at 534 the index is (53 + 1) % 4 = 2, slot 12.
DonutLook ExpectedLook(int donut, int32_t t) {
  struct Script {
    int32_t fallAfter, fallBefore, phaseShift, mirror;
  };
  constexpr Script kScripts[4] = {{470, 523, 0, 1}, {433, 534, 1, 1}, {220, 295, 1, 0}, {180, 230, 0, 0}};
  const Script& s = kScripts[donut];
  const int32_t cycle[4] = {10, 11, 12, 11};
  if (t >= 1880) return {24 + (t / 10) % 2, 1};
  if (t >= s.fallBefore) return {cycle[(t / 10 + s.phaseShift) % 4], s.mirror};
  if (t > s.fallAfter) return {13, s.mirror};
  return {0, 0};
}

// The donuts as every frame shows them, up to the burst (which then covers the screen).
void CheckDonutFrames(const std::vector<FrameRecord>& frames, const std::vector<std::vector<uint8_t>>& screens) {
  int checked = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    const int32_t t = frames[f].frameTime;
    const uint8_t* screen = screens[f].data();
    for (int d = 0; d < 4; ++d) {
      const Actor& donut = frames[f].actors[20 + d];
      const DonutLook look = ExpectedLook(d, t);
      const int32_t x = donut.x / 64;
      const int32_t y = donut.y / 64;
      if (look.slot == 0) {
        // A donut not yet drawn is looked for at its future resting place. The offset of 5 keeps
        // the probe on screen for the first donut, whose resting x is -3.
        const int32_t restX[4] = {-3, 29, 251, 285}, restY[4] = {43, 67, 58, 43};
        EXPECT_EQ(ScreenPixel(screen, restX[d] + 5, restY[d]), kBackground) << "t " << t << " D" << d + 1;
        continue;
      }
      const int32_t width = TestPictureSize(look.slot).width;
      // Mirroring moves the marker from the left column to the right one, so at x = -3 it can
      // still be seen.
      const int32_t markerX = look.mirror == 0 ? x : x + width - 1;
      ASSERT_GE(markerX, 0);
      EXPECT_EQ(ScreenPixel(screen, markerX, y), MarkerColour(look.slot)) << "t " << t << " D" << d + 1;
      if (look.slot >= 24) {
        // The smaller panic picture shows no resting donut behind it.
        EXPECT_EQ(ScreenPixel(screen, x + 5, y + 3), kBackground) << "t " << t << " D" << d + 1;
      }
      ++checked;
    }
  }
  // Guards against a run in which no donut was ever drawn and every marker check was skipped.
  EXPECT_GT(checked, 0);
}

TEST(Donuts, FallRestWithTheirCycleAndPanicTogether) {
  // Looks depend on the frame time, not on how many frames were shown. Steps of seven jump over
  // boundaries such as 523 and 1880, so a phase change tied to an exact tick would be missed.
  for (int ticksPerFrame : {1, 7}) {
    SCOPED_TRACE(testing::Message() << ticksPerFrame << " ticks per frame");
    ShowMachine machine;
    SetupActors();
    std::vector<std::vector<uint8_t>> screens;
    const auto frames = machine.Run([ticksPerFrame](const FrameRecord&) { return ticksPerFrame; },
                                    [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t*) {
                                      screens.emplace_back(screen, screen + pc::kScreenBytes);
                                      // Compares with >= because the seven-tick run never shows
                                      // time 1980 itself.
                                      if (frame.frameTime >= 1980) pc::PushKey(pc::kEscKey);
                                    });
    CheckDonutFrames(frames, screens);
  }
}

TEST(Donuts, FallHalfAPixelPerTickThenJumpToTheirRestingPlaces) {
  ShowMachine machine;
  SetupActors();
  // By 600 even the last donut to land, at 534, has been at rest for a while.
  const auto frames = machine.Run(ShowMachine::OneTick, EscapeAt(600));
  struct Script {
    int32_t fallAfter, fallBefore, startX, restX, restY;
  };
  const Script scripts[4] = {
      {470, 523, -5, -3, 43}, {433, 534, 27, 29, 67}, {220, 295, 233, 251, 58}, {180, 230, 267, 285, 43}};
  for (const FrameRecord& frame : frames) {
    const int32_t t = frame.frameTime;
    for (int d = 0; d < 4; ++d) {
      const Script& s = scripts[d];
      const Actor& donut = frame.actors[20 + d];
      if (t >= s.fallBefore) {
        EXPECT_EQ(donut.x, s.restX * 64) << "t " << t << " D" << d + 1;
        EXPECT_EQ(donut.y, s.restY * 64) << "t " << t << " D" << d + 1;
      } else {
        EXPECT_EQ(donut.x, s.startX * 64) << "t " << t << " D" << d + 1;
        // 32 sixty-fourths per tick is half a pixel. The fourth donut has fallen 49 * 32 = 1568,
        // or 24.5 pixels, at tick 229, and at 230 jumps to y 43 while x goes from 267 to 285.
        EXPECT_EQ(donut.y, t > s.fallAfter ? (t - s.fallAfter) * 32 : 0) << "t " << t << " D" << d + 1;
      }
    }
  }
}

}  // namespace
