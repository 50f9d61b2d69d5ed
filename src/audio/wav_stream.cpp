// A 16-bit mono PCM WAV file written as a stream.
#include "audio/wav_stream.h"

#include <cstring>

namespace audio {
namespace {

void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

}  // namespace

WavStream::WavStream(FILE* out, uint32_t sampleRate) : out_(out), rate_(sampleRate) {}

bool WavStream::Begin() { return WriteHeader(); }

// RIFF header, "fmt " chunk (PCM, 1 channel, 16 bits) and the head of the "data" chunk.
bool WavStream::WriteHeader() {
  const uint64_t dataBytes64 = samples_ * 2;
  const uint32_t dataBytes = dataBytes64 > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(dataBytes64);
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, rate_);
  Put32(h + 28, rate_ * 2);  // bytes per second
  Put16(h + 32, 2);          // bytes per sample frame
  Put16(h + 34, 16);         // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  return std::fwrite(h, 1, sizeof h, out_) == sizeof h;
}

bool WavStream::Write(const int16_t* samples, size_t count) {
  uint8_t bytes[2048];
  while (count > 0 && ok_) {
    const size_t n = count < sizeof bytes / 2 ? count : sizeof bytes / 2;
    for (size_t i = 0; i < n; ++i) Put16(bytes + 2 * i, uint16_t(samples[i]));
    ok_ = std::fwrite(bytes, 2, n, out_) == n;
    samples += n;
    count -= n;
    samples_ += n;
  }
  return ok_;
}

bool WavStream::Finish() {
  if (!ok_) return false;
  if (std::fflush(out_) != 0 || std::fseek(out_, 0, SEEK_SET) != 0) return false;
  if (!WriteHeader()) return false;
  return std::fflush(out_) == 0 && std::fseek(out_, 0, SEEK_END) == 0;
}

}  // namespace audio
