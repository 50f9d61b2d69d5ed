// The web module's capture clock (src/host_web/capture_clock.h) compiled natively: the whole
// show on one thread, the chip rendering on the show's, the digest lines made in memory. The
// same work as the module's --bench, timed the same way; bench/web_bench.mjs holds the two
// against each other.
// Usage: bench_web_clock [--data DIR]   (the show's data: the build's data folder)
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_web/capture_clock.h"
#include "pc/host.h"

int main(int argc, char** argv) {
  std::string data = FLAMESHOW_DATA_DIR;
  if (argc == 3 && std::strcmp(argv[1], "--data") == 0) {
    data = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "Usage: bench_web_clock [--data DIR]\n");
    return 2;
  }
  pc::SetShowDirectory(data);
  const auto start = std::chrono::steady_clock::now();
  const CaptureClockRun run = RunOnCaptureClock({});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("capture clock: %llu frames, %llu ticks, %.1f ms\n", static_cast<unsigned long long>(run.frames),
              static_cast<unsigned long long>(run.ticks), ms);
  return 0;
}
