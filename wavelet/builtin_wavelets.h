// The mother wavelets that the continuous wavelet transform knows by code, held as a grid and
// the running integral of the wavelet over it; the transform works from these tables only.
#pragma once

#include <cstdint>

namespace zel::wav {

enum WaveletType : std::int32_t {
  MexicanHat = 0,
  Meyer = 1,
  Morlet = 2,
  UserWavelet = 3,
};

inline constexpr std::int32_t kBuiltinTableLength = 1024;

struct WaveletTable {
  const double* grid;        // x_k, k = 0 .. count-1
  const double* integrated;  // T_k = sum_{i <= k} psi(xi_i) * delta
  std::int32_t count;
};

// The tables of MexicanHat, Meyer and Morlet; false (table untouched) for any other code. The
// tables are computed once, on first use, and are read-only afterwards (safe from any thread).
[[nodiscard]] bool BuiltinWaveletTable(std::int32_t code, WaveletTable* table);

}  // namespace zel::wav
