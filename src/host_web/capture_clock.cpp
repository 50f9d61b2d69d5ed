// The whole show on the capture clock, on the show's thread.
#include "host_web/capture_clock.h"

#include "host/capture_host.h"
#include "host_web/digest_lines.h"
#include "music/timer.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "show/program.h"

CaptureClockRun RunOnCaptureClock(const std::vector<QueuedKey>& keys) {
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  DigestLines lines;
  // No tick passes while a frame is drawn on the capture clock: the show clock now is the
  // frame's FrameTime.
  CaptureHost host(
      [&](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
        lines.Frame(index, ShowClock.load(), screen, dac);
      },
      nullptr);
  host.SetTickSink([&](uint64_t tick, const int16_t* samples, size_t count, uint64_t writes) {
    lines.Tick(tick, samples, count, writes);
  });
  for (const QueuedKey& key : keys) host.QueueKey(key.frame, key.key);
  pc::SetHost(&host);
  RunShow();
  CaptureClockRun run;
  run.lines = lines.Text();
  run.frames = host.FramesCaptured();
  run.ticks = host.TicksRaised();
  pc::SetHost(nullptr);
  pc::AttachOpl(nullptr);
  return run;
}
