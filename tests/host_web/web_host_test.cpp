// The web host on a page of the test's own, whose clocks are virtual: the whole show runs as
// it would in a browser, on a fast machine, a slow one, a page that stalls, and without sound.
// Its frames must be the capture clock's and its sound the capture's, sample for sample.
// (Each test runs the whole show; ctest runs each in a process of its own.)
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "flameshow-capture/capture_support.h"
#include "host/show_digests.h"
#include "host_web/page.h"
#include "host_web/web_host.h"
#include "music/timer.h"
#include "pc/host.h"
#include "show/program.h"
#include "support/files.h"
#include "support/whole_show.h"

namespace {

constexpr double kTickSeconds = 23864.0 / 1193180.0;  // the show's timer period

// The page as the web host sees it. Time passes only where a browser's would: while the host
// sleeps, and while a frame is drawn (`drawSeconds`, the machine's speed).
struct FakePage {
  double rate = 48000;      // 0: no sound
  double drawSeconds = 0;
  double stallAt = -1;      // once the clock passes this, the page freezes for `stallSeconds`
  double stallSeconds = 0;

  double clock = 0;
  std::vector<int16_t> sound;
  // The output: it starts with the first samples and plays on in real time.
  bool playing = false;
  double started = 0;       // the clock's time of the first sample
  double played = 0;
  std::vector<double> underruns;  // seconds after the output started
  double lost = 0;                // samples' time the output played silence instead
  struct Frame {
    uint64_t index, ticks;
    double due;
    std::string line;  // the digest line of the screen and DAC as the host had them
    bool rgbaMatchesScreen;
  };
  std::vector<Frame> frames;

  void Pass(double seconds) {
    if (stallAt >= 0 && clock + seconds >= stallAt) {
      seconds += stallSeconds;
      stallAt = -1;
    }
    clock += seconds;
    if (!playing || clock <= started) return;
    played = (clock - started) * rate - lost;
    if (played > double(sound.size())) {
      lost += played - double(sound.size());
      underruns.push_back(clock - started);
      played = double(sound.size());
    }
  }
};
FakePage* g_page = nullptr;

// The page's RGBA for the screen and DAC the machine holds now.
bool RgbaIsTheScreen(const uint8_t* rgba) {
  const uint8_t* screen = pc::VideoMemory();
  const uint8_t* dac = pc::DacEntries();
  for (size_t i = 0; i < pc::kScreenBytes; i += 97) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = dac[3 * screen[i] + c] & 63;
      if (rgba[4 * i + c] != uint8_t((v << 2) | (v >> 4))) return false;
    }
    if (rgba[4 * i + 3] != 255) return false;
  }
  return true;
}

}  // namespace

namespace page {
double SoundRate() { return g_page->rate; }
double ClockSeconds() { return g_page->clock; }
void StartSoundAt(double seconds) {
  g_page->playing = true;
  g_page->started = seconds;
}
void QueueSound(const int16_t* samples, size_t count) {
  g_page->sound.insert(g_page->sound.end(), samples, samples + count);
}
void ShowFrame(const uint8_t* rgba, uint64_t frameIndex, uint64_t ticks, double dueSeconds) {
  // No tick passes while the host hands a frame over: the show clock is the frame's time.
  g_page->frames.push_back({frameIndex, ticks, dueSeconds,
                            digests::FrameLine(frameIndex, ShowClock.load(), pc::VideoMemory(), pc::DacEntries()),
                            RgbaIsTheScreen(rgba)});
  g_page->Pass(g_page->drawSeconds);
}
void VideoMode(int) {}
int NextKey() { return -1; }
void Stop() {}
double NowMs() { return g_page->clock * 1000; }
void Sleep(double ms) { g_page->Pass(ms / 1000); }
}  // namespace page

namespace {

void RunShowOn(FakePage& fake) {
  g_page = &fake;
  pc::ResetMachine();
  pc::SetShowDirectory(FLAMESHOW_DATA_DIR);
  {
    WebHost host;
    testsupport::RunWholeShow(host);
  }
  g_page = nullptr;
}

std::vector<std::string> StoredFrameLines() {
  std::ifstream in(std::string(FLAMESHOW_SOURCE_DIR) + "/tests/golden/show.digests");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("frame ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The capture's sound at 48 kHz, from the tool.
std::vector<int16_t> CapturedSound() {
  capturetest::ScratchFolder folder("web-host");
  const std::string wav = folder / "show.wav";
  const testsupport::ProgramRun run = capturetest::RunTool({"--audio", wav, "--data", FLAMESHOW_DATA_DIR, "--quiet"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<int16_t> samples = testsupport::WavSamples(wav);
  if (samples.empty()) ADD_FAILURE() << "no samples in " << wav;
  return samples;
}

// The sound the page got is the capture's, sample for sample, as long as both go on (the
// capture's ends with the converter's tail, the page's with what was made ahead).
void ExpectCapturedSound(const FakePage& fake) {
  const std::vector<int16_t> captured = CapturedSound();
  ASSERT_GT(captured.size(), 48000u * 50);
  const size_t common = std::min(captured.size(), fake.sound.size());
  EXPECT_GT(common + 48000 / 10, captured.size()) << "the page's sound stops early";
  for (size_t i = 0; i < common; ++i) {
    ASSERT_EQ(fake.sound[i], captured[i]) << "sample " << i << " of " << common;
  }
}

void ExpectCapturedFrames(const FakePage& fake) {
  const std::vector<std::string> stored = StoredFrameLines();
  ASSERT_EQ(fake.frames.size(), stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    ASSERT_EQ(fake.frames[i].ticks, i) << "frame " << i << " is not one tick after the one before";
    ASSERT_EQ(fake.frames[i].line, stored[i]);
    ASSERT_TRUE(fake.frames[i].rgbaMatchesScreen) << "frame " << i;
  }
}

// Every frame from `from` on is due when the sound of its last tick plays: a timer period
// after the tick before.
void ExpectTrueSpeed(const FakePage& fake, size_t from = 1) {
  const FakePage::Frame& first = fake.frames.at(from);
  for (size_t i = from; i < fake.frames.size(); ++i) {
    const FakePage::Frame& frame = fake.frames[i];
    ASSERT_NEAR(frame.due - first.due, double(frame.ticks - first.ticks) * kTickSeconds, 0.001) << "frame " << i;
  }
}

TEST(WebHost, FastMachineShowsTheCapturedFramesAndSound) {
  FakePage fake;
  RunShowOn(fake);
  ExpectCapturedFrames(fake);
  ExpectTrueSpeed(fake);
  EXPECT_TRUE(fake.underruns.empty());
  ExpectCapturedSound(fake);
}

TEST(WebHost, SlowMachineKeepsTheTimeAndTheSound) {
  FakePage fake;
  fake.drawSeconds = 0.03;  // every frame takes one and a half ticks
  RunShowOn(fake);
  ASSERT_GT(fake.frames.size(), 1000u);
  EXPECT_LT(fake.frames.size(), 2000u);
  // The show's time runs with the clock, ticks passing two at a time where needed; only the
  // first frames, before their cost is known, may leave the output dry.
  for (double at : fake.underruns) EXPECT_LT(at, 0.2) << "the output ran dry";
  size_t settled = 0;
  while (fake.frames[settled].due - fake.frames[0].due < 0.2) ++settled;
  ExpectTrueSpeed(fake, settled);
  EXPECT_NEAR(fake.clock - fake.started, fake.frames.back().ticks * kTickSeconds, 0.2);
  ExpectCapturedSound(fake);
}

TEST(WebHost, StalledPageLosesTimeNotSound) {
  FakePage fake;
  fake.stallAt = 10;
  fake.stallSeconds = 0.3;
  RunShowOn(fake);
  // The output ran dry once; the machine went on from there, as after a sound device's
  // underrun: no tick was made up in a hurry, and not a sample went missing.
  ASSERT_EQ(fake.underruns.size(), 1u);
  EXPECT_NEAR(fake.underruns[0], 10.3, 0.05);  // noticed as the page wakes
  ExpectCapturedFrames(fake);
  ExpectCapturedSound(fake);
}

TEST(WebHost, WithoutSoundTheWallClockKeepsTheTime) {
  FakePage fake;
  fake.rate = 0;
  RunShowOn(fake);
  EXPECT_TRUE(fake.sound.empty());
  ExpectCapturedFrames(fake);
  ExpectTrueSpeed(fake);
}

}  // namespace
