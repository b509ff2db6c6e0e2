// Generating Gaussian chirplets, their supports, and the real waveform of a complex atom.
#include "timefreq/gabor/chirplet_atoms.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zel::tf {

bool IsPlaceable(const Chirplet& atom) {
  return std::isfinite(atom.alpha) && atom.alpha > 0 && std::isfinite(atom.t0) &&
         std::isfinite(atom.omega0) && std::isfinite(atom.beta);
}

void MakeChirplet(const Chirplet& atom, double origin, std::int64_t m, double* out) {
  const double scale = std::sqrt(std::sqrt(atom.alpha / std::numbers::pi));  // (alpha/pi)^(1/4)
  // Buffer index n sits at signal index origin + n, so its distance d from the centre is n - (t0 -
  // origin); origin is a double, so the centre may fall between samples.
  const double centre = atom.t0 - origin;
  for (std::int64_t n = 0; n < m; ++n) {
    const double d = static_cast<double>(n) - centre;
    const double envelope = scale * std::exp(-0.5 * atom.alpha * d * d);
    const double phase = (atom.omega0 + 0.5 * atom.beta * d) * d;
    out[2 * n] = envelope * std::cos(phase);
    out[2 * n + 1] = envelope * std::sin(phase);
  }
}

namespace {

template <class Round>
std::int64_t ClampRounded(double v, std::int64_t lo, std::int64_t hi, Round round) {
  // NaN must be caught before the comparisons below: both would be false for it, and the cast at
  // the end would then receive NaN.
  if (std::isnan(v)) return lo;
  const double r = round(v);
  // Comparing in doubles before casting keeps huge or infinite values out of the int64 conversion;
  // v = 1e30 with hi = 100 gives 100.
  if (r <= static_cast<double>(lo)) return lo;
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t FloorIndex(double v, std::int64_t lo, std::int64_t hi) {
  return ClampRounded(v, lo, hi, [](double x) { return std::floor(x); });
}
std::int64_t CeilIndex(double v, std::int64_t lo, std::int64_t hi) {
  return ClampRounded(v, lo, hi, [](double x) { return std::ceil(x); });
}
std::int64_t TruncIndex(double v, std::int64_t lo, std::int64_t hi) {
  return ClampRounded(v, lo, hi, [](double x) { return std::trunc(x); });
}

// Bounds are clamped to a little beyond [-len, 2 len]: every support is at most 2 len + 1 wide,
// so a clamped bound only ever replaces one that lies wholly outside the signal.
SampleRange RealTransformSupport(const Chirplet& atom, std::int64_t len) {
  SampleRange r;
  if (!IsPlaceable(atom) || len <= 0) return r;
  // Example: len = 10, alpha = 1, t0 = 4 gives w = min(9, 9) = 9, first = trunc(-5) = -5, last =
  // ceil(13) = 13.
  const double w =
      std::min(static_cast<double>(len - 1), kSupportDeviations / std::sqrt(atom.alpha));
  r.first = TruncIndex(atom.t0 - w, -2 * len - 2, 2 * len + 2);
  r.last = CeilIndex(atom.t0 + w, -2 * len - 2, 2 * len + 2);
  if (r.first >= len || r.last < 0) return SampleRange{};
  return r;
}

SampleRange RealExpansionSupport(const Chirplet& atom, std::int64_t len) {
  SampleRange r;
  if (!IsPlaceable(atom) || len <= 0) return r;
  // The reach is rounded to the nearest integer: alpha = 4 gives 9/2 = 4.5, rounded to 5; with t0
  // = 2.5 the range is floor(-2.5) = -3 to floor(7.5) = 7.
  const double reach = std::floor(kSupportDeviations / std::sqrt(atom.alpha) + 0.5);
  const double v = std::min(reach, static_cast<double>(len - 1));
  r.first = FloorIndex(atom.t0 - v, -2 * len - 2, 2 * len + 2);
  r.last = FloorIndex(atom.t0 + v, -2 * len - 2, 2 * len + 2);
  if (r.first >= len || r.last < 0) return SampleRange{};
  return r;
}

SampleRange ComplexSupport(const Chirplet& atom, std::int64_t len) {
  SampleRange r;
  if (!IsPlaceable(atom) || len <= 0) return r;
  const double reach = kSupportDeviations / std::sqrt(atom.alpha);
  r.first = TruncIndex(atom.t0 - reach, 0, len);
  // Example: len = 10, alpha = 1, t0 = 4 gives first = 0 and last = min(10 + 1, 10) - 1 = 9. With
  // t0 = -20, ceil(-11) clamps to -1 and last = -1, so the range is empty.
  r.last = std::min(CeilIndex(atom.t0 + reach, -1, len) + 1, len) - 1;
  return r;
}

bool IsPositiveFrequency(double omega0) {
  const double turns = omega0 / (2 * std::numbers::pi);
  // The fractional part of the turns is in [0, 1): omega0 = -1 gives about 0.841 turns, so it is
  // read as a negative frequency.
  return turns - std::floor(turns) < 0.5;
}

Status SpectralRealPart(const fft::FFTPlan* plan, const double* z, std::int32_t P, bool positive,
                        double* x, double* scratch) {
  // scratch is split into three P-double arrays: the real spectrum, the imaginary spectrum and the
  // halfcomplex input of the inverse.
  double* Zre = scratch;
  double* Zim = scratch + P;
  double* H = scratch + 2 * P;  // halfcomplex: H[k] = Re, H[P - k] = Im of bin k
  // z is interleaved, so real and imaginary parts are read with stride 2 from z and z + 1.
  if (const Status s = fft::ComplexFFT(plan, z, z + 1, Zre, Zim, 2, 1, P); s != kOk) return s;
  const std::int32_t half = P / 2;
  H[0] = Zre[0];
  // For P = 8 this fills k = 1 .. 3 and their mirrors; bin 4 is set separately. For P = 1 only
  // H[0] is written.
  for (std::int32_t k = 1; k < (P + 1) / 2; ++k) {
    if (positive) {
      H[k] = Zre[k];
      H[P - k] = Zim[k];
    } else {  // bin k of the real waveform is conj Z[P - k]
      H[k] = Zre[P - k];
      H[P - k] = -Zim[P - k];
    }
  }
  if (P % 2 == 0 && half > 0) H[half] = Zre[half];
  return fft::InverseRealFFT(plan, H, x, 1, 1, P);
}

// Plans live as long as this holder, so a pointer from Get must not be used after it is destroyed.
PowerOfTwoPlans::~PowerOfTwoPlans() {
  for (fft::FFTPlan* p : plans_) fft::ReleaseFFTPlan(p);
}

const fft::FFTPlan* PowerOfTwoPlans::Get(std::int64_t n) {
  int k = 0;
  while ((std::int64_t{1} << k) < n && k < 31) ++k;
  // A failed acquisition leaves the slot null, so a later call for the same length tries again.
  if (plans_[k] == nullptr) plans_[k] = fft::AcquireFFTPlan(static_cast<std::int32_t>(n));
  return plans_[k];
}

std::int64_t PowerOfTwoAtLeast(std::int64_t n) {
  std::int64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace zel::tf
