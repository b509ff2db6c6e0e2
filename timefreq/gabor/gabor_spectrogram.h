// The Gabor spectrogram: the sum, over pairs of Gabor coefficients whose lattice distance (time
// steps plus bins) lies in a band [Dlow, Dhigh], of the cross Wigner-Ville terms of their
// Gaussian elementary functions. The term of the pair (m, k), (m + i, k + u) is
//
//   conj(C[m][k]) C[m+i][k+u] e^(i pi dM u (2m + i)/N)
//     * F(w - pi (2k + u)/N) * G(t - (m + i/2) dM),
//   F(phi) = exp(-s2 phi^2) e^(-i dM i phi)    (2 pi-periodic in the frequency w)
//   G(tau) = exp(-tau^2/s2) e^(2 pi i u tau/N),
//
// a Gaussian in time and frequency centred at the pair's midpoints. Only the pairs with i > 0,
// or i = 0 and u >= 0, are evaluated; their real parts, doubled (the (0, 0) terms once), stand
// for both orders of every pair. A pair whose bins cross the Nyquist bin N/2 is left out.
// Both kernels are applied on a grid refined by tUp in time (spacing dM/tUp) and by fUp in
// frequency (N fUp bins), and evaluated only within 9 standard deviations of their centres:
// as direct convolutions when they span few grid points (gabor_spectrogram_direct.h), else as
// FFT convolutions of lengths N and T, whichever takes fewer operations.
#pragma once

#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// T(D) = (D + 1)(D + 2)/2: the number of lattice distances (i, j >= 0) with i + j <= D.
[[nodiscard]] constexpr std::int64_t GaborTermCount(std::int64_t D) {
  return (D + 1) * (D + 2) / 2;
}

// Coefficient rows as the engines read them: R rows of N complex values, or of N doubles packed
// as UnpackHermitianRow reads them (the coefficients of a real signal). Exactly one is set.
struct GaborRows {
  const Complex* complex = nullptr;
  const double* packed = nullptr;
};

// The band [Dlow, Dhigh] of the order-D spectrogram of R x N coefficients C (time step dM,
// Gaussian variance s2) into image: R tUp rows of countFine doubles, the bins
// firstFine ... firstFine + countFine - 1 of the refined axis of N fUp bins (whose two halves
// are exchanged first when centred). Distances above min(R, N) - 1 hold no pairs; an empty
// band gives zeros. Codes, in this order: 1 when R < 1 or N is not a power of two; 19 when dM is
// not; 13 when Dhigh < 0; 17 when s2 is not positive (or so small that its frequency kernel
// would span more than 2^26 bins: numerically zero); 21 when tUp or fUp < 1; 20 when the bin
// range leaves the refined axis; kNoMemory.
[[nodiscard]] Status GaborSpectrogramBand(GaborRows C, std::int32_t R, std::int32_t N, bool centred,
                                          std::int32_t dM, double s2, std::int32_t Dlow,
                                          std::int32_t Dhigh, std::int32_t tUp, std::int32_t fUp,
                                          std::int32_t firstFine, std::int32_t countFine,
                                          double* image);

// The same band, weight times its terms added to the image as it stands (cleared first when
// clear): an incremental step goes straight into the stored image.
[[nodiscard]] Status AddGaborSpectrogramBand(GaborRows C, std::int32_t R, std::int32_t N,
                                             bool centred, std::int32_t dM, double s2,
                                             std::int32_t Dlow, std::int32_t Dhigh,
                                             std::int32_t tUp, std::int32_t fUp,
                                             std::int32_t firstFine, std::int32_t countFine,
                                             double weight, bool clear, double* image);

}  // namespace zel::tf
