// Sample-by-sample comparison of a render with a recording, at the best alignment.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace opl2 {

struct Agreement {
  int lag = 0;              // recording[i] is compared with render[i + lag]
  double identical = 0.0;   // share of identical samples, 0..1
  double correlation = 0.0; // Pearson correlation coefficient
};

// Compares recording[i] with render[i + lag] over the recording's length (samples outside
// the render count as 0) and returns the figures for the given lag.
inline Agreement CompareAtLag(const std::vector<int16_t>& recording,
                              const std::vector<int16_t>& render, int lag, size_t begin = 0,
                              size_t end = SIZE_MAX) {
  if (end > recording.size()) end = recording.size();
  Agreement a;
  a.lag = lag;
  if (begin >= end) return a;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  size_t same = 0;
  for (size_t i = begin; i < end; ++i) {
    const long j = static_cast<long>(i) + lag;
    const double x = recording[i];
    const double y = (j >= 0 && j < static_cast<long>(render.size())) ? render[j] : 0;
    same += x == y;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  const double n = static_cast<double>(end - begin);
  a.identical = same / n;
  const double vx = sxx - sx * sx / n;
  const double vy = syy - sy * sy / n;
  const double cov = sxy - sx * sy / n;
  if (vx <= 0 && vy <= 0) {
    a.correlation = 1.0;  // both silent: the same signal
  } else if (vx <= 0 || vy <= 0) {
    a.correlation = 0.0;
  } else {
    a.correlation = cov / std::sqrt(vx * vy);
  }
  return a;
}

// The lag within +-maxLag with the best correlation (ties: more identical samples).
inline Agreement CompareBestLag(const std::vector<int16_t>& recording,
                                const std::vector<int16_t>& render, int maxLag = 4) {
  Agreement best;
  bool first = true;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    const Agreement a = CompareAtLag(recording, render, lag);
    if (first || a.correlation > best.correlation ||
        (a.correlation == best.correlation && a.identical > best.identical)) {
      best = a;
      first = false;
    }
  }
  return best;
}

}  // namespace opl2
