// Slow frames keep the script's timing: a run whose frames each span several ticks reaches
// every event at the same tick as a run with one tick per frame, apart from what the
// frame's own time decides for all the steps of a frame; and ticks from another thread are
// neither lost nor counted twice.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "show/show_machine.h"

namespace {

bool AllWhite(const uint8_t* dac) {
  for (int i = 0; i < 768; ++i) {
    if (dac[i] != 63) return false;
  }
  return true;
}

bool ParticlesAtTheCentre() {
  for (int i = 0; i < kParticleCount; ++i) {
    if (ParticleArray[i].x != 10240 || ParticleArray[i].y != 6400) return false;
  }
  return true;
}

// The particles start cleared and are set up at the centre.
bool SomeParticleMoved() {
  for (int i = 0; i < kParticleCount; ++i) {
    const Particle& p = ParticleArray[i];
    if ((p.x != 10240 || p.y != 6400) && (p.x != 0 || p.y != 0)) return true;
  }
  return false;
}

// Something the show does from a certain tick on, as a frame shows it.
struct Event {
  const char* name;
  int32_t firstTick;  // the first frame time at which it shows
  std::function<bool(const FrameRecord&, const uint8_t* screen, const uint8_t* dac)> shows;
  int32_t lookFrom = -20;  // frames before this time are not looked at
};

std::vector<Event> ScriptEvents() {
  auto flyer = [](const FrameRecord& f) { return f.actors[24]; };
  auto donut = [](const FrameRecord& f, int d) { return f.actors[20 + d]; };
  return {
      {"flyer sets off", 101, [=](auto& f, auto, auto) { return flyer(f).x < 320 * 64; }},
      {"D4 falls", 181, [=](auto& f, auto, auto) { return donut(f, 3).y > 0; }},
      {"D3 falls", 221, [=](auto& f, auto, auto) { return donut(f, 2).y > 0; }},
      {"D4 rests", 230, [=](auto& f, auto, auto) { return donut(f, 3).x == 285 * 64; }},
      {"D3 rests", 295, [=](auto& f, auto, auto) { return donut(f, 2).x == 251 * 64; }},
      {"D2 falls", 434, [=](auto& f, auto, auto) { return donut(f, 1).y > 0; }},
      {"D1 falls", 471, [=](auto& f, auto, auto) { return donut(f, 0).y > 0; }},
      {"D1 rests", 523, [=](auto& f, auto, auto) { return donut(f, 0).x == -3 * 64; }},
      {"D2 rests", 534, [=](auto& f, auto, auto) { return donut(f, 1).x == 29 * 64; }},
      {"walker sets off", 760, [](auto& f, auto, auto) { return f.actors[25].x < 320 * 64; }},
      {"walker climbs", 866, [](auto& f, auto, auto) { return f.actors[25].y < 125 * 64; }},
      {"flyer back for the second pass", 849, [=](auto& f, auto, auto) { return flyer(f).x >= 0; }, 740},
      {"flyer back for the third pass", 1219, [=](auto& f, auto, auto) { return flyer(f).x >= 0; }, 1170},
      {"flyer back for the crash", 1859, [=](auto& f, auto, auto) { return flyer(f).x >= 0; }, 1550},
      {"donuts panic", 1880,
       [](auto&, const uint8_t* screen, auto) {
         const uint8_t pixel = ScreenPixel(screen, 285 + 3, 43);
         return pixel == MarkerColour(24) || pixel == MarkerColour(25);
       }},
      {"burst set up", 1889, [](auto&, auto, auto) { return ParticlesAtTheCentre(); }},
      {"burst moves", 1990, [](auto&, auto, auto) { return SomeParticleMoved(); }},
      {"all white", 2060, [](auto&, auto, const uint8_t* dac) { return AllWhite(dac); }},
  };
}

struct PlayedRun {
  std::vector<FrameRecord> frames;
  std::map<std::string, int32_t> firstShown;  // event name -> frame time
};

PlayedRun Play(int ticksPerFrame) {
  ShowMachine machine;
  SetupActors();
  const std::vector<Event> events = ScriptEvents();
  PlayedRun run;
  run.frames = machine.Run([ticksPerFrame](const FrameRecord&) { return ticksPerFrame; },
                           [&](const FrameRecord& frame, const uint8_t* screen, const uint8_t* dac) {
                             for (const Event& event : events) {
                               if (frame.frameTime < event.lookFrom || run.firstShown.count(event.name) != 0) continue;
                               if (event.shows(frame, screen, dac)) {
                                 run.firstShown[event.name] = frame.frameTime;
                               }
                             }
                           });
  return run;
}

int32_t FirstFrameTimeFrom(int32_t tick, int ticksPerFrame) {
  int32_t t = -20;
  while (t < tick) t += ticksPerFrame;
  return t;
}

TEST(SlowFrames, ReachEveryEventAtTheSameTickAsOneTickFrames) {
  const PlayedRun reference = Play(1);
  std::map<int32_t, const FrameRecord*> referenceAt;
  for (const FrameRecord& frame : reference.frames) referenceAt[frame.frameTime] = &frame;
  for (const Event& event : ScriptEvents()) {
    ASSERT_EQ(reference.firstShown.count(event.name), 1u) << event.name;
    EXPECT_EQ(reference.firstShown.at(event.name), event.firstTick) << event.name;
  }

  for (int k : {2, 3, 5, 8}) {
    SCOPED_TRACE(testing::Message() << k << " ticks per frame");
    const PlayedRun slow = Play(k);
    for (const Event& event : ScriptEvents()) {
      ASSERT_EQ(slow.firstShown.count(event.name), 1u) << event.name;
      EXPECT_EQ(slow.firstShown.at(event.name), FirstFrameTimeFrom(event.firstTick, k)) << event.name;
    }
    EXPECT_EQ(slow.frames.back().frameTime, FirstFrameTimeFrom(2101, k));

    // Positions: the steps of a frame that spans the start or the end of a window, or an
    // exact-tick restart, all follow the frame's time, so each such frame moves an actor by
    // up to k - 1 steps more or less than one-tick frames would. Per window the difference
    // stays within k - 1 steps; restarts and resting places start it afresh.
    const int32_t edge = k - 1;
    for (const FrameRecord& frame : slow.frames) {
      const auto found = referenceAt.find(frame.frameTime);
      if (found == referenceAt.end()) continue;
      const FrameRecord& ref = *found->second;
      const int32_t t = frame.frameTime;
      for (int i = 0; i < kCloudCount; ++i) {
        ASSERT_EQ(frame.actors[i].x, ref.actors[i].x) << "cloud " << i << " t " << t;
        ASSERT_EQ(frame.actors[i].y, ref.actors[i].y) << "cloud " << i << " t " << t;
      }
      for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(frame.actors[20 + d].x, ref.actors[20 + d].x) << "D" << d + 1 << " t " << t;
        EXPECT_LE(std::abs(frame.actors[20 + d].y - ref.actors[20 + d].y), edge * 32) << "D" << d + 1 << " t " << t;
      }
      // The second pass and the crash begin the tick after their restart: two edges at once.
      EXPECT_LE(std::abs(frame.actors[24].x - ref.actors[24].x), 2 * edge * 128) << "flyer t " << t;
      EXPECT_LE(std::abs(frame.actors[24].y - ref.actors[24].y), 2 * edge * 12) << "flyer t " << t;
      EXPECT_LE(std::abs(frame.actors[25].x - ref.actors[25].x), 2 * edge * 32) << "walker t " << t;
      EXPECT_LE(std::abs(frame.actors[25].y - ref.actors[25].y), 2 * edge * 23) << "walker t " << t;
    }

    // Each restart happens in the frame whose ticks include it, once.
    for (int32_t restart : {849, 1219, 1859}) {
      for (size_t f = 1; f < slow.frames.size(); ++f) {
        const FrameRecord& frame = slow.frames[f];
        if (frame.previousFrameTime >= restart || frame.frameTime < restart) continue;
        EXPECT_LT(slow.frames[f - 1].actors[24].x, 0) << "restart " << restart;
        EXPECT_LE(frame.actors[24].x, 320 * 64) << "restart " << restart;
        EXPECT_GE(frame.actors[24].x, 320 * 64 - edge * 128) << "restart " << restart;
      }
    }
  }
}

TEST(SlowFrames, TicksFromAnotherThreadAreNeitherLostNorCountedTwice) {
  // Where the clouds are after n steps: they move in every step, whatever the time.
  std::vector<std::vector<Actor>> cloudsAfter;
  {
    ShowMachine machine;
    SetupActors();
    for (int n = 0; n < 4000; ++n) {
      cloudsAfter.emplace_back(CloudActors, CloudActors + kCloudCount);
      StepClouds();
    }
  }

  ShowMachine machine;
  SetupActors();
  std::atomic<bool> running{true};
  // The tick source of a real-time host: samples rendered at its own pace, each timer
  // interrupt raised on its own thread, while the frame loop draws as fast as it can.
  std::thread tickSource([&] {
    while (running.load()) {
      pc::RunMachine(nullptr, pc::SamplesUntilTimerInterrupt());
      std::this_thread::sleep_for(std::chrono::microseconds(150));
    }
  });
  const std::vector<FrameRecord> frames = machine.Run(
      [](const FrameRecord&) {
        std::this_thread::sleep_for(std::chrono::microseconds(40));
        return 0;
      },
      nullptr, 1000000);
  running.store(false);
  tickSource.join();

  ASSERT_FALSE(frames.empty());
  EXPECT_GT(frames.back().frameTime, 2100);
  // Ticks between setting the clock to -20 and reading it back count from there.
  const int32_t start = frames.front().previousFrameTime;
  EXPECT_GE(start, -20);
  int32_t previous = start;
  bool crossedZero = false;
  for (const FrameRecord& frame : frames) {
    ASSERT_GE(frame.frameTime, previous);
    if (previous < 0 && frame.frameTime >= 0) crossedZero = true;
    previous = frame.frameTime;
    const size_t steps = size_t(frame.frameTime - start);
    ASSERT_LT(steps, cloudsAfter.size());
    for (int i = 0; i < kCloudCount; ++i) {
      ASSERT_EQ(frame.actors[i].x, cloudsAfter[steps][size_t(i)].x) << "cloud " << i << " t " << frame.frameTime;
    }
  }
  EXPECT_TRUE(crossedZero);
}

}  // namespace
