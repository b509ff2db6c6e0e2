// Multi-level and arbitrary-path discrete wavelet transforms: the one-level filter bank applied
// level by level, the coefficients and their length bookkeeping laid out for the caller.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// DWT over `levels` levels. With K_j = ceil((K_{j-1} + L - p) / 2), K_0 = n, the output ends with
//   out = [ ... untouched ... | approx J (K_J) | detail J (K_J) | ... | detail 1 (K_1) ]
// and the last levels + 2 entries of lengths with K_J, K_J, K_{J-1}, ..., K_1, n. Codes, in the
// order checked: kBadLength n <= 0; kBadFilterLength; kNegativePhase; kBadLevels levels <= 0;
// kBadLength lengthCount < levels + 2; then per level kBadLength when out can't hold the details
// so far, or the code of the analysis step; kBadLength when out can't hold the approximation.
// work, workLength: working room the caller lends (for instance the rest of the block that holds
// out), used when it holds DecomposeWorkLength doubles; otherwise the call allocates its own.
[[nodiscard]] Status Decompose(const double* x, std::int32_t n, const double* lo, std::int32_t nLo,
                               const double* hi, std::int32_t nHi, const double* leftExt,
                               const double* rightExt, std::int32_t levels, std::int32_t mode,
                               std::int32_t phase, double* out, std::int32_t nOut,
                               std::int32_t* lengths, std::int32_t lengthCount,
                               double* work = nullptr, std::int64_t workLength = 0);

// The working doubles of Decompose: two approximations of the widest level.
[[nodiscard]] std::int64_t DecomposeWorkLength(std::int32_t n, std::int32_t extension,
                                               std::int32_t p, std::int32_t levels);

// Inverse of Decompose from its coefficients and its lengthCount = levels + 2 lengths; the first
// nOut reconstructed samples go to out. Codes: kBadLength nCoeffs <= 0 or lengthCount <= 0;
// kBadFilterLength; kNegativePhase; kBadLength lengthCount < 3, a length not positive, lengths
// adding up to more than nCoeffs, a level that synthesises no sample, or nOut outside 0 .. the
// reconstructed length; kNoMemory; the code of a synthesis step.
// work, workLength as for Decompose, with ReconstructWorkLength.
[[nodiscard]] Status Reconstruct(const double* coeffs, std::int32_t nCoeffs,
                                 const std::int32_t* lengths, std::int32_t lengthCount,
                                 const double* lo, std::int32_t nLo, const double* hi,
                                 std::int32_t nHi, std::int32_t phase, double* out,
                                 std::int32_t nOut, double* work = nullptr,
                                 std::int64_t workLength = 0);

// The working doubles of Reconstruct over these lengths with filters of extension L (two
// approximations of the widest inner level); 0 for lengths that it refuses.
[[nodiscard]] std::int64_t ReconstructWorkLength(const std::int32_t* lengths,
                                                 std::int32_t lengthCount, std::int32_t extension,
                                                 std::int32_t p);

// One path of pathLen characters ('0' keep the lowpass child, '1' the highpass child). The
// children not followed are appended to side (level 1 first); lengths[l-1] receives the child
// length of level l and lengths[lengthCount-1] receives n. Codes: kBadLength n <= 0; kBadPath
// pathLen < 0; kBadFilterLength; kNegativePhase; kBadLength lengthCount < pathLen + 1; kNoMemory;
// per level the analysis step's code, kBadPath for a character other than '0' or '1',
// kBadLength when side can't hold the next branch; kLengthMismatch when nFinal is too short.
[[nodiscard]] Status DecomposePath(const double* x, std::int32_t n, const char* path,
                                   std::int32_t pathLen, const double* lo, std::int32_t nLo,
                                   const double* hi, std::int32_t nHi, const double* leftExt,
                                   const double* rightExt, std::int32_t mode, std::int32_t phase,
                                   double* finalNode, std::int32_t nFinal, double* side,
                                   std::int32_t nSide, std::int32_t* lengths,
                                   std::int32_t lengthCount);

// Climbs the path back from the final node and the side branches to the signal, whose
// lengths[lengthCount-1] samples go to out. Codes: kBadLength nFinal, nSide or lengthCount <= 0;
// kBadFilterLength; kNegativePhase; kBadPath pathLen < 0; kBadLength lengthCount < pathLen + 1
// or side lengths adding up to more than nSide; kLengthMismatch a level that synthesises no
// sample; kNoMemory; per level kBadPath for a bad character or the synthesis step's code;
// kBadLength when fewer samples were reconstructed than the signal length; kLengthMismatch
// when nOut is below the signal length.
[[nodiscard]] Status ReconstructPath(const double* finalNode, std::int32_t nFinal,
                                     const double* side, std::int32_t nSide,
                                     const std::int32_t* lengths, std::int32_t lengthCount,
                                     const char* path, std::int32_t pathLen, const double* lo,
                                     std::int32_t nLo, const double* hi, std::int32_t nHi,
                                     std::int32_t phase, double* out, std::int32_t nOut);

}  // namespace zel::wav
