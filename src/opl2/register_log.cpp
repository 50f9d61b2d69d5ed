// Reads text register logs and plays them into the chip with bus timing.
#include "opl2/register_log.h"

#include <charconv>

namespace opl2 {

namespace {

std::string_view NextToken(std::string_view& line) {
  size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  size_t end = line.find_first_of(" \t\r", start);
  if (end == std::string_view::npos) end = line.size();
  std::string_view token = line.substr(start, end - start);
  line.remove_prefix(end);
  return token;
}

template <typename T>
bool ParseNumber(std::string_view token, int base, T& value) {
  if (token.empty()) return false;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value, base);
  return result.ec == std::errc() && result.ptr == token.data() + token.size();
}

}  // namespace

bool ParseRegisterLog(std::string_view text, RegisterLog& log, std::string& error) {
  log = {};
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::string_view command = NextToken(line);
    if (command.empty()) continue;
    LogCommand cmd;
    bool ok = true;
    if (command == "w") {
      cmd.kind = LogCommand::Kind::kWrite;
      ok = ParseNumber(NextToken(line), 16, cmd.reg) && ParseNumber(NextToken(line), 16, cmd.value);
    } else if (command == "s") {
      cmd.kind = LogCommand::Kind::kWait;
      ok = ParseNumber(NextToken(line), 10, cmd.samples);
      log.totalSamples += cmd.samples;
    } else if (command == "r") {
      cmd.kind = LogCommand::Kind::kRead;
    } else {
      error =
          "line " + std::to_string(lineNumber) + ": unknown command '" + std::string(command) + "'";
      return false;
    }
    if (!ok || !NextToken(line).empty()) {
      error = "line " + std::to_string(lineNumber) + ": malformed '" + std::string(command) +
              "' command";
      return false;
    }
    log.commands.push_back(cmd);
  }
  return true;
}

std::vector<int16_t> RenderRegisterLog(Chip& chip, const RegisterLog& log,
                                       std::vector<StatusRead>* statusReads) {
  chip.Reset();
  std::vector<int16_t> out;
  out.reserve(log.totalSamples + 4);
  uint64_t waited = 0;        // samples of all waits so far
  uint64_t busFreeClock = 0;  // the clock at which the previous write ended

  // Produce samples until `count` of them exist; later the chip runs ahead of the waits.
  auto generateTo = [&](uint64_t count) {
    if (out.size() < count) {
      const size_t have = out.size();
      out.resize(count);
      chip.Generate(out.data() + have, count - have);
    }
  };

  for (const LogCommand& cmd : log.commands) {
    switch (cmd.kind) {
      case LogCommand::Kind::kWait:
        waited += cmd.samples;
        generateTo(waited);
        break;
      case LogCommand::Kind::kWrite: {
        const uint64_t start = std::max(busFreeClock, waited * kMasterClocksPerSample);
        busFreeClock = start + kClocksPerWrite;
        // Every period that begins before the write has already been made.
        generateTo(start / kMasterClocksPerSample);
        chip.WriteAddress(cmd.reg);
        // The write cycle starts at `start`, with its address strobe.
        chip.WriteDataAtClock(cmd.value, static_cast<int>(start - out.size() * kMasterClocksPerSample));
        break;
      }
      case LogCommand::Kind::kRead: {
        const uint64_t at = std::max(busFreeClock, waited * kMasterClocksPerSample);
        generateTo(at / kMasterClocksPerSample);
        const uint8_t status =
            chip.ReadStatusAtClock(static_cast<int>(at - out.size() * kMasterClocksPerSample));
        if (statusReads) statusReads->push_back({waited, status});
        break;
      }
    }
  }
  generateTo(log.totalSamples);
  out.resize(log.totalSamples);
  return out;
}

}  // namespace opl2
