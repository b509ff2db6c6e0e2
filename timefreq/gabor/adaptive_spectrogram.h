// The adaptive spectrogram: the sum over atoms of |c|^2 times the Wigner-Ville distribution of
// each Gaussian chirplet, without cross terms. An atom's distribution is a Gaussian ridge along
// its instantaneous frequency,
//
//   W(t, omega) = 2 exp(-alpha (t - t0)^2 - (omega - omega0 - beta (t - t0))^2 / alpha),
//
// sampled at times k*dt and at P frequencies 2 pi l / P of the circle, divided by P. Each atom is
// evaluated only where the exponent is above -6.3^2 (6.3/sqrt(alpha) in time).
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"

namespace zel::tf {

struct AdaptiveImageGeometry {
  std::int32_t rows = 0;      // times 0, dt, 2 dt, ...
  std::int32_t timeStep = 0;  // dt
  std::int64_t P = 0;         // frequency bins on the circle
  std::int32_t firstBin = 0;  // bin held in column 0
  std::int32_t binCount = 0;  // columns
  bool real = false;          // fold omega0 onto [0, pi]; columns then count from firstBin
  bool centred = false;       // complex only: frequency -pi in bin 0
};

// parameters: 4 doubles per atom; coefficients: (re, im) per atom; image: rows x binCount,
// overwritten. Codes in this order: 1 when count < 1, rows < 1 or binCount < 1; 11 when
// timeStep < 1; 3 when P < 1; for the real variant 20 when [firstBin, firstBin + binCount) is not
// inside [0, P). Atoms that cannot be placed (alpha not positive, a parameter not finite) add
// nothing. In the complex variant an atom's frequency reach is limited to 8 turns of the circle:
// only an atom narrower than a tenth of a sample reaches further.
[[nodiscard]] Status RenderAdaptiveSpectrogram(const double* parameters, const double* coefficients,
                                               std::int32_t count,
                                               const AdaptiveImageGeometry& geometry,
                                               double* image);

}  // namespace zel::tf
