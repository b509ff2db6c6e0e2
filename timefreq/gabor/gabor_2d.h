// The separable Gabor transform of a real image and its expansion: the one-dimensional real
// transform down every column (first settings), then the complex transform along every row of
// the resulting coefficients (second settings). Coefficients are R1 x N1 x R2 x N2 complex
// values, last index fastest: element [m1][k1][m2][k2] is interleaved (re, im).
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {

// image: H x W doubles, row-major. Writes ceil(H/dM1) N1 ceil(W/dM2) N2 complex values.
// Codes: 19 unless both lattices hold; then those of the one-dimensional transforms.
[[nodiscard]] Status GaborTransform2D(const double* image, std::int32_t H, std::int32_t W,
                                      const AnalysisFrame& first, const AnalysisFrame& second,
                                      double* coefficients);

// rows x columns doubles from R1 x N1 x R2 x N2 complex coefficients; the real part of the
// first-dimension expansion is kept. Codes: 19 unless both lattices hold with N1 and N2 the
// settings' bins; then those of the one-dimensional expansions.
[[nodiscard]] Status GaborExpansion2D(const double* coefficients, std::int32_t R1, std::int32_t N1,
                                      std::int32_t R2, std::int32_t N2, const AnalysisFrame& first,
                                      const AnalysisFrame& second, double* image, std::int32_t rows,
                                      std::int32_t columns);

}  // namespace zel::tf
