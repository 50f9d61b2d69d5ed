// The frame loop: one step per elapsed tick, windows seen through the frame's time, the
// end after 2100, and the keyboard read once per frame after the frame is shown.
#include <gtest/gtest.h>

#include <vector>

#include "show/show_machine.h"

namespace {

// Plays the main scene on a ShowMachine and checks which frames appear and what state they hold.
// After a frame is shown, the clock function says how many ticks pass, and an optional callback
// can inspect the screen or queue keys. Run returns a record per frame with its time, the previous
// frame's time and the actors. SetupActors comes before Run, since the scene starts from the
// global actors.
TEST(FrameLoop, StartsAtMinus20AndEndsAfterTheFirstFrameBeyond2100) {
  struct Case {
    const char* name;
    ShowMachine::Clock clock;
    int32_t lastFrameTime;
  };
  // The end needs a time beyond 2100, not equal to it: after a frame at exactly 2100 one more is
  // shown, here at 2107.
  const Case cases[] = {
      {"one tick per frame", ShowMachine::OneTick, 2101},
      {"a frame exactly at 2100, then a long one", JumpClock(2100, 2107), 2107},
      {"a long frame over the end", JumpClock(2098, 2104), 2104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowMachine machine;
    SetupActors();
    const std::vector<FrameRecord> frames = machine.Run(c.clock);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().frameTime, -20);
    EXPECT_EQ(frames.front().previousFrameTime, -20);  // the first frame runs no step
    EXPECT_EQ(frames.back().frameTime, c.lastFrameTime);
    for (size_t i = 0; i + 1 < frames.size(); ++i) EXPECT_LE(frames[i].frameTime, 2100);
    EXPECT_EQ(FrameTime, c.lastFrameTime);
    EXPECT_EQ(LastFrameTime, c.lastFrameTime);
  }
}

TEST(FrameLoop, EveryStepOfAFrameSeesTheWindowsOfTheFrameTime) {
  // The frame (from, to] runs to - from steps; a window that opens inside it is open for all.
  struct Case {
    const char* name;
    int32_t from, to;
    int actor;
    // A pointer to member lets one table check x for some actors and y for others.
    int32_t Actor::*field;
    int32_t expected;
  };
  // Frame (99, 102] runs three steps and all three move the flyer, although tick 100 alone lies
  // outside the window; judged by their own ticks only 101 and 102 would. Likewise the walker
  // moves four times in (757, 761]. By 229 the donut has fallen for ticks 181 to 229, 49 steps of
  // 32.
  const Case cases[] = {
      {"flyer, first pass opens after 100", 99, 102, 24, &Actor::x, (320 - 3) * 64},
      {"flyer, window already open", 101, 104, 24, &Actor::x, (320 - 1 - 3) * 64},
      {"donut D4 falls after 180", 178, 181, 23, &Actor::y, 3 * 32},
      {"donut D4 still falling at 229", 226, 229, 23, &Actor::y, 49 * 32},
      {"walker sets off at 760", 757, 761, 25, &Actor::x, 320 * 64 - 4 * 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowMachine machine;
    SetupActors();
    // ESC at the target time makes the jump frame the last one, so frames.back() is the frame
    // under test.
    const std::vector<FrameRecord> frames = machine.Run(JumpClock(c.from, c.to), EscapeAt(c.to));
    ASSERT_EQ(frames.back().frameTime, c.to);
    EXPECT_EQ(frames.back().previousFrameTime, c.from);
    EXPECT_EQ(frames.back().actors[c.actor].*c.field, c.expected);
  }
}

TEST(FrameLoop, AFrameWithoutATickRunsNoStepAndShowsTheSameAgain) {
  ShowMachine machine;
  SetupActors();
  std::vector<std::vector<uint8_t>> screens;
  // With one tick per frame from -20, time 150 comes at index 170. The clock then returns 0 for
  // indices 170 to 174, so the same time is shown six times before 151.
  const auto frames =
      machine.Run([](const FrameRecord& frame) { return frame.frameTime == 150 && frame.index < 175 ? 0 : 1; },
                  [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t*) {
                    if (frame.frameTime == 150) screens.emplace_back(screen, screen + pc::kScreenBytes);
                    if (frame.frameTime == 151) pc::PushKey(pc::kEscKey);
                  });
  ASSERT_EQ(screens.size(), 6u);  // index 170..175
  for (size_t i = 1; i < screens.size(); ++i) EXPECT_EQ(screens[i], screens[0]);
  std::vector<const FrameRecord*> at150;
  for (const FrameRecord& frame : frames) {
    if (frame.frameTime == 150) at150.push_back(&frame);
  }
  for (const FrameRecord* frame : at150) {
    EXPECT_EQ(std::memcmp(frame->actors, at150.front()->actors, sizeof frame->actors), 0);
  }
  // Ticks 101 to 151 make 51 steps of one pixel; a step run in a repeated frame would push the
  // flyer further left.
  EXPECT_EQ(frames.back().actors[24].x, (320 - 51) * 64);  // 51 steps of the first pass, no more
}

TEST(FrameLoop, KeysAreReadOnePerFrameAndEscEndsTheLoopAfterItsFrameIsShown) {
  struct Case {
    const char* name;
    int32_t typedAt;  // the frame during whose showing the keys arrive
    std::vector<uint8_t> keys;
    int32_t lastShown;
    size_t keysLeftAtNextFrame;  // still queued while the following frame is shown
  };
  // One key is read after each frame. With 'a' and ESC typed at 50, 'a' goes after frame 50 and
  // ESC waits through frame 51, which becomes the last. The same delay at 2100 lets frame 2101
  // appear.
  const Case cases[] = {
      {"ESC", 50, {pc::kEscKey}, 50, 0},
      {"ESC behind another key", 50, {'a', pc::kEscKey}, 51, 1},
      {"two other keys", 50, {'a', 'b'}, 2101, 1},
      {"ESC in the last frame", 2101, {pc::kEscKey}, 2101, 0},
      {"another key in the last frame", 2101, {'a'}, 2101, 0},
      {"ESC in the frame at 2100", 2100, {pc::kEscKey}, 2100, 0},
      {"ESC behind a key at 2100", 2100, {'x', 27}, 2101, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowMachine machine;
    SetupActors();
    std::vector<size_t> queued;  // keys waiting while each frame after the typing is shown
    const auto frames =
        machine.Run(ShowMachine::OneTick, [&](const FrameRecord& frame, const uint8_t*, const uint8_t*) {
          if (frame.frameTime > c.typedAt && frame.frameTime <= c.typedAt + 2) {
            // The queue can only be counted by emptying it, so the keys are put back in the same
            // order for the loop to read.
            std::vector<uint8_t> waiting;
            while (pc::KeyPressed()) waiting.push_back(pc::ReadKey());
            for (uint8_t key : waiting) pc::PushKey(key);
            queued.push_back(waiting.size());
          }
          if (frame.frameTime == c.typedAt) {
            for (uint8_t key : c.keys) pc::PushKey(key);
          }
        });
    EXPECT_EQ(frames.back().frameTime, c.lastShown);
    EXPECT_EQ(LastFrameTime, c.lastShown);
    // What the screen holds is the state the last frame was drawn from.
    EXPECT_EQ(std::memcmp(frames.back().actors, Actors, sizeof Actors), 0);
    EXPECT_FALSE(pc::KeyPressed());
    // When the typing frame was the last one, nothing was recorded and the expected count does not
    // apply.
    if (!queued.empty()) {
      EXPECT_EQ(queued[0], c.keysLeftAtNextFrame);
    }
    if (queued.size() > 1) {
      EXPECT_EQ(queued[1], 0u);
    }
  }
}

TEST(FrameLoop, TheBackgroundStartsEveryFrameWhateverItsSize) {
  // Pixels that tell row and column apart; the rest of the frame is black.
  auto pattern = [](int32_t x, int32_t y) { return uint8_t(1 + (x * 7 + y * 13) % 120); };
  struct Case {
    int32_t width, height;
  };
  // The sizes cover an exact fit, a picture smaller than the screen, one that must be clipped on
  // the right and below, a single row, and an empty one.
  for (const Case& c : {Case{320, 200}, Case{100, 50}, Case{400, 250}, Case{320, 1}, Case{0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    ShowMachine machine;
    SetupActors();
    // x is in 1/64 pixel, so this puts the clouds at pixel 1000, far right of the 320 visible
    // columns.
    for (int i = 0; i < kCloudCount; ++i) CloudActors[i].x = 1000 * 64;  // out of sight
    ShowMachine::SetPicture(1, c.width, c.height);
    SpriteSlot& background = SpriteBank[1];
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) background.pixels[y * c.width + x] = pattern(x, y);
    }
    int mismatches = 0;
    machine.Run(ShowMachine::OneTick, [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t*) {
      for (int32_t y = 0; y < kScreenHeight; ++y) {
        for (int32_t x = 0; x < kScreenWidth; ++x) {
          // The fire is drawn even while dark and would change the background there, so its area
          // is left out.
          if (UnderFire(x, y)) continue;
          const uint8_t expected = x < c.width && y < c.height ? pattern(x, y) : 0;
          if (ScreenPixel(screen, x, y) != expected) ++mismatches;
        }
      }
      // Stopping at -18 gives three frames, enough to show that the background is laid down again
      // and not just once.
      if (frame.frameTime == -18) pc::PushKey(pc::kEscKey);
    });
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
