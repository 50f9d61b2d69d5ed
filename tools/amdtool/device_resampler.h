// The rate conversion between the machine's samples and the sound device, as amdtool uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/resampler.h"

namespace amdtool {

// Mono 16-bit rate conversion with the resampler the real-time host puts between the
// machine and the sound device, so that a rendered file holds exactly what the device is sent.
class Resampler {
 public:
  Resampler(uint32_t fromRate, uint32_t toRate);
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  void Put(const int16_t* samples, size_t count);
  size_t Available() const;                    // converted frames ready
  size_t Get(int16_t* out, size_t maxFrames);  // returns the frames taken

 private:
  audio::Resampler converter_;
  std::vector<int16_t> ready_;
  size_t read_ = 0;
};

}  // namespace amdtool
