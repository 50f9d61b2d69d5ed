// Fuzz target: one file through oplrender's VGM reader. A file is either refused with a
// reason, or gives chip commands whose waits add up to the length known beforehand, for
// one pass and with its loop played again.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"
#include "vgm.h"

namespace {

constexpr uint64_t kMostSamples = 1 << 16;  // longer files are read but not played

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  oplrender::VgmData vgm;
  std::string error;
  if (!oplrender::ReadVgm(file, vgm, error)) {
    if (error.empty()) fuzz::Broken("a refusal without a reason");
    return 0;
  }
  if (vgm.loopEvent != SIZE_MAX && vgm.loopEvent > vgm.events.size()) fuzz::Broken("a loop beyond the events");
  for (int loops : {1, 3}) {
    uint64_t waited = 0;
    size_t commands = 0;
    oplrender::PlayVgm(vgm, loops, [&](const opl2::LogCommand& c) {
      ++commands;
      if (c.kind == opl2::LogCommand::Kind::kWait) {
        if (c.samples == 0) fuzz::Broken("a wait of no samples");
        waited += c.samples;
      }
    });
    if (waited != oplrender::VgmChipSamples(vgm, loops)) fuzz::Broken("the waits differ from the length");
    if (loops == 1 && commands > vgm.events.size()) fuzz::Broken("more commands than events");
  }
  if (oplrender::VgmChipSamples(vgm, 1) > kMostSamples) return 0;
  opl2::Chip chip;
  uint64_t samples = 0;
  opl2::RegisterLogPlayer player(chip, [&samples](const int16_t*, size_t count) { samples += count; });
  oplrender::PlayVgm(vgm, 1, [&player](const opl2::LogCommand& c) { player.Play(c); });
  player.Finish();
  if (samples != oplrender::VgmChipSamples(vgm, 1)) fuzz::Broken("a render of another length than the file's");
  return 0;
}
