// Exported functions of the filter pairs, the one-level filter banks and the multirate filters.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/decimation.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/interpolation.h"
#include "wavelet/wavra.h"

// Lengths are not validated (callers check them), but a pair whose L = M - 1 is no int32 (M of
// 2^31, or a negative length whose M - 1 wraps) is refused with extLen untouched.
ZEL_EXPORT int32_t OutFilterLen(int32_t lowLen, int32_t highLen, int32_t* extLen) {
  // CommonFilterLength gives an int64 M for the pair, and the shared extension is L = M - 1.
  const std::int64_t extension = zel::wav::CommonFilterLength(lowLen, highLen) - 1;
  // The range test runs in int64 before the narrowing cast, so the cast below only ever sees a
  // value that fits.
  if (extension < INT32_MIN || extension >= INT32_MAX) return zel::wav::kBadFilterLength;
  *extLen = static_cast<int32_t>(extension);
  return zel::kOk;
}

// This is not wrapped in RunEntry. A null from zel::New is returned as it is; otherwise both
// pointers start null and both counts zero.
ZEL_EXPORT CoeffMox* AllocCoeffMox(void) {
  CoeffMox* record = zel::New<CoeffMox>();
  if (record != nullptr) *record = CoeffMox{nullptr, 0, nullptr, 0};
  return record;
}

// A null record is refused rather than dereferenced.
ZEL_EXPORT int32_t FreeCoeffMox(CoeffMox* record) {
  // This check comes first and the call is not wrapped in RunEntry, so a null record returns
  // kBadLength before any free is attempted.
  if (record == nullptr) return zel::wav::kBadLength;
  // Both arrays of the record go before the record itself. After this the caller's pointer is
  // dangling and must not be passed here again.
  zel::Free(record->first);
  zel::Free(record->second);
  zel::Delete(record);
  return zel::kOk;
}

// All arguments pass unchanged to Analyse. Each output gets at most nOutLow or nOutHigh values,
// and entries beyond K are zeroed.
ZEL_EXPORT int32_t AnalysisFilterBank(const double* x, int32_t n, const double* lo, int32_t nLo,
                                      const double* hi, int32_t nHi, const double* leftExt,
                                      const double* rightExt, int32_t mode, int32_t phase,
                                      double* outLow, int32_t nOutLow, double* outHigh,
                                      int32_t nOutHigh) {
  return zel::wav::RunEntry([&] {
    return zel::wav::Analyse(x, n, lo, nLo, hi, nHi, leftExt, rightExt, mode, phase, outLow,
                             nOutLow, outHigh, nOutHigh);
  });
}

// No limit is passed, so Synthesise writes all min(2 nA, 2 nD) + p - L samples and out must hold
// that many. Example: nA = nD = 10, L = 3, p = 0 gives 17 samples.
ZEL_EXPORT int32_t SynthesisFilterBank(const double* approx, int32_t nA, const double* detail,
                                       int32_t nD, const double* lo, int32_t nLo, const double* hi,
                                       int32_t nHi, int32_t phase, double* out) {
  return zel::wav::RunEntry(
      [&] { return zel::wav::Synthesise(approx, nA, detail, nD, lo, nLo, hi, nHi, phase, out); });
}

// Both extension arrays are passed with their own lengths, along with the factor and the phase,
// straight to Decimate.
ZEL_EXPORT int32_t DecimationFilter(const double* x, int32_t n, const double* h, int32_t nH,
                                    const double* left, int32_t nLeft, const double* right,
                                    int32_t nRight, int32_t factor, int32_t phase, double* out,
                                    int32_t nOut) {
  return zel::wav::RunEntry([&] {
    return zel::wav::Decimate(x, n, h, nH, left, nLeft, right, nRight, factor, phase, out, nOut);
  });
}

// The filter, the factor, the phase and the output capacity nOut are forwarded to Interpolate.
ZEL_EXPORT int32_t InterpolationFilter(const double* x, int32_t n, const double* h, int32_t nH,
                                       int32_t factor, int32_t phase, double* out, int32_t nOut) {
  return zel::wav::RunEntry(
      [&] { return zel::wav::Interpolate(x, n, h, nH, factor, phase, out, nOut); });
}
