// The digest lines of a run on the capture clock (host/show_digests.h), in the order the
// frames and ticks came, as the capture tool writes them. The screens are digested
// digests::kFnvLanes frames at a time, so a frame's line is made a few frames late: the
// frame is kept until then.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/show_digests.h"

class DigestLines {
 public:
  DigestLines();  // begins with the file's header

  // `screen` is the 64000-byte frame, `dac` its 768 DAC bytes; both are copied.
  void Frame(uint64_t index, int32_t showClock, const uint8_t* screen, const uint8_t* dac);
  void Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites);

  // Every line so far, each with its line end.
  const std::string& Text();

 private:
  struct Kept {
    uint64_t index = 0;
    int32_t showClock = 0;
    std::string after;  // the lines that came after the frame's, until the next frame
  };
  void DigestKept();

  std::string text_;
  std::array<Kept, digests::kFnvLanes> kept_;
  std::vector<uint8_t> screens_;  // the kept frames' screens, one after the other
  std::vector<uint8_t> dacs_;     // ... and their DACs
  size_t keptCount_ = 0;
};
