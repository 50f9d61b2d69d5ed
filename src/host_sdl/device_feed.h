// What the sound device is sent: the machine's chip stream converted to the device's rate.
// Making the samples is what runs the machine (its timer, and so the show's clock), so a
// paused machine makes none and the device gets silence; muted, the machine runs on and the
// device gets silence in place of its samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/resampler.h"

class DeviceFeed {
 public:
  explicit DeviceFeed(int deviceRate);

  enum class State { kPlaying, kMuted, kPaused };
  // Fills `count` device samples (called on the device's own thread).
  void Fill(int16_t* out, size_t count, State state);
  // Chip samples the machine has made so far.
  uint64_t ChipSamples() const { return chipSamples_; }

 private:
  audio::Resampler resampler_;
  std::vector<int16_t> converted_;  // converted samples not yet handed to the device
  size_t convertedRead_ = 0;
  uint64_t chipSamples_ = 0;
};
