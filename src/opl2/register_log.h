// Text register logs for the chip ("w RR VV", "s N", "r" lines) and their playback with the
// bus timing of a real card: each write takes 112 master clocks, address strobe first.
#pragma once

#include <cstdint>
#include <functional>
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
  uint32_t line = 0;     // the line of the log it stands on (1 for the first)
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

// Where the commands of a log fall on the bus, one after another: a write starts at
// max(end of the previous write, 72 * samples waited so far) and holds the bus for
// kClocksPerWrite clocks; a read starts there too and holds it for no time.
class LogBusTiming {
 public:
  // The master clock at which `command` starts (for a wait: the clock at its end).
  uint64_t Next(const LogCommand& command);
  uint64_t Waited() const { return waited_; }  // samples of all waits so far

 private:
  uint64_t waited_ = 0;
  uint64_t busFreeClock_ = 0;  // the clock at which the previous write ended
};

// Plays one write or read into `chip` at master clock `clock` of the bus, given that the chip
// has made `made` samples and that `clock` lies in the period after them (at clock 72 * made
// or later, before 72 * (made + 1)); a wait does nothing. Gives the status of a read.
uint8_t PlayAtClock(Chip& chip, const LogCommand& command, uint64_t clock, uint64_t made);

// Plays log commands into a chip one at a time with the bus timing of RenderRegisterLog, and
// hands the samples to a sink in blocks as soon as no later command can change them, so a
// log of any length needs no more memory than its longest run of writes without a wait.
class RegisterLogPlayer {
 public:
  using Sink = std::function<void(const int16_t* samples, size_t count)>;
  // Resets the chip.
  RegisterLogPlayer(Chip& chip, Sink sink, std::vector<StatusRead>* statusReads = nullptr);
  void Play(const LogCommand& command);
  // Gives out the samples up to the sum of all waits; what the chip made beyond is dropped.
  void Finish();
  uint64_t Waited() const { return bus_.Waited(); }

 private:
  void GenerateTo(uint64_t count);
  void Hand(uint64_t upTo);

  Chip& chip_;
  Sink sink_;
  std::vector<StatusRead>* statusReads_;
  std::vector<int16_t> pending_;  // samples made from handed_ on
  uint64_t made_ = 0;             // samples the chip has made
  uint64_t handed_ = 0;           // samples given to the sink
  LogBusTiming bus_;
};

// Plays a log into a freshly reset chip. Writes start at max(end of the previous write,
// 72 * samples waited so far) and are handed to the chip with their exact clock; samples
// made while writes are on the bus count toward the next wait, so the output has exactly
// totalSamples samples.
std::vector<int16_t> RenderRegisterLog(Chip& chip, const RegisterLog& log,
                                       std::vector<StatusRead>* statusReads = nullptr);

}  // namespace opl2
