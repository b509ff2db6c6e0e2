// QR factorisation without pivoting, A = Q * R, through LAPACK's LQ factorisation of A^T.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

// A (m x n) = Q * R, r = min(m, n). economy != 0: Q is m x r, R is r x n; economy = 0: Q is
// m x m, R is m x n. Q may be null (not formed); a null R is written over A. R's diagonal may
// be negative (LAPACK's reflector convention). Returns 0, kSizeNotPositive, kInvalidMatrixValue
// or kNoMemory; nothing is written on failure.
[[nodiscard]] Status QRWithoutPivot(double* A, std::int32_t m, std::int32_t n, std::int32_t economy,
                                    double* Q, double* R);

}  // namespace zel
