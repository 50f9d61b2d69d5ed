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
#include <vector>

#include "host_web/capture_clock.h"
#include "host_web/page.h"
#include "host_web/web_host.h"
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
  std::vector<KeyAtFrame> keys;
  for (int i = 2; i < argc; i += 2) {
    KeyAtFrame key{};
    if (std::strcmp(argv[i], "--key") != 0 || i + 1 >= argc || !ParseKey(argv[i + 1], &key.frame, &key.key)) {
      std::fprintf(stderr, "flameshow: unknown argument '%s' (--key FRAME:KEY)\n", argv[i]);
      return 2;
    }
    keys.push_back(key);
  }
  const double start = page::NowMs();
  const CaptureClockRun run = RunOnCaptureClock(keys);
  const double ms = page::NowMs() - start;
  if (print) {
    std::fwrite(run.lines.data(), 1, run.lines.size(), stdout);
  } else {
    std::printf("capture clock: %llu frames, %llu ticks, %.1f ms\n", static_cast<unsigned long long>(run.frames),
                static_cast<unsigned long long>(run.ticks), ms);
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
