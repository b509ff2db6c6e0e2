// The adaptive expansion: a signal rebuilt from chirplet atoms and their coefficients, each atom
// generated over its support of 9 standard deviations only. Atoms whose parameters cannot place
// them (alpha not positive, or any parameter not finite) add nothing.
#pragma once

#include <cstdint>

#include "timefreq/host/codes.h"

namespace zel::tf {

// parameters: 4 doubles per atom (alpha, t0, omega0, beta); coefficients: (re, im) per atom.
// out: length reals, overwritten. The real waveform of each atom is the real part taken in the
// spectrum of c g over a power-of-two buffer. Codes: 1 when length <= 0 or count <= 0, -20001.
[[nodiscard]] Status RealAdaptiveExpansion(const double* parameters, const double* coefficients,
                                           std::int32_t count, std::int32_t length, double* out);
// The same into length interleaved complex values: the sum of c g.
[[nodiscard]] Status ComplexAdaptiveExpansion(const double* parameters, const double* coefficients,
                                              std::int32_t count, std::int32_t length, double* out);

}  // namespace zel::tf
