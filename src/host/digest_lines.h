// The digest lines of a run on the capture clock (show_digests.h) in their order: frame k's
// line, then tick k's, then frame k+1's. The frames may come from one thread and the ticks
// from another (the show's and the chip's), each in order, a tick never before its frame.
// The screens are digested digests::kFnvLanes frames at a time, so a frame's line is made a
// few frames late: the frame is kept until then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/show_digests.h"

class DigestLines {
 public:
  // Takes the lines as they are due, several at a time, each with its line end; what it
  // throws comes out of the call that made the lines. The file's header goes to it at once.
  using Sink = std::function<void(const std::string& text)>;
  explicit DigestLines(Sink sink);

  // `screen` is the 64000-byte frame, `dac` its 768 DAC bytes; both are copied.
  void Frame(uint64_t index, int32_t showClock, const uint8_t* screen, const uint8_t* dac);
  void Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites);
  // Makes the lines of the frames still kept and hands on every line left.
  void Finish();

 private:
  std::vector<std::string> DigestKept();  // the kept frames' lines
  void HandOn();

  Sink sink_;
  // The kept frames, touched by the frames' thread alone.
  std::array<uint64_t, digests::kFnvLanes> keptIndex_{};
  std::array<int32_t, digests::kFnvLanes> keptClock_{};
  std::vector<uint8_t> screens_;  // the kept frames' screens, one after the other
  std::vector<uint8_t> dacs_;     // ... and their DACs
  size_t keptCount_ = 0;
  std::mutex lock_;  // the lines below and the sink
  std::deque<std::string> frameLines_;  // made and not yet handed on, in order
  std::deque<std::string> tickLines_;
  bool frameDue_ = true;  // the next line handed on is a frame's
};
