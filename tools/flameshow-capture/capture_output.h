// What each of the capture's outputs does with the show: the frames come from the show's
// thread, the sound and the ticks from the chip's. Each output is written under a temporary
// name (cli::OutputFile) and put in place only when every output has been finished, so a
// failure leaves nothing behind. Failures are thrown as cli::Failure "FILE: reason".
#pragma once

#include <cstddef>
#include <cstdint>

class CaptureOutput {
 public:
  virtual ~CaptureOutput() = default;
  // `screen` is the 64000-byte frame, `dac` its 768 DAC bytes; `showClock` the show clock
  // while it was shown.
  virtual void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) {
    (void)screen, (void)dac, (void)index, (void)showClock;
  }
  // The chip's samples at its own rate, in order, without gaps.
  virtual void Sound(const int16_t* samples, size_t count) { (void)samples, (void)count; }
  // Each tick's samples and the register writes that shaped them.
  virtual void Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
    (void)tick, (void)samples, (void)count, (void)chipWrites;
  }
  // After the show: completes the output under its temporary name.
  virtual void Finish() {}
  // After every output has finished: puts it in place.
  virtual void Commit() {}
};
