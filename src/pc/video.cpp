// BIOS video service and video memory at A000:0000.
#include <array>
#include <cstring>

#include "pc/machine_state.h"

namespace pc {
namespace {
// Keeps the screen as one block of bytes that callers write directly or replace with a whole
// frame; of these changes only a mode set and a copied frame are reported to the host.
std::array<uint8_t, kScreenBytes> g_videoMemory{};
}  // namespace

namespace detail {
void VideoReset() {
  g_videoMemory.fill(0);
}
}  // namespace detail

void SetBiosVideoMode(uint8_t mode) {
  g_videoMemory.fill(0);
  if (mode == 0x13) detail::DacLoadDefaultPalette();
  if (Host* host = CurrentHost()) host->VideoModeChanged(mode);
}

uint8_t* VideoMemory() { return g_videoMemory.data(); }

// The frame must hold kScreenBytes bytes and must not overlap VideoMemory(), since memcpy copies
// it.
void CopyFrameToScreen(const uint8_t* frame) {
  std::memcpy(g_videoMemory.data(), frame, kScreenBytes);
  if (Host* host = CurrentHost()) host->FramePresented(g_videoMemory.data(), DacEntries());
}

void FillScreen(uint8_t value) { g_videoMemory.fill(value); }

}  // namespace pc
