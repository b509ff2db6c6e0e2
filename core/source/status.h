// Codes of the numerical core. They are negative and pass unchanged through every library's
// boundary; each library adds its own positive codes (timefreq/host/codes.h, the wavelet core's).
#pragma once

#include <cstdint>

namespace zel {

using Status = std::int32_t;

inline constexpr Status kOk = 0;
inline constexpr Status kNoMemory = -20001;            // working memory can't be allocated
inline constexpr Status kSizeNotPositive = -20003;     // a length or count not positive
inline constexpr Status kLengthMismatch = -20008;      // lengths that must agree do not
inline constexpr Status kNotPowerOfTwo = -20009;       // a size that must be a power of two is not
inline constexpr Status kBadTableChoice = -20061;      // unrecognised table choice (window type...)
inline constexpr Status kSvdNoConvergence = -20062;    // SVD iteration limit reached
inline constexpr Status kInvalidMatrixValue = -20068;  // NaN or infinity handed to linear algebra
inline constexpr Status kNaNInData = -20104;           // an order statistic asked of data with NaN

// Positive codes that the boundary extension returns itself; the wavelet core's table and
// libchirpa's internal codes give these values the same meaning.
inline constexpr Status kExtensionTooShort = 1;  // signal too short for the mode, or E negative
inline constexpr Status kExtensionBadMode = 4;   // mode not produced by the extension routine

// Dense linear algebra, solvers and fits.
inline constexpr Status kNegativeSize = -20004;         // a matrix product with a negative size
inline constexpr Status kTooFewCoefficients = -20021;   // a least-squares fit with no coefficient
inline constexpr Status kTooFewObservations = -20037;   // fewer observations than coefficients
inline constexpr Status kSingularMatrix = -20041;       // a zero pivot or zero diagonal element
inline constexpr Status kNotPositiveDefinite = -20071;  // Cholesky pivot not positive, or ill posed
inline constexpr Status kNegativePolynomialOrder =
    -20103;                                        // negative polynomial order or fixed count
inline constexpr Status kZeroPivotColumn = 20003;  // LU: a pivot column entirely zero (positive)
inline constexpr Status kOrderCapped = 20031;  // warning: polynomial order above 25, powers capped

}  // namespace zel
