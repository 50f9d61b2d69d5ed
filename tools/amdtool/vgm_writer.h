// VGM files (version 1.51) of one YM3812: register writes at sample times of 44100 Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opl2/opl2.h"

namespace amdtool {

constexpr uint32_t kVgmRate = 44100;
constexpr uint32_t kYm3812Clock = opl2::kMasterClockHz;

struct Gd3Tags {
  std::string trackName;
  std::string gameName;
  std::string systemName;
  std::string author;
  std::string date;
  std::string converter;
  std::string notes;
};

class VgmWriter {
 public:
  // A write at an absolute sample time; times never go back.
  void Write(uint64_t sample, uint8_t reg, uint8_t value);
  // The whole file, `totalSamples` long, with its GD3 tag.
  std::vector<uint8_t> Finish(uint64_t totalSamples, const Gd3Tags& tags);

 private:
  void WaitUntil(uint64_t sample);
  std::vector<uint8_t> commands_;
  uint64_t now_ = 0;
};

}  // namespace amdtool
