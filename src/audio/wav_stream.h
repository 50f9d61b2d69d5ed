// A 16-bit mono PCM WAV file written as a stream: the sizes in its header are filled in
// when it is finished.
#pragma once

#include <cstdint>
#include <cstdio>

namespace audio {

class WavStream {
 public:
  // `out` must be a seekable file opened for writing; the caller closes it.
  WavStream(FILE* out, uint32_t sampleRate);
  bool Begin();
  bool Write(const int16_t* samples, size_t count);
  // Writes the final sizes into the header.
  bool Finish();
  uint64_t Samples() const { return samples_; }

 private:
  bool WriteHeader();

  FILE* out_;
  uint32_t rate_;
  uint64_t samples_ = 0;
  bool ok_ = true;
};

}  // namespace audio
