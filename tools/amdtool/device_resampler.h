// The rate conversion between the machine's samples and the sound device, as amdtool uses it.
#pragma once

#include <cstddef>
#include <cstdint>

struct _SDL_AudioStream;

namespace amdtool {

// Mono 16-bit rate conversion through SDL's audio stream: the converter the real-time host
// puts between the machine and the sound device, fed the same way, so that a rendered file
// holds exactly what the device is sent.
class Resampler {
 public:
  Resampler(uint32_t fromRate, uint32_t toRate);
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler();
  void Put(const int16_t* samples, size_t count);
  size_t Available() const;                    // converted frames ready
  size_t Get(int16_t* out, size_t maxFrames);  // returns the frames taken

 private:
  _SDL_AudioStream* stream_ = nullptr;
};

}  // namespace amdtool
