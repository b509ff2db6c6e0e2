// Exported functions of the multi-level and arbitrary-path discrete wavelet transforms.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/dwt.h"
#include "wavelet/entry.h"
#include "wavelet/wavra.h"

// No work buffer is passed, so Decompose sees nullptr and 0 and allocates its own working room.
// The caller sizes out and lengths by the layout in dwt.h, with at least levels + 2 length
// entries.
ZEL_EXPORT int32_t DWT(const double* x, int32_t n, const double* lo, int32_t nLo, const double* hi,
                       int32_t nHi, const double* leftExt, const double* rightExt, int32_t levels,
                       int32_t mode, int32_t phase, double* out, int32_t nOut, int32_t* lengths,
                       int32_t lengthCount) {
  return zel::wav::RunEntry([&] {
    return zel::wav::Decompose(x, n, lo, nLo, hi, nHi, leftExt, rightExt, levels, mode, phase, out,
                               nOut, lengths, lengthCount);
  });
}

// This is also called without working room, so Reconstruct allocates it. The lengths are the
// levels + 2 entries that DWT wrote, with K_J twice and n last. The same filter pair and phase as
// in the analysis give back the signal.
ZEL_EXPORT int32_t invDWT(const double* coeffs, int32_t nCoeffs, const int32_t* lengths,
                          int32_t lengthCount, const double* lo, int32_t nLo, const double* hi,
                          int32_t nHi, int32_t phase, double* out, int32_t nOut) {
  return zel::wav::RunEntry([&] {
    return zel::wav::Reconstruct(coeffs, nCoeffs, lengths, lengthCount, lo, nLo, hi, nHi, phase,
                                 out, nOut);
  });
}

// Each character of path picks one child per level. The branches not followed fill side, level 1
// first. lengths must have room for pathLen + 1 entries, the last receiving n.
ZEL_EXPORT int32_t ArbitraryDWT(const double* x, int32_t n, const char* path, int32_t pathLen,
                                const double* lo, int32_t nLo, const double* hi, int32_t nHi,
                                const double* leftExt, const double* rightExt, int32_t mode,
                                int32_t phase, double* finalNode, int32_t nFinal, double* side,
                                int32_t nSide, int32_t* lengths, int32_t lengthCount) {
  return zel::wav::RunEntry([&] {
    return zel::wav::DecomposePath(x, n, path, pathLen, lo, nLo, hi, nHi, leftExt, rightExt, mode,
                                   phase, finalNode, nFinal, side, nSide, lengths, lengthCount);
  });
}

// This needs the same path, lengths, side and final node that ArbitraryDWT produced. The signal
// length is taken from lengths[lengthCount-1], and nOut must reach it or the call fails with
// kLengthMismatch.
ZEL_EXPORT int32_t ArbitraryInvDWT(const double* finalNode, int32_t nFinal, const double* side,
                                   int32_t nSide, const int32_t* lengths, int32_t lengthCount,
                                   const char* path, int32_t pathLen, const double* lo, int32_t nLo,
                                   const double* hi, int32_t nHi, int32_t phase, double* out,
                                   int32_t nOut) {
  return zel::wav::RunEntry([&] {
    return zel::wav::ReconstructPath(finalNode, nFinal, side, nSide, lengths, lengthCount, path,
                                     pathLen, lo, nLo, hi, nHi, phase, out, nOut);
  });
}
