// The four threshold rules of the denoiser and the two shrinking functions.
#include "wavelet/thresholds.h"

#include <cmath>

#include "core/source/sorting.h"

namespace zel::wav {

double UniversalThreshold(std::int64_t m) {
  return std::sqrt(2.0 * std::log(double(m)));
}

double MinimaxThreshold(std::int64_t m) {
  return m > 32 ? 0.3936 + 0.1829 * std::log2(double(m)) : 0.0;
}

double SureThreshold(double* squares, std::int32_t m) {
  // m >= 1, so the sort can't refuse the count.
  (void)SortDoubles(squares, m, 0, nullptr);
  double best = 0.0;
  double bestRisk = 0.0;
  double cumulative = 0.0;
  for (std::int32_t k = 0; k < m; ++k) {
    cumulative += squares[k];
    const double risk =
        (double(m) - 2.0 * (k + 1) + cumulative + double(m - 1 - k) * squares[k]) / double(m);
    if (k == 0 || risk < bestRisk) {
      bestRisk = risk;
      best = squares[k];
    }
  }
  return std::sqrt(best);
}

double HeuristicSureThreshold(double* squares, std::int32_t m) {
  double energy = 0.0;
  for (std::int32_t i = 0; i < m; ++i) energy += squares[i];
  const double eta = (energy - double(m)) / double(m);
  int halvings = 0;
  for (std::int32_t r = m; r > 1; r /= 2) ++halvings;
  const double c = std::pow(double(halvings), 1.5) / std::sqrt(double(m));
  const double universal = UniversalThreshold(m);
  if (eta < c) return universal;
  const double sure = SureThreshold(squares, m);
  return sure < universal ? sure : universal;
}

void Shrink(double* v, std::int64_t m, double t, bool soft) {
  if (soft) {
    for (std::int64_t i = 0; i < m; ++i) {
      const double trimmed = std::fabs(v[i]) - t;
      v[i] = trimmed > 0.0 ? std::copysign(trimmed, v[i]) : 0.0;
    }
  } else {
    for (std::int64_t i = 0; i < m; ++i) {
      if (!(std::fabs(v[i]) > t)) v[i] = 0.0;
    }
  }
}

}  // namespace zel::wav
