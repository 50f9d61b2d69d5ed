// The show's program for the web page: the same show on the page's host. With `--bench` it
// runs the whole show on the capture clock instead and prints how long that took.
#include <cstdio>
#include <cstring>

#include "host/capture_host.h"
#include "host_web/page.h"
#include "host_web/web_host.h"
#include "pc/pc.h"
#include "show/program.h"

namespace {

// Where the module's file system holds GFX/ and the song.
constexpr const char* kShowDirectory = "/show";

int RunBench() {
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  CaptureHost host(nullptr, [](const int16_t*, size_t) {});
  pc::SetHost(&host);
  const double start = page::NowMs();
  RunShow();
  const double ms = page::NowMs() - start;
  std::printf("capture clock: %llu frames, %llu ticks, %.1f ms\n",
              static_cast<unsigned long long>(host.FramesCaptured()),
              static_cast<unsigned long long>(host.TicksRaised()), ms);
  pc::SetHost(nullptr);
  pc::AttachOpl(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  pc::SetShowDirectory(kShowDirectory);
  if (argc > 1 && std::strcmp(argv[1], "--bench") == 0) return RunBench();
  WebHost host;
  pc::SetHost(&host);
  const int code = RunShow();
  pc::Halt(code);
}
