// The sound device's stream: the machine runs as far as the device asks for samples.
#include "host_sdl/device_feed.h"

#include <cstring>

#include "opl2/opl2.h"
#include "pc/host.h"

namespace {
constexpr size_t kMachineBlock = 256;  // chip samples made per step
}  // namespace

DeviceFeed::DeviceFeed(int deviceRate) : resampler_(double(opl2::kSampleRateHz), double(deviceRate)) {
  converted_.reserve(8192);
}

void DeviceFeed::Fill(int16_t* out, size_t count, State state) {
  if (state == State::kPaused) {
    // Nothing is made and nothing taken: after the pause the stream goes on exactly where
    // it stopped.
    std::memset(out, 0, count * sizeof(int16_t));
    return;
  }
  int16_t block[kMachineBlock];
  while (converted_.size() - convertedRead_ < count) {
    if (convertedRead_ > 0) {  // keep the buffer small: drop what the device has taken
      converted_.erase(converted_.begin(), converted_.begin() + std::ptrdiff_t(convertedRead_));
      convertedRead_ = 0;
    }
    pc::RunMachine(block, kMachineBlock);
    chipSamples_ += kMachineBlock;
    resampler_.Push(block, kMachineBlock, converted_);
  }
  if (state == State::kMuted) {
    std::memset(out, 0, count * sizeof(int16_t));
  } else {
    std::memcpy(out, converted_.data() + convertedRead_, count * sizeof(int16_t));
  }
  convertedRead_ += count;
}
