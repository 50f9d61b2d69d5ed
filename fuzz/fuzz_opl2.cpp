// Fuzz target: the OPL2 chip fed a stream of port accesses and renders. The input is read as
// commands of three bytes: kind, then two arguments. The same stream goes to a chip that has
// just been made and to one that was reset after earlier inputs; both must sound the same.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "opl2/opl2.h"

namespace {

// The samples one input may render (on each of the two chips). A sample costs the chip's
// whole per-sample work, so this bounds an input's time: 192 samples are 3.9 ms of sound,
// through which writes land at every clock of the period, key-ons attack, timers run out and
// fast envelope rates move; slow rates, whole envelopes and the tremolo and vibrato cycles
// (thousands of samples) are the chip's reference tests' work, not this target's.
constexpr size_t kMaxSamplesPerInput = 192;

std::vector<int16_t> Run(opl2::Chip& chip, const uint8_t* data, size_t size) {
  std::vector<int16_t> out;
  std::vector<uint8_t> statuses;
  size_t samples = 0;
  for (size_t i = 0; i + 3 <= size; i += 3) {
    const uint8_t kind = data[i] & 7;
    const uint8_t a = data[i + 1];
    const uint8_t b = data[i + 2];
    switch (kind) {
      case 0:
      case 1:  // a register write, the most common thing a player does
        chip.WriteAddress(a);
        chip.WriteData(b);
        break;
      case 2:
        chip.WriteAddress(a);
        chip.WriteDataAtClock(b, data[i] >> 3);  // 0..31 clocks into the period
        break;
      case 3:
        chip.WriteAddress(a);
        break;
      case 4:
        chip.WriteData(b);
        break;
      case 5:
        statuses.push_back(chip.ReadStatus());
        statuses.push_back(chip.ReadStatusAtClock(a % opl2::kMasterClocksPerSample));
        break;
      default: {  // 6, 7: render up to 1023 samples
        const size_t count = std::min<size_t>(size_t(a) | size_t(b & 3) << 8, kMaxSamplesPerInput - samples);
        const size_t at = out.size();
        out.resize(at + count);
        chip.Generate(out.data() + at, count);
        samples += count;
        break;
      }
    }
  }
  // Statuses are part of what must agree.
  for (uint8_t s : statuses) out.push_back(int16_t(s));
  return out;
}

opl2::Chip ReusedChip;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  opl2::Chip fresh;
  ReusedChip.Reset();
  const std::vector<int16_t> a = Run(fresh, data, size);
  const std::vector<int16_t> b = Run(ReusedChip, data, size);
  if (a != b) fuzz::Broken("a reset chip sounds different from a new one");
  if (fresh.SamplesGenerated() != ReusedChip.SamplesGenerated()) fuzz::Broken("sample counts differ");
  return 0;
}
