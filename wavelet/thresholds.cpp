// The four threshold rules of the denoiser and the two shrinking functions.
#include "wavelet/thresholds.h"

#include <cmath>

#include "core/source/sorting.h"
#include "wavelet/lanes.h"

namespace zel::wav {

double UniversalThreshold(std::int64_t m) {
  return std::sqrt(2.0 * std::log(double(m)));
}

double MinimaxThreshold(std::int64_t m) {
  return m > 32 ? 0.3936 + 0.1829 * std::log2(double(m)) : 0.0;
}

double SureThreshold(double* magnitudes, std::int32_t m, double sigma) {
  // m >= 1, so the sort can't refuse the count.
  (void)SortDoubles(magnitudes, m, 0, nullptr);
  std::int32_t best = 0;
  double bestRisk = 0.0;
  double cumulative = 0.0;
  for (std::int32_t k = 0; k < m; ++k) {
    const double v = magnitudes[k] / sigma;
    const double q = v * v;
    cumulative += q;
    const double risk =
        (double(m) - 2.0 * (k + 1) + cumulative + double(m - 1 - k) * q) / double(m);
    if (k == 0 || risk < bestRisk) {
      bestRisk = risk;
      best = k;
    }
  }
  return magnitudes[best];
}

double HeuristicSureThreshold(double* magnitudes, std::int32_t m, double sigma) {
  double energy = 0.0;
  for (std::int32_t i = 0; i < m; ++i) {
    const double v = magnitudes[i] / sigma;
    energy += v * v;
  }
  const double eta = (energy - double(m)) / double(m);
  int halvings = 0;
  for (std::int32_t r = m; r > 1; r /= 2) ++halvings;
  const double c = std::pow(double(halvings), 1.5) / std::sqrt(double(m));
  const double universal = UniversalThreshold(m) * sigma;
  if (eta < c) return universal;
  const double sure = SureThreshold(magnitudes, m, sigma);
  return sure < universal ? sure : universal;
}

// Two coefficients at a time in the lanes of lanes.h, with the operations of one: the magnitude
// and the sign by their bits, and the comparison's mask choosing between the value and +0.
void Shrink(double* v, std::int64_t m, double t, bool soft) {
  const LaneBits signBit = {INT64_MIN, INT64_MIN};
  const Lanes threshold = Splat(t), zero = Splat(0.0);
  std::int64_t i = 0;
  if (soft) {
    for (; i + 2 <= m; i += 2) {
      const LaneBits bits = BitsOf(LoadLanes(v + i));
      const Lanes trimmed = FromBits(bits & ~signBit) - threshold;
      const LaneBits signed_ = BitsOf(trimmed) | (bits & signBit);
      StoreLanes(v + i, FromBits(signed_ & (trimmed > zero)));
    }
    for (; i < m; ++i) {
      const double trimmed = std::fabs(v[i]) - t;
      const double signed_ = std::copysign(trimmed, v[i]);
      v[i] = trimmed > 0.0 ? signed_ : 0.0;  // +0 for whatever does not pass
    }
  } else {
    for (; i + 2 <= m; i += 2) {
      const LaneBits bits = BitsOf(LoadLanes(v + i));
      StoreLanes(v + i, FromBits(bits & (FromBits(bits & ~signBit) > threshold)));
    }
    for (; i < m; ++i) v[i] = std::fabs(v[i]) > t ? v[i] : 0.0;
  }
}

}  // namespace zel::wav
