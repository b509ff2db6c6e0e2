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

}  // namespace zel
