// The six entropy measures that rate the coefficients of a wavelet-packet node, and the range of
// the parameter each one takes when a decomposition is asked to use it.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

enum EntropyType : std::int32_t {
  EntropyShannon = 0,    // -sum s^2 ln s^2 over s != 0
  EntropyThreshold = 1,  // #{ |s| > x }
  EntropySure = 2,       // e x^2 + (2e - n) + sum_{s^2 <= x^2} s^2,   e = #{ s^2 > x^2 }
  EntropyNorm = 3,       // sum |s|^x
  EntropyLogEnergy = 4,  // sum ln s^2 over s != 0
  EntropyUser = 5,       // x itself
};

// The measure `type` of the n values s (n <= 0: no values) with parameter x into *value.
// kBadTableChoice (nothing written) for a type outside 0..5.
[[nodiscard]] Status ComputeEntropy(const double* s, std::int64_t n, std::int32_t type, double x,
                                    double* value);

// What a decomposition accepts: kBadTableChoice for an unknown type, kBadEntropyParameter for
// thresholds (types 1, 2) with x <= 0 or a norm (type 3) with x < 1 (NaN fails both), else kOk.
[[nodiscard]] Status CheckEntropySettings(std::int32_t type, double x);

}  // namespace zel::wav
