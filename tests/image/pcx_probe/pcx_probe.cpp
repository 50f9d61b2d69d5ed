// Loads one picture, or the whole sprite bank, the way the show does, so tests can watch the
// exit code and console output of a real process.
//   pcx_probe <show directory> picture <DOS name> [<n>]   LoadPcx on one file
//   pcx_probe <show directory> bank [<n>]                 LoadSpriteBank over the GFX folder
// With <n>, the n-th read from a file fails as a broken disk would (the probe is linked with
// its own stand-in for read()). Prints "loaded" if the load returns.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/pcx.h"
#include "image/sprite_bank.h"
#include "pc/host.h"
#include "render/frame.h"
#include "render/palette.h"
#include "vga/vga.h"

namespace {
long g_failingRead = 0;
long g_reads = 0;
}  // namespace

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);
extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
  if (++g_reads == g_failingRead) {
    errno = EIO;
    return -1;
  }
  return __real_read(fd, buffer, count);
}

int main(int argc, char** argv) {
  if (argc < 3) return 99;
  pc::SetShowDirectory(argv[1]);
  const std::string mode = argv[2];
  if (mode == "picture" && argc >= 4) {
    if (argc >= 5) g_failingRead = std::atol(argv[4]);
    static uint8_t target[65536];
    uint8_t palette[768];
    LoadPcx(target, palette, argv[3], 0);
  } else if (mode == "bank") {
    if (argc >= 4) g_failingRead = std::atol(argv[3]);
    FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
    SetVideoMode(0x13);
    ReadPalette(MasterPalette);
    LoadSpriteBank();
  } else {
    return 99;
  }
  std::printf("loaded\n");
  return 0;
}
