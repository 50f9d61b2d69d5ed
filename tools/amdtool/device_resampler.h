// Sound output of amdtool: the rate conversion the sound device path uses, and WAV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct _SDL_AudioStream;

namespace amdtool {

// Mono 16-bit rate conversion. It is the converter the real-time host puts between the
// machine and the sound device, so that a rendered file holds what the device is sent.
class Resampler {
 public:
  Resampler(uint32_t fromRate, uint32_t toRate);
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;
  ~Resampler();
  void Put(const int16_t* samples, size_t count);
  size_t Available() const;                     // converted frames ready
  size_t Get(int16_t* out, size_t maxFrames);   // returns the frames taken

 private:
  _SDL_AudioStream* stream_ = nullptr;
};

// A 16-bit mono PCM WAV file of a known length, written as the frames come.
class WavWriter {
 public:
  ~WavWriter();
  bool Open(const std::string& path, uint32_t rate, uint64_t frames, std::string* problem);
  void Write(const int16_t* frames, size_t count);
  bool Close(std::string* problem);  // false if anything failed to be written

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// The largest number of frames a WAV file can hold (its sizes are 32-bit).
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - 36) / 2;

}  // namespace amdtool
