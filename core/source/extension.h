// Boundary extension: E samples before the first and after the last sample of a finite signal,
// made up according to an extension mode, for framing and for filter banks. Drawn for the
// signal 1 2 3 and E = 5 (left extension | signal | right extension; h = the taper weights):
//
//   ExtZero               0  0  0  0  0 | 1 2 3 | 0  0  0  0  0
//   ExtSymmetric          0  0  3  2  1 | 1 2 3 | 3  2  1  0  0     one reflection, end repeated
//   ExtPeriodic           2  3  1  2  3 | 1 2 3 | 1  2  3  1  2     period len, wraps as needed
//   ExtWindowedSymmetric  0  0 3h 2h 1h | 1 2 3 | 3h 2h 1h 0  0     ExtSymmetric times a taper
//   ExtUser               (caller's)    | 1 2 3 | (caller's)
//   ExtLinear            -4 -3 -2 -1  0 | 1 2 3 | 4  5  6  7  8     line through 2 end samples
//   ExtQuadratic         16  9  4  1  0 | 1 4 9 | 16 25 36 49 64    parabola through 3 end samples
//                                                                    (drawn on 1 4 9)
//
// ExtUser is the caller's own extension (the wavelet filter banks take it as given); this routine
// does not produce it.
#pragma once

#include <cstdint>

#include "core/source/status.h"

namespace zel {

enum ExtensionMode : std::int32_t {
  ExtZero = 0,
  ExtSymmetric = 1,
  ExtPeriodic = 2,
  ExtWindowedSymmetric = 3,
  ExtUser = 4,
  ExtLinear = 5,
  ExtQuadratic = 6,
};

// Fills left[0 .. E-1] (natural order: left[E-1] is the sample just before x[0]) and
// right[0 .. E-1] (right[0] just after x[len-1]) from the len samples of x. Returns
//   0                   done (E = 0 writes nothing);
//   kExtensionBadMode   mode ExtUser, above ExtQuadratic or negative;
//   kExtensionTooShort  len <= 0, E < 0, ExtLinear with len < 2, ExtQuadratic with len < 3;
//   kNoMemory           the taper of ExtWindowedSymmetric can't be made.
// On any failure nothing is written.
[[nodiscard]] Status ExtendBoundaries(const double* x, std::int32_t len, std::int32_t mode,
                                      std::int32_t extension, double* left, double* right);

// The same for complex samples stored as interleaved (re, im) pairs: x holds 2·len doubles,
// left and right receive 2·E doubles each. Every mode treats the real and the imaginary parts as
// two real signals (for ExtZero, ExtSymmetric and ExtPeriodic that is moving whole samples).
[[nodiscard]] Status ExtendBoundariesComplex(const double* x, std::int32_t len, std::int32_t mode,
                                             std::int32_t extension, double* left, double* right);

}  // namespace zel
