// The capture clock: a host on which no time passes except when a finished frame is shown.
// Then the frame is handed on with its palette, exactly one timer tick happens, and the chip's
// sound up to the next tick is rendered, so every run gives the same frames and samples.
// The chip's rendering may run on a thread of its own, from the register writes the show's
// thread records with their moments; its samples are the same to the bit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "pc/host.h"

// A key pressed just before the keyboard test of a frame (frames count from 0).
struct KeyAtFrame {
  uint64_t frame;
  uint8_t key;
};

class CaptureHost : public pc::Host {
 public:
  // `screen` is the 64000-byte frame, `dac` the 256 DAC entries (768 bytes) at that moment.
  using FrameSink = std::function<void(const uint8_t* screen, const uint8_t* dac, uint64_t frameIndex)>;
  // Chip samples at the chip's own rate (49716 Hz), in order, without gaps.
  using AudioSink = std::function<void(const int16_t* samples, size_t count)>;

  // Each tick's samples (the same as the audio sink's, but also when there are none) and the
  // register writes that reached the chip since the previous tick, which shape them.
  using TickSink =
      std::function<void(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites)>;

  CaptureHost(FrameSink frames, AudioSink audio);
  ~CaptureHost() override;
  CaptureHost(const CaptureHost&) = delete;
  CaptureHost& operator=(const CaptureHost&) = delete;
  void SetTickSink(TickSink ticks) { tickSink_ = std::move(ticks); }

  // From now on the attached chip (pc::AttachOpl, with no timer of its own running) renders on
  // a thread of its own, a few ticks behind the show, and the audio and tick sinks (set before)
  // are called on that thread, in order. What a sink throws there comes out of the show's next frame, or
  // of FinishChip. Returns false where there are no threads (a web build without them): the
  // chip then stays on the show's thread.
  bool RenderChipOnThread();
  // After the show: waits until every tick's sound has gone to the sinks, then the chip is
  // the show's thread's again; rethrows what a sink threw. Nothing to do without the thread.
  void FinishChip();

  // Queues the key just before the keyboard test of its frame.
  void QueueKey(KeyAtFrame key);
  // After this many frames nothing more is captured and every key read is ESC, so the show
  // winds down at once. 0 means no limit.
  void SetFrameLimit(uint64_t frames) { frameLimit_ = frames; }

  uint64_t FramesCaptured() const { return frames_; }
  uint64_t TicksRaised() const { return ticks_; }
  uint64_t ChipSamples() const { return samples_; }
  // True once the show has gone back to text mode after showing frames: its normal end.
  bool ShowEnded() const { return frames_ > 0 && mode_ == 3; }

  void VideoModeChanged(uint8_t mode) override { mode_ = mode; }
  void FramePresented(const uint8_t* screen, const uint8_t* dac) override;

  // Samples belonging to the interval from tick `tick` to the next one, at timer divisor
  // `divisor`: the chip makes one sample per 24 timer clocks, and tick k falls at timer clock
  // k * divisor, so its interval holds floor((k+1)d/24) - floor(kd/24) samples.
  static uint64_t SamplesForTick(uint64_t tick, uint32_t divisor);

 private:
  class ChipThread;
  void Tick();
  void Deliver(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites);

  FrameSink frameSink_;
  AudioSink audioSink_;
  TickSink tickSink_;
  std::multimap<uint64_t, uint8_t> keys_;
  uint64_t frameLimit_ = 0;
  uint64_t frames_ = 0;
  uint64_t ticks_ = 0;
  uint64_t samples_ = 0;
  uint64_t timerClocks_ = 0;  // timer input clocks since the first tick
  uint64_t chipWritesSeen_ = pc::ChipWriteCount();
  uint8_t mode_ = 3;
  std::vector<int16_t> buffer_;
  std::unique_ptr<ChipThread> chipThread_;
};
