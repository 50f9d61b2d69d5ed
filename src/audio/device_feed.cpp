// The sound device's stream: the source runs as far as the device asks for samples.
#include "audio/device_feed.h"

#include <cstring>

namespace audio {
namespace {
constexpr size_t kSourceBlock = 256;  // source samples made per step
}  // namespace

DeviceFeed::DeviceFeed(uint32_t sourceRate, uint32_t deviceRate, Source source) : source_(std::move(source)) {
  if (sourceRate != deviceRate) resampler_ = std::make_unique<Resampler>(double(sourceRate), double(deviceRate));
  converted_.reserve(8192);
}

void DeviceFeed::Fill(int16_t* out, size_t count, State state) {
  if (state == State::kPaused) {
    // Nothing is made and nothing taken: after the pause the stream goes on exactly where
    // it stopped.
    std::memset(out, 0, count * sizeof(int16_t));
    return;
  }
  int16_t block[kSourceBlock];
  while (converted_.size() - convertedRead_ < count) {
    if (convertedRead_ > 0) {  // keep the buffer small: drop what the device has taken
      converted_.erase(converted_.begin(), converted_.begin() + std::ptrdiff_t(convertedRead_));
      convertedRead_ = 0;
    }
    source_(block, kSourceBlock);
    chipSamples_ += kSourceBlock;
    if (resampler_) {
      resampler_->Push(block, kSourceBlock, converted_);
    } else {
      converted_.insert(converted_.end(), block, block + kSourceBlock);
    }
  }
  if (state == State::kMuted) {
    std::memset(out, 0, count * sizeof(int16_t));
  } else {
    std::memcpy(out, converted_.data() + convertedRead_, count * sizeof(int16_t));
  }
  convertedRead_ += count;
}

}  // namespace audio
