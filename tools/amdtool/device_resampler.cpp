// The rate conversion between the machine's samples and the sound device.
#include "device_resampler.h"

#include <algorithm>
#include <cstring>

namespace amdtool {

Resampler::Resampler(uint32_t fromRate, uint32_t toRate) : converter_(double(fromRate), double(toRate)) {}

void Resampler::Put(const int16_t* samples, size_t count) {
  if (read_ > 4096) {  // drop what has been taken, so an hour needs no more memory than a second
    ready_.erase(ready_.begin(), ready_.begin() + std::ptrdiff_t(read_));
    read_ = 0;
  }
  converter_.Push(samples, count, ready_);
}

size_t Resampler::Available() const { return ready_.size() - read_; }

size_t Resampler::Get(int16_t* out, size_t maxFrames) {
  const size_t n = std::min(maxFrames, Available());
  std::memcpy(out, ready_.data() + read_, n * sizeof(int16_t));
  read_ += n;
  return n;
}

}  // namespace amdtool
