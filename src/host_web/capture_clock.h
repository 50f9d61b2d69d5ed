// The show on the capture clock as the module runs it for its digests and its timing: on one
// thread, the chip rendering on the show's (a page has no other), the digest lines made as the
// capture tool writes them. Built natively as well, so the same work can be timed there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/capture_host.h"

struct CaptureClockRun {
  std::string lines;  // the digest lines, header first
  uint64_t frames = 0;
  uint64_t ticks = 0;
};

// The whole show once, from the show's data folder as pc::SetShowDirectory names it.
CaptureClockRun RunOnCaptureClock(const std::vector<KeyAtFrame>& keys);
