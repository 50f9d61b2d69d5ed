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

void Resampler::Emit(std::vector<int16_t>& out, int64_t limitInputs, uint64_t maxOutputs) {
  // Input sample j sits at time j; output sample k at time k * step_.
  while (outputs_ < maxOutputs) {
    const double t = static_cast<double>(outputs_) * step_;
    const auto center = static_cast<int64_t>(std::floor(t));
    const int64_t last = center + halfWidth_;
    if (last >= limitInputs) break;
    double acc = 0.0;
    for (int64_t j = center - halfWidth_ + 1; j <= last; ++j) {
      if (j < 0) continue;
      const auto offset = static_cast<size_t>(static_cast<uint64_t>(j) - historyStart_);
      const double x = offset < history_.size() ? history_[offset] : 0.0;
      acc += x * Tap(t - static_cast<double>(j));
    }
    out.push_back(static_cast<int16_t>(std::clamp(std::lround(acc), -32768L, 32767L)));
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
