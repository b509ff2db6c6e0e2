// The analytic signal of a real signal: negative frequencies removed, positive ones weighted by
// sqrt(2) (not 2), so that z keeps the energy of x (cos(wn) becomes e^(iwn)/sqrt(2)). Its lag
// products have no aliased negative frequencies, so this path needs no interpolation.
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/wvd.h"

namespace zel::tf {

Status AnalyticSignal(const double* x, std::int32_t len, double* zRe, double* zIm) {
  if (len <= 0) return kSignalTooShort;
  const std::int64_t padded = NextPowerOfTwo(len);
  if (padded > INT32_MAX) return kNoMemory;
  const auto M = static_cast<std::int32_t>(padded);
  // | x padded (M) | X halfcomplex (M) | Z re (M) | Z im (M) |; z reuses the first two.
  auto work = Buffer<double>::Allocate(4 * static_cast<std::uint64_t>(M));
  if (!work) return kNoMemory;
  double* xp = work.data();
  double* X = xp + M;
  double* ZRe = X + M;
  double* ZIm = ZRe + M;
  std::memcpy(xp, x, static_cast<std::size_t>(len) * sizeof(double));
  std::memset(xp + len, 0, static_cast<std::size_t>(M - len) * sizeof(double));
  ScopedPlan plan(M);
  if (!plan) return kNoMemory;
  if (const Status s = fft::RealFFT(plan.get(), xp, X, 1, 1, M); s != kOk) return s;
  std::memset(ZRe, 0, 2 * static_cast<std::size_t>(M) * sizeof(double));
  ZRe[0] = X[0];
  for (std::int32_t k = 1; 2 * k < M; ++k) {
    ZRe[k] = std::numbers::sqrt2 * X[k];
    ZIm[k] = std::numbers::sqrt2 * X[M - k];
  }
  if (M % 2 == 0 && M > 1) ZRe[M / 2] = X[M / 2];
  if (const Status s = fft::InverseComplexFFT(plan.get(), ZRe, ZIm, xp, X, 1, 1, M); s != kOk) {
    return s;
  }
  std::memcpy(zRe, xp, static_cast<std::size_t>(len) * sizeof(double));
  std::memcpy(zIm, X, static_cast<std::size_t>(len) * sizeof(double));
  return kOk;
}

}  // namespace zel::tf
