// Text register logs for the chip ("w RR VV", "s N", "r" lines) and their playback with the
// bus timing of a real card: each write takes 112 master clocks, address strobe first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "opl2/opl2.h"

namespace opl2 {

struct LogCommand {
  enum class Kind : uint8_t { kWrite, kWait, kRead };
  Kind kind = Kind::kWait;
  uint8_t reg = 0;
  uint8_t value = 0;
  uint32_t samples = 0;  // kWait only
};

struct RegisterLog {
  std::vector<LogCommand> commands;
  uint64_t totalSamples = 0;  // sum of all waits
};

struct StatusRead {
  uint64_t sample;  // samples waited before the read
  uint8_t status;
};

// Master clocks one register write occupies on the bus (address strobe, 16 clocks, data
// strobe, 96 clocks of recovery).
constexpr int kClocksPerWrite = 112;

// Parses a log; on failure returns false and sets error to "line N: reason".
bool ParseRegisterLog(std::string_view text, RegisterLog& log, std::string& error);

// Plays a log into a freshly reset chip. Writes start at max(end of the previous write,
// 72 * samples waited so far) and are handed to the chip with their exact clock; samples
// made while writes are on the bus count toward the next wait, so the output has exactly
// totalSamples samples.
std::vector<int16_t> RenderRegisterLog(Chip& chip, const RegisterLog& log,
                                       std::vector<StatusRead>* statusReads = nullptr);

}  // namespace opl2
