// How loud each of the nine channels is, for the player's level meters: nine chips of their
// own take the same register writes as the one that is heard, and each lets only one
// channel's operators reach its output.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "opl2/opl2.h"

namespace amdtool {

class ChannelMeters {
 public:
  static constexpr int kChannels = 9;
  ChannelMeters();

  // A register write that reached the heard chip when it had made `sample` samples.
  void Write(uint64_t sample, uint8_t reg, uint8_t value);
  // The heard chip has made `samples` samples in all: the meters' chips follow it that far,
  // each write at its sample. Called on the thread that runs the heard chip.
  void Follow(uint64_t samples);
  // The loudest output of each channel since the last call, 0..1 of an operator's full
  // scale (any thread).
  std::array<float, kChannels> TakePeaks();

 private:
  struct Pending {
    uint64_t sample;
    uint8_t reg, value;
  };
  void Run(size_t count);

  std::array<std::unique_ptr<opl2::Chip>, kChannels> chips_;
  std::vector<Pending> pending_;
  uint64_t made_ = 0;
  int bus_ = 0;  // master clocks into the coming sample at which the chip's bus is free
  std::vector<int16_t> buffer_;
  std::array<std::atomic<int32_t>, kChannels> peaks_{};
};

}  // namespace amdtool
