// Short-time Fourier spectrograms into a caller's F x cols matrix of powers: the plain one, and
// the reassigned one in which each cell's energy moves to the time and frequency given by the
// reassignment operators. Every cell is |sum_m x[iH+m] w[m] e^(-2 pi i k m/N)|^2 / N.
//
//   real signal:    cols = N/2 (bins 0 .. N/2-1)
//   complex signal: cols = N   (bins 0 .. N-1 in transform order), samples interleaved (re, im)
#pragma once

#include <cstdint>

#include "timefreq/stft/framing.h"

namespace zel::tf {

[[nodiscard]] Status RealPowerSpectrogram(const double* x, std::int32_t len,
                                          const AnalysisFrame& frame, double* S);
[[nodiscard]] Status ComplexPowerSpectrogram(const double* x, std::int32_t len,
                                             const AnalysisFrame& frame, double* S);
[[nodiscard]] Status RealReassignedSpectrogram(const double* x, std::int32_t len,
                                               const AnalysisFrame& frame, double* S);
[[nodiscard]] Status ComplexReassignedSpectrogram(const double* x, std::int32_t len,
                                                  const AnalysisFrame& frame, double* S);

}  // namespace zel::tf
