// Threshold rules and shrinking for wavelet denoising. A rule picks a threshold t for a vector
// of m coefficients (in units of the noise scale); shrinking then keeps, trims or zeroes each
// coefficient against t.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

enum ThresholdRule : std::int32_t {
  ThresholdSure = 0,
  ThresholdHeuristicSure = 1,
  ThresholdUniversal = 2,
  ThresholdMinimax = 3,
};

// sqrt(2 ln m): the expected largest magnitude of m unit Gaussian samples.
[[nodiscard]] double UniversalThreshold(std::int64_t m);

// 0.3936 + 0.1829 log2 m for m > 32, else 0 (no shrinking of short vectors).
[[nodiscard]] double MinimaxThreshold(std::int64_t m);

// Stein's unbiased risk estimate over the candidate thresholds sqrt(q_k), q the squared values
// sorted ascending: risk_k = (m - 2(k+1) + sum_{i<=k} q_i + (m-1-k) q_k) / m, the threshold at
// the first k of least risk. squares holds the m squared values and is sorted in place (m >= 1).
[[nodiscard]] double SureThreshold(double* squares, std::int32_t m);

// The heuristic choice between SURE and the universal threshold: with
// eta = (sum q_i - m) / m and c = floor(log2 m)^1.5 / sqrt(m) (floor(log2 m) counted in
// halvings), the universal threshold when eta < c (too little energy for SURE to be reliable),
// else the smaller of the two. squares as for SureThreshold.
[[nodiscard]] double HeuristicSureThreshold(double* squares, std::int32_t m);

// In place, soft:  v -> sign(v) max(|v| - t, 0)     hard:  v -> v if |v| > t, else 0.
// A value whose magnitude equals t becomes 0 either way.
void Shrink(double* v, std::int64_t m, double t, bool soft);

}  // namespace zel::wav
