// The capture's progress line: the frame, the share of the whole and the time left.
#include <gtest/gtest.h>

#include "capture_run.h"

namespace {

TEST(CaptureProgress, SaysTheShareDoneAndTheTimeLeft) {
  const struct {
    uint64_t frames, total;
    double seconds;
    const char* text;
  } cases[] = {
      {1724, 2521, 8.6, "frame 1724/2521, 68 %, 4 s left"},   // 797 frames at 200 a second
      {2520, 2521, 1.0, "frame 2520/2521, 99 %, 1 s left"},   // a part of a second counts as one
      {5, 2521, 0.2, "frame 5/2521, 0 %"},                    // too few frames to tell
      {300, 2521, 0.01, "frame 300/2521, 11 %"},              // too little time to tell
      {2521, 2521, 5.0, "frame 2521/2521, 100 %"},            // nothing left
      {3000, 2521, 5.0, "frame 3000/3000, 100 %"},            // longer than the whole show
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.frames, c.total, c.seconds), c.text);
}

}  // namespace
