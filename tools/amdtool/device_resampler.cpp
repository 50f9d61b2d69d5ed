// Sound output of amdtool: rate conversion through SDL's audio stream and WAV files.
#include "audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace amdtool {

Resampler::Resampler(uint32_t fromRate, uint32_t toRate)
    : stream_(SDL_NewAudioStream(AUDIO_S16SYS, 1, int(fromRate), AUDIO_S16SYS, 1, int(toRate))) {}

Resampler::~Resampler() {
  if (stream_ != nullptr) SDL_FreeAudioStream(stream_);
}

void Resampler::Put(const int16_t* samples, size_t count) {
  SDL_AudioStreamPut(stream_, samples, int(count * sizeof(int16_t)));
}

size_t Resampler::Available() const { return size_t(SDL_AudioStreamAvailable(stream_)) / sizeof(int16_t); }

size_t Resampler::Get(int16_t* out, size_t maxFrames) {
  const int got = SDL_AudioStreamGet(stream_, out, int(maxFrames * sizeof(int16_t)));
  return got > 0 ? size_t(got) / sizeof(int16_t) : 0;
}

namespace {
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
}  // namespace

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const std::string& path, uint32_t rate, uint64_t frames, std::string* problem) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    *problem = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  const uint32_t dataBytes = uint32_t(frames * 2);
  uint8_t h[44] = {};
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, 1);  // mono
  PutLe32(h + 24, rate);
  PutLe32(h + 28, rate * 2);
  PutLe16(h + 32, 2);
  PutLe16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
  failed_ = std::fwrite(h, 1, sizeof h, file_) != sizeof h;
  return true;
}

void WavWriter::Write(const int16_t* frames, size_t count) {
  uint8_t bytes[8192];
  while (count > 0) {
    const size_t n = std::min<size_t>(count, sizeof bytes / 2);
    for (size_t i = 0; i < n; ++i) PutLe16(bytes + 2 * i, uint16_t(frames[i]));
    failed_ = failed_ || std::fwrite(bytes, 1, 2 * n, file_) != 2 * n;
    frames += n;
    count -= n;
  }
}

bool WavWriter::Close(std::string* problem) {
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !closed) {
    *problem = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace amdtool
