// Computes the chip's log-sine and exponent ROMs and the waveform and magnitude tables.
#include "opl2/tables.h"

#include <cmath>
#include <numbers>

namespace opl2 {

namespace {

// Computes tables in which levels combine by adding: a sine is stored as attenuation in steps of
// 1/256 octave, so further attenuation can be added to it, and MagnitudeTable turns such a sum
// back into a linear value. Each table is built on first use and then shared.
std::array<uint16_t, 256> ComputeLogSine() {
  std::array<uint16_t, 256> rom{};
  for (int x = 0; x < 256; ++x) {
    // The half step keeps the sine above 0, where the logarithm would be infinite: x = 0 gives
    // 2137, the largest entry, and x = 255 gives 0.
    const double s = std::sin((x + 0.5) * std::numbers::pi / 512.0);
    rom[x] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
  }
  return rom;
}

std::array<uint16_t, 256> ComputeExponent() {
  std::array<uint16_t, 256> rom{};
  for (int x = 0; x < 256; ++x) {
    rom[x] = static_cast<uint16_t>(std::lround((std::exp2(x / 256.0) - 1.0) * 1024.0));
  }
  return rom;
}

}  // namespace

const std::array<uint16_t, 256>& LogSineRom() {
  static const std::array<uint16_t, 256> rom = ComputeLogSine();
  return rom;
}

const std::array<uint16_t, 256>& ExponentRom() {
  static const std::array<uint16_t, 256> rom = ComputeExponent();
  return rom;
}

const std::array<uint16_t, kMaxAttenuation>& MagnitudeTable() {
  static const std::array<uint16_t, kMaxAttenuation> table = [] {
    std::array<uint16_t, kMaxAttenuation> t{};
    const auto& exp = ExponentRom();
    for (int a = 0; a < kMaxAttenuation; ++a) {
      const int clamped = a > 4095 ? 4095 : a;
      // The low 8 bits pick the fraction and the bits above halve it: a = 0 gives (1024 + 1018) *
      // 2 = 4084, a = 256 gives 2042, and from 3072 on the result is 0.
      t[a] = static_cast<uint16_t>(((1024 + exp[255 - (clamped & 255)]) * 2) >> (clamped >> 8));
    }
    return t;
  }();
  return table;
}

const std::array<std::array<uint16_t, 1024>, 4>& WaveTables() {
  static const std::array<std::array<uint16_t, 1024>, 4> tables = [] {
    std::array<std::array<uint16_t, 1024>, 4> w{};
    const auto& logSine = LogSineRom();
    for (int p = 0; p < 1024; ++p) {
      const bool negativeHalf = (p & 0x200) != 0;
      const bool secondQuarter = (p & 0x100) != 0;
      const int index = secondQuarter ? 255 - (p & 0xFF) : (p & 0xFF);
      const uint16_t sine = logSine[index];
      // 0: sine. 1: positive half only. 2: both halves positive. 3: rising quarters only.
      w[0][p] = static_cast<uint16_t>(sine | (negativeHalf ? kWaveNegative : 0));
      w[1][p] = negativeHalf ? kWaveMuted : sine;
      w[2][p] = sine;
      // Only bit 8 mutes here, so the rising quarter comes twice, at p = 0 to 255 and 512 to 767.
      w[3][p] = secondQuarter ? kWaveMuted : logSine[p & 0xFF];
    }
    return w;
  }();
  return tables;
}

}  // namespace opl2
