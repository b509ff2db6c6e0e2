// The band of the Gabor spectrogram by direct convolution with real Gaussian kernels, for the
// settings whose kernels span few lattice points (the usual ones); the transform engine of
// gabor_spectrogram.cpp serves the others. Both compute the same sum to rounding.
//
// The complex modulations of both kernels and the phase of each pair's products split into a
// factor of the output cell and a factor of the input bin: for the pair (m, k), (m + i, k + u),
// with tau = t - (m + i/2) dM and phi = omega - pi (2k + u)/N,
//
//   e^(i pi dM u (2m + i)/N) e^(2 pi i u tau/N) = e^(2 pi i u t/N),
//   e^(-i dM i phi) = e^(-i dM i omega) e^(i pi dM i (2k + u)/N),
//
// so every pair is a convolution of its products with the real kernels exp(-s2 phi^2) and
// exp(-tau^2/s2), followed by an output phase that depends on u along time and on i along
// frequency. The time kernel depends on i only through a shift of i/2 steps, and the time phase
// repeats in u with the period N tUp/gcd(N tUp, dM): the pairs whose u agree modulo that period
// and whose i share a parity are gathered, each shifted by its whole steps, into one accumulator
// that is convolved along time once. Likewise the frequency kernel depends on u only through a
// shift of u/2 bins, and the frequency phase repeats in i with the period N fUp/gcd(N fUp, dM):
// within a time class, the pairs whose u share a parity and whose i agree modulo that period sum
// their products, each shifted by its whole bins, and are convolved along frequency once.
#pragma once

#include <cstdint>

#include "timefreq/gabor/gabor_spectrogram.h"
#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// One band request whose arguments GaborSpectrogramBand has checked: pairs at distances lo ...
// hi (0 <= lo <= hi <= min(R, N) - 1).
struct GaborBand {
  std::int32_t R, N, dM, tUp, fUp, firstFine, countFine, lo, hi;
  bool centred;
  double s2;
};

// Whether the pair of bins k, k + u (modulo N) passes: it may cross bin 0, never the Nyquist
// bin h = N/2.
[[nodiscard]] bool PassesNyquist(std::int64_t k, std::int64_t u, std::int64_t h);

// Whether the direct convolutions take fewer operations than the transforms of length N and T
// (T the padded time length of the transform engine).
[[nodiscard]] bool DirectBandIsCheaper(const GaborBand& band, std::int64_t T);

// Adds weight times the band's terms into image (R tUp rows of countFine doubles). Codes:
// kNoMemory.
[[nodiscard]] Status DirectGaborBand(GaborRows C, const GaborBand& band, double weight,
                                     double* image);

}  // namespace zel::tf
