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

// Stein's unbiased risk estimate over the candidate thresholds of the scaled values v = d / sigma:
// with q the squares v^2 sorted ascending,
//   risk_k = (m - 2(k+1) + sum_{i<=k} q_i + (m-1-k) q_k) / m,
// the threshold is sqrt(q_k) at the first k of least risk. It is returned times sigma, that is,
// as the magnitude |d| of the coefficient that defines it, taken from the data rather than
// recomputed, so that this coefficient is exactly at the threshold and goes, under either
// shrinking, whatever the rounding. magnitudes holds the m values |d| (m >= 1, sigma > 0) and is
// sorted in place; as v^2 grows with |d|, their order is that of q.
[[nodiscard]] double SureThreshold(double* magnitudes, std::int32_t m, double sigma);

// The heuristic choice between SURE and the universal threshold, times sigma: with
// eta = (sum q_i - m) / m and c = floor(log2 m)^1.5 / sqrt(m) (floor(log2 m) counted in
// halvings), the universal threshold when eta < c (too little energy for SURE to be reliable),
// else the smaller of the two. magnitudes as for SureThreshold.
[[nodiscard]] double HeuristicSureThreshold(double* magnitudes, std::int32_t m, double sigma);

// In place, soft:  v -> sign(v) max(|v| - t, 0)     hard:  v -> v if |v| > t, else 0.
// A value whose magnitude equals t becomes 0 either way.
void Shrink(double* v, std::int64_t m, double t, bool soft);

}  // namespace zel::wav
