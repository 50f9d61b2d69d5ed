// A host without window or sound device: frames go to a callback, time passes only when told.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/host.h"

class OfflineHost : public pc::Host {
 public:
  // Called for every presented frame, before the show goes on. It decides what time passes
  // (pc::RaiseTimerInterrupt, pc::RunMachine) and may queue keys. Without one, exactly one
  // timer tick passes per frame.
  using FrameCallback = std::function<void(const uint8_t* screen, const uint8_t* dac, uint64_t frameIndex)>;

  explicit OfflineHost(FrameCallback onFrame = nullptr) : onFrame_(std::move(onFrame)) {}

  // After this many frames every key read is ESC, so a test can never hang in a loop.
  void SetFrameLimit(uint64_t frames) { frameLimit_ = frames; }
  uint64_t FrameCount() const { return frames_; }
  bool Stopped() const { return stopped_; }

  void FramePresented(const uint8_t* screen, const uint8_t* dac) override;
  void Stop() override { stopped_ = true; }

 private:
  FrameCallback onFrame_;
  uint64_t frames_ = 0;
  uint64_t frameLimit_ = UINT64_MAX;
  bool stopped_ = false;
};
