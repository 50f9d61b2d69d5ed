// The capture clock's digest lines: frame k's line, then tick k's, whichever way the frames
// and the ticks arrive, and the same text as the lines made one at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "host/digest_lines.h"
#include "host/show_digests.h"
#include "pc/pc.h"

namespace {

// Frame `index`'s screen and palette, changed where a digest would miss it if a kept frame
// were overwritten: the first and the last byte.
struct Frames {
  std::vector<uint8_t> screen = std::vector<uint8_t>(pc::kScreenBytes);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768);
  void Make(uint64_t index) {
    screen.front() = uint8_t(index * 7 + 1);
    screen[index * 997 % screen.size()] ^= 0x5A;
    screen.back() = uint8_t(index * 13);
    dac[index % dac.size()] = uint8_t(index + 3);
  }
  static int32_t Clock(uint64_t index) { return int32_t(index) * 3 - 2; }
};

struct Ticks {
  std::vector<int16_t> samples = std::vector<int16_t>(1000);
  size_t Make(uint64_t tick) {
    samples[tick % samples.size()] = int16_t(tick * 101 - 5000);
    return tick % 3 == 2 ? 0 : 990 + tick % 7;
  }
};

// The text of `count` frames with their ticks, one line at a time.
std::string Expected(uint64_t count) {
  std::string text = digests::FileHeader();
  Frames frames;
  Ticks ticks;
  for (uint64_t k = 0; k < count; ++k) {
    frames.Make(k);
    text += digests::FrameLine(k, Frames::Clock(k), frames.screen.data(), frames.dac.data()) + "\n";
    const size_t n = ticks.Make(k);
    text += digests::TickLine(k, ticks.samples.data(), n, k * 2) + "\n";
  }
  return text;
}

// Each character of `script` is the next frame (f) or the next tick (t) arriving.
TEST(DigestLines, FrameThenTickWhicheverWayTheyArrive) {
  for (const char* script : {
           "",                                      // the header alone
           "ft", "ftftft", "ftftftftftftftftftft",  // in turn, not a whole group at the end
           "ffffffffftttttttttft",                  // the ticks a group behind
           "fffffffffffffffffftttttttttttttttttt",  // more than two groups behind
           "fftfftfftftttt",                        // runs of both
       }) {
    SCOPED_TRACE(script);
    std::string text;
    DigestLines lines([&](const std::string& more) { text += more; });
    Frames frames;
    Ticks ticks;
    uint64_t f = 0, t = 0;
    for (const char* step = script; *step != '\0'; ++step) {
      if (*step == 'f') {
        frames.Make(f);
        lines.Frame(f, Frames::Clock(f), frames.screen.data(), frames.dac.data());
        ++f;
      } else {
        const size_t n = ticks.Make(t);
        lines.Tick(t, ticks.samples.data(), n, t * 2);
        ++t;
      }
      // What is handed on early is already in its final order.
      EXPECT_EQ(Expected(f).compare(0, text.size(), text), 0);
    }
    lines.Finish();
    EXPECT_EQ(text, Expected(f));
  }
}

TEST(DigestLines, FramesAndTicksFromTwoThreads) {
  constexpr uint64_t kCount = 300;
  std::string text;
  DigestLines lines([&](const std::string& more) { text += more; });
  std::atomic<uint64_t> framesIn{0};
  std::thread chip([&] {
    Ticks ticks;
    for (uint64_t t = 0; t < kCount; ++t) {
      while (framesIn.load() <= t) std::this_thread::yield();
      const size_t n = ticks.Make(t);
      lines.Tick(t, ticks.samples.data(), n, t * 2);
    }
  });
  Frames frames;
  for (uint64_t f = 0; f < kCount; ++f) {
    frames.Make(f);
    lines.Frame(f, Frames::Clock(f), frames.screen.data(), frames.dac.data());
    framesIn.store(f + 1);
  }
  chip.join();
  lines.Finish();
  EXPECT_EQ(text, Expected(kCount));
}

}  // namespace
