// The whole show on the capture clock, on the show's thread.
#include "host_web/capture_clock.h"

#include "host/capture_clock.h"
#include "host/digest_lines.h"
#include "music/timer.h"
#include "show/program.h"

CaptureClockRun RunOnCaptureClock(const std::vector<KeyAtFrame>& keys) {
  CaptureClockRun run;
  DigestLines lines([&run](const std::string& text) { run.lines += text; });
  CaptureClockSetup setup;
  // No tick passes while a frame is drawn on the capture clock: the show clock now is the
  // frame's FrameTime.
  setup.frames = [&lines](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
    lines.Frame(index, ShowClock.load(), screen, dac);
  };
  setup.ticks = [&lines](uint64_t tick, const int16_t* samples, size_t count, uint64_t writes) {
    lines.Tick(tick, samples, count, writes);
  };
  setup.keys = keys;
  CaptureClock clock(std::move(setup));
  RunShow();
  clock.Finish();
  lines.Finish();
  run.frames = clock.Host().FramesCaptured();
  run.ticks = clock.Host().TicksRaised();
  return run;
}
