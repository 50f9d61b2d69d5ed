// Kaiser-windowed sinc resampler: about 90 dB stopband, passband flat to 90 % of the lower
// Nyquist frequency.
#include "audio/resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio {

namespace {

constexpr int kPhases = 512;         // kernel table entries per input sample
constexpr int kZeroCrossings = 24;   // each side of the filter
constexpr double kKaiserBeta = 9.0;  // stopband about -90 dB
constexpr double kPassband = 0.90;   // cutoff, relative to the lower Nyquist frequency

double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

Resampler::Resampler(double inRateHz, double outRateHz)
    : step_(inRateHz / outRateHz), scale_(std::min(1.0, outRateHz / inRateHz) * kPassband) {
  halfWidth_ = static_cast<int>(std::ceil(kZeroCrossings / scale_));
  kernel_.resize(static_cast<size_t>(halfWidth_) * kPhases + 2);
  const double i0Beta = BesselI0(kKaiserBeta);
  for (size_t i = 0; i < kernel_.size(); ++i) {
    const double x = static_cast<double>(i) / kPhases;  // distance in input samples
    const double r = x / halfWidth_;
    if (r >= 1.0) {
      kernel_[i] = 0.0f;
      continue;
    }
    const double arg = std::numbers::pi * x * scale_;
    const double sinc = x == 0.0 ? 1.0 : std::sin(arg) / arg;
    const double window = BesselI0(kKaiserBeta * std::sqrt(1.0 - r * r)) / i0Beta;
    kernel_[i] = static_cast<float>(scale_ * sinc * window);
  }
}

double Resampler::Tap(double distance) const {
  const double pos = std::fabs(distance) * kPhases;
  const auto index = static_cast<size_t>(pos);
  if (index + 1 >= kernel_.size()) return 0.0;
  const double frac = pos - static_cast<double>(index);
  return kernel_[index] + (kernel_[index + 1] - kernel_[index]) * frac;
}

namespace {

// The sum for the output at time t whose window starts at input `first`, every input of the
// window held in `x` (x[0] is input `first`). Taps in the window never reach past the
// kernel's end: |t - j| <= halfWidth_.
double WindowSum(const float* kernel, const float* x, double t, int64_t first, int taps) {
  double acc = 0.0;
  double j = static_cast<double>(first);  // whole numbers, exact in a double
  for (int m = 0; m < taps; ++m, j += 1.0) {
    const double pos = std::fabs(t - j) * kPhases;
    const int index = static_cast<int>(pos);  // the same as through size_t: 0 <= pos < 2^31
    const double frac = pos - static_cast<double>(index);
    acc += static_cast<double>(x[m]) * (kernel[index] + (kernel[index + 1] - kernel[index]) * frac);
  }
  return acc;
}

// Four outputs at once: the same sums, each in its own order, interleaved so that one
// output's additions need not wait for each other's.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void WindowSums4Body(const float* kernel, const float* const* x, const double* t, const int64_t* first,
                            int taps, double* acc) {
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  double j0 = static_cast<double>(first[0]), j1 = static_cast<double>(first[1]), j2 = static_cast<double>(first[2]),
         j3 = static_cast<double>(first[3]);
  for (int m = 0; m < taps; ++m, j0 += 1.0, j1 += 1.0, j2 += 1.0, j3 += 1.0) {
    const double p0 = std::fabs(t[0] - j0) * kPhases, p1 = std::fabs(t[1] - j1) * kPhases,
                 p2 = std::fabs(t[2] - j2) * kPhases, p3 = std::fabs(t[3] - j3) * kPhases;
    const int i0 = static_cast<int>(p0), i1 = static_cast<int>(p1), i2 = static_cast<int>(p2),
              i3 = static_cast<int>(p3);
    const double f0 = p0 - static_cast<double>(i0), f1 = p1 - static_cast<double>(i1),
                 f2 = p2 - static_cast<double>(i2), f3 = p3 - static_cast<double>(i3);
    a0 += static_cast<double>(x[0][m]) * (kernel[i0] + (kernel[i0 + 1] - kernel[i0]) * f0);
    a1 += static_cast<double>(x[1][m]) * (kernel[i1] + (kernel[i1 + 1] - kernel[i1]) * f1);
    a2 += static_cast<double>(x[2][m]) * (kernel[i2] + (kernel[i2 + 1] - kernel[i2]) * f2);
    a3 += static_cast<double>(x[3][m]) * (kernel[i3] + (kernel[i3 + 1] - kernel[i3]) * f3);
  }
  acc[0] = a0;
  acc[1] = a1;
  acc[2] = a2;
  acc[3] = a3;
}

// Where the processor has AVX2, a copy compiled for it runs (four lanes at a time). Every
// operation is the same on each lane, and no instruction set here fuses a multiply and an
// add, so the samples are the same to the bit. The choice is made once, at the first call.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target("avx2"))) void WindowSums4Avx2(const float* kernel, const float* const* x, const double* t,
                                                     const int64_t* first, int taps, double* acc) {
  WindowSums4Body(kernel, x, t, first, taps, acc);
}
bool HaveAvx2() {
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
}
#else
void WindowSums4Avx2(const float*, const float* const*, const double*, const int64_t*, int, double*) {}
bool HaveAvx2() { return false; }
#endif

void WindowSums4(const float* kernel, const float* const* x, const double* t, const int64_t* first, int taps,
                 double* acc) {
  if (HaveAvx2()) {
    WindowSums4Avx2(kernel, x, t, first, taps, acc);
  } else {
    WindowSums4Body(kernel, x, t, first, taps, acc);
  }
}

int16_t ToSample(double acc) { return static_cast<int16_t>(std::clamp(std::lround(acc), -32768L, 32767L)); }

}  // namespace

void Resampler::Emit(std::vector<int16_t>& out, int64_t limitInputs, uint64_t maxOutputs) {
  // Input sample j sits at time j; output sample k at time k * step_.
  const int taps = 2 * halfWidth_;
  const auto held = static_cast<int64_t>(historyStart_ + history_.size());  // inputs held: up to here
  // Whether a window lies in the held inputs (so none is before input 0 or after the last).
  const auto inHistory = [&](int64_t first, int64_t last) {
    return first >= static_cast<int64_t>(historyStart_) && last < held;
  };
  while (outputs_ < maxOutputs) {
    double t[4];
    int64_t first[4];
    int ready = 0;
    for (; ready < 4 && outputs_ + uint64_t(ready) < maxOutputs; ++ready) {
      t[ready] = static_cast<double>(outputs_ + uint64_t(ready)) * step_;
      const auto center = static_cast<int64_t>(std::floor(t[ready]));
      first[ready] = center - halfWidth_ + 1;
      if (center + halfWidth_ >= limitInputs || !inHistory(first[ready], center + halfWidth_)) break;
    }
    if (ready == 4) {
      const float* x[4];
      for (int l = 0; l < 4; ++l) x[l] = history_.data() + (first[l] - static_cast<int64_t>(historyStart_));
      double acc[4];
      WindowSums4(kernel_.data(), x, t, first, taps, acc);
      for (double a : acc) out.push_back(ToSample(a));
      outputs_ += 4;
      continue;
    }
    // One output alone: near the start, near the end of the input, or with fewer than four left.
    const double t0 = static_cast<double>(outputs_) * step_;
    const auto center = static_cast<int64_t>(std::floor(t0));
    const int64_t last = center + halfWidth_;
    if (last >= limitInputs) break;
    const int64_t start = center - halfWidth_ + 1;
    double acc = 0.0;
    if (inHistory(start, last)) {
      acc = WindowSum(kernel_.data(), history_.data() + (start - static_cast<int64_t>(historyStart_)), t0, start, taps);
    } else {
      for (int64_t j = start; j <= last; ++j) {
        if (j < 0) continue;
        const auto offset = static_cast<size_t>(static_cast<uint64_t>(j) - historyStart_);
        const double x = offset < history_.size() ? history_[offset] : 0.0;
        acc += x * Tap(t0 - static_cast<double>(j));
      }
    }
    out.push_back(ToSample(acc));
    ++outputs_;
  }
  // Drop input that no later output can reach.
  const auto firstNeeded = static_cast<int64_t>(std::floor(static_cast<double>(outputs_) * step_)) -
                           halfWidth_ + 1;
  if (firstNeeded > static_cast<int64_t>(historyStart_)) {
    const uint64_t drop = std::min<uint64_t>(static_cast<uint64_t>(firstNeeded) - historyStart_,
                                             history_.size());
    history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(drop));
    historyStart_ += drop;
  }
}

void Resampler::Push(const int16_t* in, size_t count, std::vector<int16_t>& out) {
  history_.insert(history_.end(), in, in + count);
  inputs_ += count;
  Emit(out, static_cast<int64_t>(inputs_), UINT64_MAX);
}

void Resampler::Finish(std::vector<int16_t>& out) {
  // Silence after the end: emit every output up to the length of the input.
  const auto total = static_cast<uint64_t>(std::ceil(static_cast<double>(inputs_) / step_ - 1e-9));
  Emit(out, INT64_MAX, total);
}

std::vector<int16_t> Resample(const std::vector<int16_t>& in, double inRateHz, double outRateHz) {
  Resampler resampler(inRateHz, outRateHz);
  std::vector<int16_t> out;
  out.reserve(static_cast<size_t>(static_cast<double>(in.size()) * outRateHz / inRateHz) + 2);
  resampler.Push(in.data(), in.size(), out);
  resampler.Finish(out);
  return out;
}

}  // namespace audio
