// Band-limited sample-rate conversion of 16-bit mono audio (Kaiser-windowed sinc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// Converts a stream from one rate to another. Feed input in pieces with Push; every output
// sample whose filter window is complete comes out; Finish flushes the tail as if silence
// followed. The output is aligned with the input (no added delay) and has
// ceil(inputs * outRate / inRate) samples in all.
class Resampler {
 public:
  Resampler(double inRateHz, double outRateHz);

  void Push(const int16_t* in, size_t count, std::vector<int16_t>& out);
  void Finish(std::vector<int16_t>& out);

 private:
  double Tap(double distance) const;
  void Emit(std::vector<int16_t>& out, int64_t limitInputs, uint64_t maxOutputs);

  double step_;        // input samples per output sample
  double scale_;       // cutoff relative to the input rate's Nyquist frequency
  int halfWidth_;      // filter half-width in input samples
  std::vector<float> kernel_;  // one side of the filter, kPhases entries per input sample
  std::vector<float> history_; // input samples from historyStart_ on
  uint64_t historyStart_ = 0;
  uint64_t inputs_ = 0;   // input samples pushed so far
  uint64_t outputs_ = 0;  // output samples produced so far
};

// Converts a whole buffer.
std::vector<int16_t> Resample(const std::vector<int16_t>& in, double inRateHz, double outRateHz);

}  // namespace audio
