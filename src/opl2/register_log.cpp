// Reads text register logs and plays them into the chip with bus timing.
#include "opl2/register_log.h"

#include <algorithm>
#include <charconv>

namespace opl2 {

namespace {

// Cuts the next token off the front of `line`, so repeated calls walk through a command's
// arguments. An empty result means nothing is left. Counting '\r' as a blank lets logs with CRLF
// line ends parse.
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

// Succeeds only if the whole token is a number that fits T: for a uint8_t in base 16, "ff" passes,
// while "100" (out of range) and "0x20" (stops at the x) fail.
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
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const std::string_view command = NextToken(line);
    if (command.empty()) continue;
    LogCommand cmd;
    cmd.line = static_cast<uint32_t>(lineNumber);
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
    // A leftover token is an error too, so "r 5" is rejected. On failure the log keeps the
    // commands parsed before this line.
    if (!ok || !NextToken(line).empty()) {
      error = "line " + std::to_string(lineNumber) + ": malformed '" + std::string(command) +
              "' command";
      return false;
    }
    log.commands.push_back(cmd);
  }
  return true;
}

uint64_t LogBusTiming::Next(const LogCommand& command) {
  if (command.kind == LogCommand::Kind::kWait) {
    waited_ += command.samples;
    return waited_ * kMasterClocksPerSample;
  }
  // With no waits, three writes start at clocks 0, 112 and 224. After a wait of 4 samples the next
  // starts at max(336, 288) = 336; after 5 it would be 360.
  const uint64_t start = std::max(busFreeClock_, waited_ * kMasterClocksPerSample);
  if (command.kind == LogCommand::Kind::kWrite) busFreeClock_ = start + kClocksPerWrite;
  return start;
}

RegisterLogPlayer::RegisterLogPlayer(Chip& chip, Sink sink, std::vector<StatusRead>* statusReads)
    : chip_(chip), sink_(std::move(sink)), statusReads_(statusReads) {
  chip_.Reset();
}

// Produces samples until `count` of them exist; later the chip runs ahead of the waits.
void RegisterLogPlayer::GenerateTo(uint64_t count) {
  constexpr uint64_t kBlock = 4096;
  while (made_ < count) {
    const size_t n = size_t(std::min(count - made_, kBlock));
    const size_t have = pending_.size();
    pending_.resize(have + n);
    chip_.Generate(pending_.data() + have, n);
    made_ += n;
    // Handing out inside the loop keeps pending_ small during a long wait. Samples beyond the
    // waits stay back, since Finish drops them if no later wait covers them.
    Hand(std::min(made_, bus_.Waited()));
  }
}

// Samples before the end of the waits so far are final: no later write reaches back.
void RegisterLogPlayer::Hand(uint64_t upTo) {
  // Also keeps the unsigned subtraction below from wrapping.
  if (upTo <= handed_) return;
  const size_t n = size_t(upTo - handed_);
  sink_(pending_.data(), n);
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(n));
  handed_ = upTo;
}

uint8_t PlayAtClock(Chip& chip, const LogCommand& command, uint64_t clock, uint64_t made) {
  // Lies in 0 to 71 under the caller's guarantee: clock 112 with 1 sample made gives 40.
  const int inPeriod = static_cast<int>(clock - made * kMasterClocksPerSample);
  switch (command.kind) {
    case LogCommand::Kind::kWrite:
      // The address goes first because the data write acts on the register latched here.
      chip.WriteAddress(command.reg);
      // The write cycle starts at `clock`, with its address strobe.
      chip.WriteDataAtClock(command.value, inPeriod);
      return 0;
    case LogCommand::Kind::kRead:
      return chip.ReadStatusAtClock(inPeriod);
    case LogCommand::Kind::kWait:
      return 0;
  }
  return 0;
}

void RegisterLogPlayer::Play(const LogCommand& cmd) {
  // Next advances the bus state, so it must run exactly once per command.
  const uint64_t clock = bus_.Next(cmd);
  if (cmd.kind == LogCommand::Kind::kWait) {
    GenerateTo(bus_.Waited());
    // Needed when writes have already pushed the chip past this wait, as GenerateTo then does
    // nothing. A third write at clock 224 leaves 3 samples made; a following wait of 2 hands out
    // two and keeps one.
    Hand(std::min(made_, bus_.Waited()));
    return;
  }
  // Every period that begins before the write or read has already been made.
  GenerateTo(clock / kMasterClocksPerSample);
  const uint8_t status = PlayAtClock(chip_, cmd, clock, made_);
  if (cmd.kind == LogCommand::Kind::kRead && statusReads_) statusReads_->push_back({bus_.Waited(), status});
}

void RegisterLogPlayer::Finish() {
  GenerateTo(bus_.Waited());
  Hand(bus_.Waited());
  // made_ and handed_ still count the dropped samples, so Finish has to be the last call on a
  // player.
  pending_.clear();
}

std::vector<int16_t> RenderRegisterLog(Chip& chip, const RegisterLog& log,
                                       std::vector<StatusRead>* statusReads) {
  std::vector<int16_t> out;
  RegisterLogPlayer player(
      chip, [&out](const int16_t* samples, size_t count) { out.insert(out.end(), samples, samples + count); },
      statusReads);
  for (const LogCommand& cmd : log.commands) player.Play(cmd);
  player.Finish();
  return out;
}

}  // namespace opl2
