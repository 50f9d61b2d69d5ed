// What a sound device is sent: a source's stream (the machine's chip samples) converted to
// the device's rate. Making the samples is what runs the machine (its timer, and so the
// music's clock), so a paused feed makes none and the device gets silence; muted, the source
// runs on and the device gets silence in place of its samples. The window's sound device,
// amdtool play and amdtool render all take their samples from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/resampler.h"

namespace audio {

class DeviceFeed {
 public:
  // Makes `count` samples of the source, at `sourceRate`, into `samples`.
  using Source = std::function<void(int16_t* samples, size_t count)>;
  // Equal rates pass the source's samples through unchanged.
  DeviceFeed(uint32_t sourceRate, uint32_t deviceRate, Source source);

  enum class State { kPlaying, kMuted, kPaused };
  // Fills `count` device samples (called on the device's own thread). The stream does not
  // depend on how it is asked for: any split into calls gives the same samples.
  void Fill(int16_t* out, size_t count, State state);
  // Source samples made so far.
  uint64_t ChipSamples() const { return chipSamples_; }

 private:
  Source source_;
  std::unique_ptr<Resampler> resampler_;  // none when the rates are the same
  std::vector<int16_t> converted_;  // converted samples not yet handed to the device
  size_t convertedRead_ = 0;
  uint64_t chipSamples_ = 0;
};

}  // namespace audio
