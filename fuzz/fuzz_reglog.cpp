// Fuzz target: one text through the chip's register-log reader (oplrender, oplcompare). A log
// is either refused with "line N: ..." for a line inside it, or plays: the streaming player
// hands out exactly the samples of all its waits, the same ones whatever blocks it makes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"

namespace {

// Longer logs are read but not played: the chip's samples are the OPL2 target's concern.
constexpr uint64_t kMostSamples = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  opl2::RegisterLog log;
  std::string error;
  if (!opl2::ParseRegisterLog(text, log, error)) {
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    const unsigned long line = error.rfind("line ", 0) == 0 ? std::stoul(error.substr(5)) : 0;
    if (line < 1 || line > lines) fuzz::Broken("a refusal that names no line of the log");
    return 0;
  }
  uint64_t waited = 0;
  for (const opl2::LogCommand& c : log.commands) waited += c.kind == opl2::LogCommand::Kind::kWait ? c.samples : 0;
  if (waited != log.totalSamples) fuzz::Broken("the log's length is not the sum of its waits");
  if (log.totalSamples > kMostSamples) return 0;

  opl2::Chip chip;
  std::vector<opl2::StatusRead> reads;
  const std::vector<int16_t> whole = opl2::RenderRegisterLog(chip, log, &reads);
  if (whole.size() != log.totalSamples) fuzz::Broken("a render of another length than the log's waits");
  // The same log through a sink that takes the samples as they come, in whatever blocks.
  std::vector<int16_t> streamed;
  opl2::RegisterLogPlayer player(chip, [&](const int16_t* samples, size_t count) {
    if (count == 0) fuzz::Broken("an empty block");
    streamed.insert(streamed.end(), samples, samples + count);
  });
  for (const opl2::LogCommand& c : log.commands) player.Play(c);
  player.Finish();
  if (streamed != whole) fuzz::Broken("the streamed samples differ from the whole render");
  return 0;
}
