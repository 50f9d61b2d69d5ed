// The show on the capture clock, set up the one way its users share (the capture tool, the web
// module's digests and timing): a chip at the ports, a CaptureHost as the machine's host with
// its sinks, keys and frame limit, and the chip rendering on a thread of its own if asked and
// there are threads. The show itself is run by the caller, between making the clock and
// Finish, so that the caller decides what a program stop means.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/capture_host.h"
#include "opl2/opl2.h"

struct CaptureClockSetup {
  CaptureHost::FrameSink frames;
  CaptureHost::AudioSink audio;  // may be empty
  CaptureHost::TickSink ticks;   // may be empty
  std::vector<KeyAtFrame> keys;
  uint64_t frameLimit = 0;    // 0: the whole show
  bool chipOnThread = false;  // see CaptureHost::RenderChipOnThread
};

class CaptureClock {
 public:
  explicit CaptureClock(CaptureClockSetup setup);
  // The machine is left without host and chip.
  ~CaptureClock();
  CaptureClock(const CaptureClock&) = delete;
  CaptureClock& operator=(const CaptureClock&) = delete;

  const CaptureHost& Host() const { return *host_; }
  // After the show, also after a program stop: the last ticks' sound and lines go to the
  // sinks; rethrows what a sink threw on the chip's thread.
  void Finish();

 private:
  opl2::Chip chip_;
  std::unique_ptr<CaptureHost> host_;
};
