// Exported functions of the two-dimensional filter banks.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank_2d.h"
#include "wavelet/wavra.h"

// The triples become sub[0..3] in argument order. The row pass with lo, then the column pass with
// lo or hi, fills sub1 and sub2. The row pass with hi fills sub3 and sub4 in the same way. Each
// sub-image must be at least ceil((n + L - p) / 2) in both directions. All four are zeroed before
// work and again on any failure.
ZEL_EXPORT int32_t AnalysisFilterBank2D(const double* image, int32_t rows, int32_t columns,
                                        const double* lo, int32_t nLo, const double* hi,
                                        int32_t nHi, int32_t mode, int32_t phase, double* sub1,
                                        int32_t rows1, int32_t cols1, double* sub2, int32_t rows2,
                                        int32_t cols2, double* sub3, int32_t rows3, int32_t cols3,
                                        double* sub4, int32_t rows4, int32_t cols4) {
  return zel::wav::RunEntry([&] {
    // The array lives inside the lambda, and Analyse2D reads it through the decayed pointer only
    // during the call.
    const zel::wav::SubImage sub[4] = {
        {sub1, rows1, cols1}, {sub2, rows2, cols2}, {sub3, rows3, cols3}, {sub4, rows4, cols4}};
    return zel::wav::Analyse2D(image, rows, columns, lo, nLo, hi, nHi, mode, phase, sub);
  });
}

// All four sub-images must share sub1's rows and columns, or the call fails with kLengthMismatch.
// out must be at least 2 rows + p - L by 2 columns + p - L. Example: 5 x 5 sub-images with L = 3
// and p = 0 need out of at least 7 x 7. The whole out block is zeroed before the row merge.
ZEL_EXPORT int32_t SynthesisFilterBank2D(const double* sub1, int32_t rows1, int32_t cols1,
                                         const double* sub2, int32_t rows2, int32_t cols2,
                                         const double* sub3, int32_t rows3, int32_t cols3,
                                         const double* sub4, int32_t rows4, int32_t cols4,
                                         const double* lo, int32_t nLo, const double* hi,
                                         int32_t nHi, int32_t phase, double* out, int32_t outRows,
                                         int32_t outCols) {
  return zel::wav::RunEntry([&] {
    // The sub-images are gathered in the same order as for analysis, so sub1 and sub2 merge into
    // the low half and sub3 and sub4 into the high half.
    const zel::wav::ConstSubImage sub[4] = {
        {sub1, rows1, cols1}, {sub2, rows2, cols2}, {sub3, rows3, cols3}, {sub4, rows4, cols4}};
    return zel::wav::Synthesise2D(sub, lo, nLo, hi, nHi, phase, out, outRows, outCols);
  });
}
