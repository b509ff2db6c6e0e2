// Matching pursuit with Gaussian chirplets: each pass proposes an atom from the coarse search
// table, refines its parameters on a small grid of inner products, removes its projection from
// the residual and refreshes the table around it, until the wanted number of atoms is reached or
// the residual energy stops falling.
#pragma once

#include <cstdint>

#include "timefreq/gabor/chirplet_atoms.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

struct PursuitSettings {
  std::int32_t chirpMode = 0;   // 1: the refinement keeps the chirp rate it starts from
  std::int32_t extension = 0;   // boundary-extension mode for framing the residual
  std::int32_t maxWindow = 0;   // < 8: the power of two nearest to the length
  double refreshWidth = 4.0;    // refreshed half-width in sqrt(2) sigma of the atom; <= 0: 4
  std::int32_t iterations = 0;  // refinement iterations per atom; <= 0: 10
  std::int32_t atomCount = 0;
};

// Where the engine writes: coefficients (re, im per atom) and parameters (4 doubles per atom)
// with room for atomCount atoms; the residual (len reals or len interleaved complex values),
// which may be the signal's own storage.
struct PursuitOutput {
  double* coefficients = nullptr;
  double* parameters = nullptr;
  double* residual = nullptr;
  double energy = 0.0;     // residual energy in percent of the signal's; 0 for a zero signal
  std::int32_t atoms = 0;  // atoms found, at most atomCount
};

// Codes: 1 when len < 8, 15 when atomCount < 0, -20001, -20009 or 19 from the search table,
// the boundary extension's codes (4 for a mode it does not produce), or a transform's code.
[[nodiscard]] Status RealAdaptivePursuit(const double* signal, std::int32_t len,
                                         const PursuitSettings& settings, PursuitOutput* out);
// The same for a complex signal of len interleaved (re, im) samples.
[[nodiscard]] Status ComplexAdaptivePursuit(const double* signal, std::int32_t len,
                                            const PursuitSettings& settings, PursuitOutput* out);

// The largest search window for a signal of len samples: maxWindow < 8 becomes the power of two
// nearest to len on a logarithmic scale; then the smallest power of two >= that.
std::int64_t SearchWindow(std::int32_t maxWindow, std::int32_t len);

// |<x, g>|^2 and <x, g> = sum x[n] conj g[n] of an atom over its support of 9 standard
// deviations inside [0, len); x holds reals, or interleaved complex values when complex.
struct AtomProduct {
  double re = 0, im = 0;
};
AtomProduct InnerProduct(const double* x, std::int64_t len, bool complex, const Chirplet& atom);

// The refinement: a model fit of log |<x, g>|^2 on the grid t0 +- b, omega0 + {-c, 0, c}, which
// estimates the scale, the time centre, the frequency and (unless chirpMode is 1) the chirp
// rate; at most `iterations` rounds of re-estimating the chirp. Atoms at |omega0| < 1e-8 and
// iterations < 1 are left as they are.
Chirplet RefineChirplet(const double* x, std::int64_t len, bool complex, const Chirplet& found,
                        double b, double c, std::int32_t iterations, std::int32_t chirpMode);

}  // namespace zel::tf
