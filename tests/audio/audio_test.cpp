// Tests of the resampler (length, passband, stopband).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "audio/resampler.h"

namespace {

std::vector<int16_t> Sine(double freqHz, double rateHz, size_t count, double amplitude) {
  std::vector<int16_t> s(count);
  for (size_t i = 0; i < count; ++i) {
    s[i] = static_cast<int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * freqHz * i / rateHz)));
  }
  return s;
}

// Amplitude of the component at freqHz (single-bin DFT) over the middle of the signal.
double Amplitude(const std::vector<int16_t>& s, double freqHz, double rateHz) {
  const size_t begin = s.size() / 4;
  const size_t end = s.size() * 3 / 4;
  double re = 0, im = 0;
  for (size_t i = begin; i < end; ++i) {
    const double a = 2 * std::numbers::pi * freqHz * i / rateHz;
    re += s[i] * std::cos(a);
    im += s[i] * std::sin(a);
  }
  return 2 * std::sqrt(re * re + im * im) / static_cast<double>(end - begin);
}

TEST(Resampler, OutputLengthFollowsTheRateRatio) {
  for (const auto& [in, out] :
       {std::pair{49716.0, 48000.0}, {49716.0, 44100.0}, {22050.0, 48000.0}}) {
    const std::vector<int16_t> input(10000, 0);
    EXPECT_EQ(audio::Resample(input, in, out).size(),
              static_cast<size_t>(std::ceil(10000 * out / in - 1e-9)))
        << in << " -> " << out;
  }
}

TEST(Resampler, KeepsPassbandTonesAndTheirTiming) {
  // A 1 kHz and a 15 kHz tone keep their level and stay in time with the input.
  for (double f : {1000.0, 15000.0}) {
    const auto in = Sine(f, 49716.0, 49716, 10000.0);
    const auto out = audio::Resample(in, 49716.0, 48000.0);
    EXPECT_NEAR(Amplitude(out, f, 48000.0), 10000.0, 100.0) << f;
    const auto expected = Sine(f, 48000.0, out.size(), 10000.0);
    double err = 0;
    for (size_t i = out.size() / 4; i < out.size() * 3 / 4; ++i)
      err = std::max(err, std::fabs(double(out[i]) - expected[i]));
    EXPECT_LT(err, 150.0) << f;
  }
}

TEST(Resampler, RemovesToneAboveTheNewNyquistFrequency) {
  // 24.5 kHz fits under 49716 Hz but not under 48000 Hz; it must not alias down.
  const auto in = Sine(24500.0, 49716.0, 49716, 10000.0);
  const auto out = audio::Resample(in, 49716.0, 48000.0);
  EXPECT_LT(Amplitude(out, 48000.0 - 24500.0, 48000.0), 10000.0 * 1e-3);
}

// A fixed noise-like signal: the top bits of a linear congruential generator.
std::vector<int16_t> Noise(size_t count) {
  std::vector<int16_t> s(count);
  uint32_t state = 12345;
  for (auto& v : s) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<int16_t>(state >> 16);
  }
  return s;
}

uint64_t Digest(const std::vector<int16_t>& samples) {
  uint64_t h = 14695981039346656037ull;
  for (int16_t s : samples) {
    h = (h ^ uint8_t(uint16_t(s))) * 1099511628211ull;
    h = (h ^ uint8_t(uint16_t(s) >> 8)) * 1099511628211ull;
  }
  return h;
}

TEST(Resampler, StreamingGivesTheSameSamplesAsOneBuffer) {
  // Pieces of one sample make one output at a time; a whole buffer makes them four at once.
  for (const auto& [rateIn, rateOut] : {std::pair{49716.0, 48000.0}, {22050.0, 49716.0}}) {
    const auto in = Noise(20000);
    const auto whole = audio::Resample(in, rateIn, rateOut);
    for (size_t piece : {size_t(1), size_t(3), size_t(777)}) {
      audio::Resampler r(rateIn, rateOut);
      std::vector<int16_t> pieces;
      for (size_t at = 0; at < in.size(); at += piece) r.Push(in.data() + at, std::min(piece, in.size() - at), pieces);
      r.Finish(pieces);
      EXPECT_EQ(pieces, whole) << rateIn << " -> " << rateOut << " in pieces of " << piece;
    }
  }
}

TEST(Resampler, GivesTheSameSamplesAsAlways) {
  // The sound files at 48000 Hz and what the players hear depend on every bit of these.
  const auto in = Noise(30000);
  const struct {
    double in, out;
    size_t count;
    uint64_t digest;
  } cases[] = {{49716.0, 48000.0, 28965, 0xdb83a78f1f680c59ull},
               {49716.0, 44100.0, 26612, 0x0ad5bc65d78795bcull},
               {22050.0, 49716.0, 67641, 0x5edcc7ad70792dc7ull}};
  for (const auto& c : cases) {
    const auto out = audio::Resample(in, c.in, c.out);
    EXPECT_EQ(out.size(), c.count) << c.in << " -> " << c.out;
    EXPECT_EQ(Digest(out), c.digest) << c.in << " -> " << c.out;
  }
}

}  // namespace
