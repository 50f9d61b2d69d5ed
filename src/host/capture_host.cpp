// The capture clock: one timer tick per shown frame, the chip's sound between the ticks.
#include "host/capture_host.h"

#include <utility>

CaptureHost::CaptureHost(FrameSink frames, AudioSink audio)
    : frameSink_(std::move(frames)), audioSink_(std::move(audio)) {}

void CaptureHost::QueueKey(uint64_t frameIndex, uint8_t key) { keys_.emplace(frameIndex, key); }

uint64_t CaptureHost::SamplesForTick(uint64_t tick, uint32_t divisor) {
  return (tick + 1) * divisor / pc::kTimerClocksPerSample - tick * divisor / pc::kTimerClocksPerSample;
}

void CaptureHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
  if (frameLimit_ != 0 && frames_ >= frameLimit_) return;  // winding down: time stands still
  const uint64_t index = frames_++;
  // The show tests the keyboard right after the frame is shown.
  const auto [first, last] = keys_.equal_range(index);
  for (auto it = first; it != last; ++it) pc::PushKey(it->second);
  if (frameSink_) frameSink_(screen, dac, index);
  Tick();
  if (frameLimit_ != 0 && frames_ >= frameLimit_) pc::RequestQuit();
}

void CaptureHost::Tick() {
  pc::RaiseTimerInterrupt();
  ++ticks_;
  // The sound up to the next tick, at the rate the timer runs now. Counting whole timer
  // clocks keeps the sample count exact over any number of ticks.
  timerClocks_ += pc::TimerDivisor();
  const uint64_t due = timerClocks_ / pc::kTimerClocksPerSample - samples_;
  buffer_.resize(size_t(due));
  pc::RenderChip(buffer_.data(), buffer_.size());
  samples_ += due;
  if (audioSink_ && due > 0) audioSink_(buffer_.data(), buffer_.size());
  if (tickSink_) {
    const uint64_t writes = pc::ChipWriteCount();
    tickSink_(ticks_ - 1, buffer_.data(), buffer_.size(), writes - chipWritesSeen_);
    chipWritesSeen_ = writes;
  }
}
