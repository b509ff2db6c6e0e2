// Boundary extension. Every mode is written once, for the right side of a strided view of the
// signal; the left side is the right side of the reversed signal written backwards, and a complex
// signal is two real views (stride 2) into two interleaved outputs.
#include "core/source/extension.h"

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "core/source/windows.h"

namespace zel {
namespace {

// Element i of a strided array: base[i * stride]. A negative stride reads or writes backwards.
struct ConstView {
  const double* base;
  std::ptrdiff_t stride;
  double operator[](std::int64_t i) const { return base[i * stride]; }
};
struct View {
  double* base;
  std::ptrdiff_t stride;
  double& operator[](std::int64_t i) const { return base[i * stride]; }
};

// out[k], k = 0 .. e-1, continues x past its last sample x[len-1].
//   taper: for ExtWindowedSymmetric, the weights h[k] = H[E-1+k] of the nearest e samples.
void ExtendRight(ConstView x, std::int64_t len, std::int32_t mode, std::int64_t e,
                 const double* taper, View out) {
  switch (mode) {
    case ExtZero:  //  ... 2 3 | 0 0 0
      for (std::int64_t k = 0; k < e; ++k) out[k] = 0.0;
      break;
    case ExtSymmetric:  //  1 2 3 | 3 2 1 0 0
      for (std::int64_t k = 0; k < e; ++k) out[k] = k < len ? x[len - 1 - k] : 0.0;
      break;
    case ExtPeriodic: {  //  1 2 3 | 1 2 3 1 2
      std::int64_t i = 0;
      for (std::int64_t k = 0; k < e; ++k) {
        out[k] = x[i];
        if (++i == len) i = 0;
      }
      break;
    }
    case ExtWindowedSymmetric:  //  1 2 3 | 3h0 2h1 1h2 0 0
      for (std::int64_t k = 0; k < e; ++k) out[k] = k < len ? taper[k] * x[len - 1 - k] : 0.0;
      break;
    case ExtLinear: {  //  1 2 3 | 4 5 6: y0 + s (y0 - y1) at s = k + 1 samples past y0
      const double y0 = x[len - 1];
      const double slope = y0 - x[len - 2];
      for (std::int64_t k = 0; k < e; ++k) out[k] = y0 + static_cast<double>(k + 1) * slope;
      break;
    }
    case ExtQuadratic: {
      // Newton's backward form about y0 = x[len-1], with the differences d1 = y0 - y1 and
      // d2 = y0 - 2 y1 + y2: q = y0 + s d1 + s (s + 1) / 2 d2 at s = k + 1 samples past y0.
      const double y0 = x[len - 1];
      const double y1 = x[len - 2];
      const double y2 = x[len - 3];
      const double d1 = y0 - y1;
      const double d2 = (y0 - y1) - (y1 - y2);
      for (std::int64_t k = 0; k < e; ++k) {
        const double s = static_cast<double>(k + 1);
        out[k] = y0 + s * d1 + 0.5 * s * (s + 1.0) * d2;
      }
      break;
    }
    default:
      break;
  }
}

// Both sides of one real view. The left side read from its outer end inwards is
//   left[E-1-k] = (right extension of the reversed signal)[k]:
//   left:  0 0 3 2 1 | 1 2 3 | 3 2 1 0 0  (ExtSymmetric): the same picture mirrored.
void ExtendBoth(ConstView x, std::int64_t len, std::int32_t mode, std::int64_t e,
                const double* taper, View left, View right) {
  const ConstView reversed{x.base + (len - 1) * x.stride, -x.stride};
  const View left_outwards{left.base + (e - 1) * left.stride, -left.stride};
  ExtendRight(reversed, len, mode, e, taper, left_outwards);
  ExtendRight(x, len, mode, e, taper, right);
}

// Checks the arguments, makes the taper when the mode needs one, and extends `parts` real
// views of stride `parts` (1: a real signal; 2: the re and im parts of a complex one).
Status Extend(const double* x, std::int32_t len, std::int32_t mode, std::int32_t extension,
              double* left, double* right, std::ptrdiff_t parts) {
  if (mode < ExtZero || mode > ExtQuadratic || mode == ExtUser) return kExtensionBadMode;
  if (len <= 0 || extension < 0) return kExtensionTooShort;
  if (mode == ExtLinear && len < 2) return kExtensionTooShort;
  if (mode == ExtQuadratic && len < 3) return kExtensionTooShort;
  if (extension == 0) return kOk;
  const std::int64_t e = extension;

  // ExtWindowedSymmetric weighs the k-th mirrored sample by H[E-1+k], H the periodic Hann window
  // of length 2E+1: H[n] = 0.5 - 0.5 cos(2 pi n / (2E+1)). Its peak lies between H[E] and
  // H[E+1], so the sample next to the signal gets less weight than the one after it:
  //   H:  0  ...  H[E-1] H[E] | H[E+1] ... H[2E]
  //               k=0    k=1    k=2        (k <= E-1 used)
  Buffer<double> window;
  const double* taper = nullptr;
  if (mode == ExtWindowedSymmetric) {
    const std::int64_t window_length = 2 * e + 1;
    if (window_length > INT32_MAX) return kNoMemory;  // no taper of that length can be made
    window = Buffer<double>::Allocate(static_cast<std::size_t>(window_length));
    if (!window) return kNoMemory;
    for (double& h : window) h = 1.0;
    const Status made = ApplyWindow(window.data(), static_cast<std::int32_t>(window_length), 1, 0);
    if (made != kOk) return made;
    taper = window.data() + (e - 1);
  }
  for (std::ptrdiff_t part = 0; part < parts; ++part) {
    ExtendBoth(ConstView{x + part, parts}, len, mode, e, taper, View{left + part, parts},
               View{right + part, parts});
  }
  return kOk;
}

}  // namespace

Status ExtendBoundaries(const double* x, std::int32_t len, std::int32_t mode,
                        std::int32_t extension, double* left, double* right) {
  return Extend(x, len, mode, extension, left, right, 1);
}

Status ExtendBoundariesComplex(const double* x, std::int32_t len, std::int32_t mode,
                               std::int32_t extension, double* left, double* right) {
  return Extend(x, len, mode, extension, left, right, 2);
}

}  // namespace zel
