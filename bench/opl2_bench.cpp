// Speed of the OPL2 emulation: 60 s of a busy stream, nine FM channels playing notes that
// change every few ticks, with vibrato, tremolo and feedback, driven at 50 ticks a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "opl2/opl2.h"

namespace {

// One register write; a tick holds a list of these, kept in the order the chip must receive them.
struct Write {
  uint8_t reg;
  uint8_t value;
};

// One tick's register writes, for 60 s at 50 ticks a second.
std::vector<std::vector<Write>> BusyStream() {
  std::vector<std::vector<Write>> ticks(60 * 50);
  // Register offsets of each channel's modulator; its carrier sits 3 higher, so channel 3 uses
  // 0x08 and 0x0B.
  constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
  auto& setup = ticks[0];
  // Bit 5 of register 0x01 lets the 0xE0 waveform writes below take effect.
  setup.push_back({0x01, 0x20});
  setup.push_back({0xBD, 0xC0});
  for (int ch = 0; ch < 9; ++ch) {
    const uint8_t m = kModulator[ch];
    const uint8_t c = static_cast<uint8_t>(m + 3);
    // Even channels get 0xE1 (tremolo, vibrato, sustain, multiple 1), odd ones 0x61, the same
    // without tremolo.
    setup.push_back({static_cast<uint8_t>(0x20 + m), static_cast<uint8_t>(0xE1 - (ch & 1) * 0x80)});
    setup.push_back({static_cast<uint8_t>(0x40 + m), static_cast<uint8_t>(0x10 + ch)});
    setup.push_back({static_cast<uint8_t>(0x60 + m), 0xF3});
    setup.push_back({static_cast<uint8_t>(0x80 + m), 0x44});
    setup.push_back({static_cast<uint8_t>(0xE0 + m), static_cast<uint8_t>(ch & 3)});
    setup.push_back({static_cast<uint8_t>(0x20 + c), static_cast<uint8_t>(0x61 + (ch % 3))});
    setup.push_back({static_cast<uint8_t>(0x40 + c), 0x00});
    setup.push_back({static_cast<uint8_t>(0x60 + c), 0xD4});
    setup.push_back({static_cast<uint8_t>(0x80 + c), 0x25});
    setup.push_back({static_cast<uint8_t>(0xE0 + c), 0x00});
    // Bit 0 stays clear, so the modulator feeds the carrier; feedback runs 0 to 6, then 0 and 1
    // for the last two channels.
    setup.push_back({static_cast<uint8_t>(0xC0 + ch), static_cast<uint8_t>((ch % 7) << 1)});
  }
  constexpr uint16_t kNotes[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B0, 0x1CA,
                                   0x1E5, 0x202, 0x220, 0x241, 0x263, 0x287};
  for (size_t t = 0; t < ticks.size(); ++t) {
    for (int ch = 0; ch < 9; ++ch) {
      // Each channel restarts its note every 3 to 7 ticks, a little out of step.
      const size_t period = 3 + ch % 5;
      if ((t + ch) % period != 0) continue;
      // Channel 4 has period 7 and plays at ticks 3, 10, 17; at tick 10 it takes note (1 + 20) %
      // 12 = 9, 0x241.
      const uint16_t f = kNotes[(t / period + ch * 5) % 12];
      const uint8_t block = static_cast<uint8_t>(2 + ch % 4);
      // Key off comes first because an attack starts only when the key bit goes from 0 to 1. For
      // 0x241 in block 2 the three values are 0x0A, 0x41, 0x2A.
      ticks[t].push_back(
          {static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>((block << 2) | (f >> 8))});
      ticks[t].push_back({static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(f & 0xFF)});
      ticks[t].push_back(
          {static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>(0x20 | (block << 2) | (f >> 8))});
    }
  }
  return ticks;
}

void BM_Opl2Busy60s(benchmark::State& state) {
  const auto ticks = BusyStream();
  // The division drops 0.32 of a sample per tick, so a pass renders 2,982,000 samples, just under
  // 60 s.
  constexpr size_t kSamplesPerTick = opl2::kSampleRateHz / 50;  // 994
  std::vector<int16_t> buffer(kSamplesPerTick);
  opl2::Chip chip;
  int64_t samples = 0;
  for (auto _ : state) {
    // Each pass starts from the same chip state, so no notes ring over from the one before.
    chip.Reset();
    for (const auto& tick : ticks) {
      for (const Write& w : tick) {
        chip.WriteAddress(w.reg);
        chip.WriteData(w.value);
      }
      chip.Generate(buffer.data(), buffer.size());
      benchmark::DoNotOptimize(buffer.data());
    }
    samples += static_cast<int64_t>(ticks.size() * kSamplesPerTick);
  }
  state.SetItemsProcessed(samples);
  // Divided by 49716, this rate tells how many times faster than real time the chip runs.
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Opl2Busy60s)->Unit(benchmark::kMillisecond);

}  // namespace
