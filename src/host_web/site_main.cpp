// The show's program for the web page: the same show on the page's host.
//
// For checks and figures it also runs on the capture clock, where time passes only when a
// frame is shown:
//   --digests [--key FRAME:KEY]...  prints the digest lines of every frame and tick
//   --bench                         makes the same digests, prints only how long that took
// KEY is esc or a character code; it is pressed just before that frame's keyboard test.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/capture_host.h"
#include "host_web/digest_lines.h"
#include "host_web/page.h"
#include "host_web/web_host.h"
#include "music/timer.h"
#include "pc/host.h"
#include "show/program.h"

namespace {

// Where the module's file system holds GFX/ and the song.
constexpr const char* kShowDirectory = "/show";

bool ParseKey(const char* text, uint64_t* frame, uint8_t* key) {
  char* end = nullptr;
  const unsigned long long at = std::strtoull(text, &end, 10);
  if (end == text || *end != ':') return false;
  const std::string name = end + 1;
  if (name == "esc") {
    *key = pc::kEscKey;
  } else {
    char* codeEnd = nullptr;
    const unsigned long code = std::strtoul(name.c_str(), &codeEnd, 10);
    if (name.empty() || *codeEnd != '\0' || code > 255) return false;
    *key = uint8_t(code);
  }
  *frame = at;
  return true;
}

int RunCaptureClock(int argc, char** argv, bool print) {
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
  for (int i = 2; i < argc; i += 2) {
    uint64_t frame = 0;
    uint8_t key = 0;
    if (std::strcmp(argv[i], "--key") != 0 || i + 1 >= argc || !ParseKey(argv[i + 1], &frame, &key)) {
      std::fprintf(stderr, "flameshow: unknown argument '%s' (--key FRAME:KEY)\n", argv[i]);
      return 2;
    }
    host.QueueKey(frame, key);
  }
  pc::SetHost(&host);
  const double start = page::NowMs();
  RunShow();
  const std::string& text = lines.Text();
  const double ms = page::NowMs() - start;
  pc::SetHost(nullptr);
  pc::AttachOpl(nullptr);
  if (print) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    std::printf("capture clock: %llu frames, %llu ticks, %.1f ms\n",
                static_cast<unsigned long long>(host.FramesCaptured()),
                static_cast<unsigned long long>(host.TicksRaised()), ms);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::SetShowDirectory(kShowDirectory);
  if (argc > 1 && std::strcmp(argv[1], "--digests") == 0) return RunCaptureClock(argc, argv, true);
  if (argc > 1 && std::strcmp(argv[1], "--bench") == 0) return RunCaptureClock(argc, argv, false);
  WebHost host;
  pc::SetHost(&host);
  const int code = RunShow();
  pc::Halt(code);
}
