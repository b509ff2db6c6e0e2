// The discrete Gabor transform and expansion in one dimension. The signal is taken as periodic:
// zero-padded to e = dM * R samples (R = ceil(len/dM) time columns) and extended periodically
// by half a window on each side, so that row m of the transform is
//
//   C[m][k] = sum_{n<L} x~[(m dM - L/2 + n) mod e] g[n] e^(-2 pi i k (n + m dM)/N),
//
// the phase referring to the absolute position n + m dM. The expansion overlap-adds the inverse
// transforms of the rows, windowed by dM * h, and folds everything outside one period back onto
// it, so that a dual pair (g, h) rebuilds the padded signal.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {

// Number of time columns of a signal of len samples: ceil(len/dM).
std::int64_t GaborRows(std::int64_t len, std::int32_t dM);

// R rows of N values into rows: halfcomplex (real signal) or interleaved complex (a complex
// signal given as interleaved (re, im) pairs). Codes: 1 when len <= 0; 19 unless the lattice
// conditions hold; kNoMemory; the code of a failing transform.
[[nodiscard]] Status RealGaborAnalysis(const double* signal, std::int32_t len,
                                       const AnalysisFrame& frame, double* rows);
[[nodiscard]] Status ComplexGaborAnalysis(const double* signal, std::int32_t len,
                                          const AnalysisFrame& frame, double* rows);

// outLen samples rebuilt from R rows of columns values (halfcomplex, or interleaved complex);
// samples past R dM are zero. Codes: 1 when R, outLen or columns is not positive; 19 unless the
// lattice conditions hold with N = columns; kNoMemory; the code of a failing transform.
[[nodiscard]] Status RealGaborSynthesis(const double* rows, std::int32_t R, std::int32_t columns,
                                        const AnalysisFrame& frame, double* output,
                                        std::int32_t outLen);
[[nodiscard]] Status ComplexGaborSynthesis(const double* rows, std::int32_t R, std::int32_t columns,
                                           const AnalysisFrame& frame, double* output,
                                           std::int32_t outLen);

}  // namespace zel::tf
