// The capture clock's digest lines as the module makes them: the same text, in the same
// order, as the lines made one at a time, however frames and ticks follow each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/show_digests.h"
#include "host_web/digest_lines.h"
#include "pc/pc.h"

namespace {

// Each character of `script` is a frame (f) or a tick (t); a '|' reads the text so far.
void ExpectTheLinesOneAtATime(const std::string& script) {
  DigestLines lines;
  std::string expected = digests::FileHeader();
  std::vector<uint8_t> screen(pc::kScreenBytes), dac(768);
  std::vector<int16_t> samples(1000);
  uint64_t frames = 0;
  uint64_t ticks = 0;
  for (char step : script) {
    if (step == 'f') {
      // A different screen and palette every frame, changed where a digest would miss it
      // if a kept frame were overwritten: the first and the last byte.
      screen.front() = uint8_t(frames * 7 + 1);
      screen[frames * 997 % screen.size()] ^= 0x5A;
      screen.back() = uint8_t(frames * 13);
      dac[frames % dac.size()] = uint8_t(frames + 3);
      lines.Frame(frames, int32_t(frames) * 3 - 2, screen.data(), dac.data());
      expected += digests::FrameLine(frames, int32_t(frames) * 3 - 2, screen.data(), dac.data()) + "\n";
      ++frames;
    } else if (step == 't') {
      samples[ticks % samples.size()] = int16_t(ticks * 101 - 5000);
      const size_t count = ticks % 3 == 2 ? 0 : 990 + ticks % 7;
      lines.Tick(ticks, samples.data(), count, ticks * 2);
      expected += digests::TickLine(ticks, samples.data(), count, ticks * 2) + "\n";
      ++ticks;
    } else {
      EXPECT_EQ(lines.Text(), expected) << "read at step of " << script;
    }
  }
  EXPECT_EQ(lines.Text(), expected) << script;
}

TEST(DigestLines, SameTextAsLineByLine) {
  for (const char* script : {
           "",                                    // the header alone
           "f", "ftftft", "ftftftftftftftftftft",  // frames and ticks in turn, not a whole group at the end
           "ffffffffftt", "fffffffffffffffffft",  // frames without ticks, more than a group
           "ttfttttffftfffffff",                  // ticks before the first frame, runs of both
           "ftf|tfff|ff|t|ftft",                  // read in the middle, then on
       }) {
    ExpectTheLinesOneAtATime(script);
  }
}

}  // namespace
