// The end of the show as one run on the offline host: the burst and white-out of the main
// scene, then the finale, one tick per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "host/offline_host.h"
#include "image/sprite_bank.h"
#include "music/timer.h"
#include "pc/host.h"
#include "render/blend.h"
#include "show/actors.h"
#include "show/program.h"

namespace {

struct Shown {
  int32_t time;
  uint8_t centre;  // screen pixel (160, 100)
  bool allWhite;
  bool allBlack;
  bool bottomDark;  // rows 151..199 all 0
};

// The buffers start-up makes, a plain background of one colour and no other pictures.
class ShowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start-up's steps, with one picture and without the music.
    pc::ResetMachine();
    ShowModule.loaded = 0;
    ResetClockAndScreen();
    CreateShowBuffers();
    ReadMasterPalette();
    background_.assign(64000, kBackground);
    SpriteBank[1] = SpriteSlot{320, 200, background_.data()};
    PrepareShowColours();
    StartShowTimer();
  }
  void TearDown() override {
    pc::SetHost(nullptr);
    RemoveTimer();
    SpriteBank[1] = SpriteSlot{};
    ReleaseShowBuffers();
  }

  std::vector<Shown> RunToTheEnd() {
    std::vector<Shown> shown;
    OfflineHost host([&](const uint8_t* screen, const uint8_t* dac, uint64_t) {
      Shown s{FrameTime, screen[100 * 320 + 160], true, true, true};
      for (int i = 0; i < 768; ++i) {
        s.allWhite = s.allWhite && dac[i] == 63;
        s.allBlack = s.allBlack && dac[i] == 0;
      }
      s.bottomDark = std::all_of(screen + 151 * 320, screen + 64000, [](uint8_t v) { return v == 0; });
      shown.push_back(s);
      pc::RaiseTimerInterrupt();
    });
    host.SetFrameLimit(5000);
    pc::SetHost(&host);
    SetupActors();
    RunTimeline();
    RunFinale();
    pc::SetHost(nullptr);
    return shown;
  }

  static constexpr uint8_t kBackground = 40;
  std::vector<uint8_t> background_;
};

TEST_F(ShowRunTest, BurstWhiteOutAndFinale) {
  ASSERT_EQ(BlendTable[0][kBackground], kBackground) << "the background colour must be its own level-0 blend";
  const std::vector<Shown> shown = RunToTheEnd();
  // The timeline's frames -20..2101, then the finale's 2102..2500.
  ASSERT_EQ(shown.size(), size_t(2122 + 399));
  for (size_t i = 0; i < shown.size(); ++i) ASSERT_EQ(shown[i].time, int32_t(i) - 20);

  auto at = [&](int32_t time) { return shown[size_t(time + 20)]; };
  EXPECT_TRUE(at(-20).allBlack);
  // The burst starts at the centre: nothing there before 1990, the first crosses at 1990.
  EXPECT_EQ(at(1989).centre, kBackground);
  EXPECT_NE(at(1990).centre, kBackground);
  EXPECT_FALSE(at(2059).allWhite);
  for (int32_t time = 2060; time <= 2101; ++time) EXPECT_TRUE(at(time).allWhite) << time;
  // The finale: white at first (f = 97 at 2102 is short of white), black at the end, and
  // nothing burns below the strokes.
  EXPECT_FALSE(at(2102).allWhite);
  for (int32_t time = 2102; time <= 2500; ++time) ASSERT_TRUE(at(time).bottomDark) << time;
  EXPECT_TRUE(at(2499).allBlack);
  EXPECT_TRUE(at(2500).allBlack);
}

}  // namespace
