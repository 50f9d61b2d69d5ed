// The YM3812's two ROMs (log-sine and exponent), computed from their closed forms, and the
// tables built from them that the operator stage reads.
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

// Attenuation of the rising quarter of a sine in log units (256 per octave).
const std::array<uint16_t, 256>& LogSineRom();
// Fractional part of 2^x: entry x = round((2^(x/256) - 1) * 1024).
const std::array<uint16_t, 256>& ExponentRom();

// Attenuations that reach the exponent stage: up to the muted value 4095 plus 8 * 511.
constexpr int kMaxAttenuation = 8192;

// Magnitude of an operator for a total attenuation A in log units (0 .. kMaxAttenuation-1),
// with everything at or above 4095 treated as 4095, as the chip clamps it.
const std::array<uint16_t, kMaxAttenuation>& MagnitudeTable();

// One full cycle (1024 phase steps) of each waveform, as log-sine attenuation in bits 11-0
// and the sign in bit 15. Muted parts carry an attenuation that gives magnitude 0.
const std::array<std::array<uint16_t, 1024>, 4>& WaveTables();

constexpr uint16_t kWaveNegative = 0x8000;
constexpr uint16_t kWaveMuted = 4095;

}  // namespace opl2
