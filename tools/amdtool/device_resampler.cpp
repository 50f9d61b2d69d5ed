// The rate conversion between the machine's samples and the sound device, through SDL.
#include "device_resampler.h"

#include <SDL.h>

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

}  // namespace amdtool
