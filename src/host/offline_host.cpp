// A host without window or sound device.
#include "host/offline_host.h"

void OfflineHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
  const uint64_t index = frames_++;
  if (onFrame_) {
    onFrame_(screen, dac, index);
  } else {
    pc::RaiseTimerInterrupt();
  }
  if (frames_ >= frameLimit_) pc::RequestQuit();
}
