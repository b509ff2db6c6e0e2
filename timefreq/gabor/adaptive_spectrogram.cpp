// Rendering chirplet atoms as Gaussian ridges on a grid of times and frequency bins.
#include "timefreq/gabor/adaptive_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "timefreq/gabor/chirplet_atoms.h"

namespace zel::tf {

namespace {

constexpr double kReach = 6.3;              // time reach in standard deviations
constexpr double kReachSquared = 39.69;     // 6.3^2: the exponent where evaluation stops
constexpr double kMaxFrequencyTurns = 8.0;  // complex variant: frequency reach in turns

}  // namespace

Status RenderAdaptiveSpectrogram(const double* parameters, const double* coefficients,
                                 std::int32_t count, const AdaptiveImageGeometry& geo,
                                 double* image) {
  if (count < 1 || geo.rows < 1 || geo.binCount < 1) return kSignalTooShort;
  if (geo.timeStep < 1) return kTimeStepNotPositive;
  if (geo.P < 1) return kBinsNotPowerOfTwo;
  if (geo.real && (geo.firstBin < 0 || geo.firstBin >= geo.P ||
                   std::int64_t{geo.firstBin} + geo.binCount > geo.P)) {
    return kBinRangeOutsideAxis;
  }
  const std::int64_t cols = geo.binCount;
  std::fill(image, image + std::int64_t{geo.rows} * cols, 0.0);
  const double twoPi = 2 * std::numbers::pi;
  const double w = twoPi / static_cast<double>(geo.P);
  const double dt = geo.timeStep;
  for (std::int32_t i = 0; i < count; ++i) {
    const double* p = parameters + 4 * static_cast<std::ptrdiff_t>(i);
    const Chirplet a{p[0], p[1], p[2], p[3]};
    if (!IsPlaceable(a)) continue;
    const double cre = coefficients[2 * i], cim = coefficients[2 * i + 1];
    const double A = 2 * (cre * cre + cim * cim);
    const double r = kReach / std::sqrt(a.alpha);
    const std::int64_t k0 = TruncIndex((a.t0 - r) / dt, 0, geo.rows);
    const std::int64_t k1 =
        std::min<std::int64_t>(CeilIndex((a.t0 + r) / dt, -1, geo.rows) + 1, geo.rows);
    // omega0 folded onto [0, pi] for the real variant, measured from the first image bin.
    const double folded = std::abs(a.omega0 - twoPi * std::floor(a.omega0 / twoPi + 0.5));
    for (std::int64_t k = k0; k < k1; ++k) {
      const double tau = static_cast<double>(k) * dt;
      const double G = -a.alpha * (tau - a.t0) * (tau - a.t0);
      double rho = std::sqrt((kReachSquared - G) * a.alpha);
      double* row = image + k * cols;
      if (geo.real) {
        const double phi = folded + (tau - a.t0) * a.beta - w * geo.firstBin;
        const std::int64_t q0 = TruncIndex((phi - rho) / w, 0, cols);
        const std::int64_t q1 =
            std::min<std::int64_t>(CeilIndex((phi + rho) / w, -1, cols) + 1, cols);
        for (std::int64_t q = q0; q < q1; ++q) {
          const double d = w * static_cast<double>(q) - phi;
          row[q] += A * std::exp(G - d * d / a.alpha);
        }
        continue;
      }
      if (!(rho <= kMaxFrequencyTurns * twoPi)) rho = kMaxFrequencyTurns * twoPi;
      double phi = a.omega0 + (tau - a.t0) * a.beta;
      if (geo.centred) phi -= std::numbers::pi;
      if (!std::isfinite(phi)) continue;
      // Only l mod P and w l - phi matter, so phi is first brought into [0, 2 pi): the span of l
      // then stays within a few turns however far the chirp has run.
      phi = std::fmod(phi, twoPi);  // exact, however large phi is
      if (phi < 0) phi += twoPi;
      // l runs from trunc((phi - rho)/w) to ceil((phi + rho)/w); only the l whose column
      // (l mod P) - firstBin lies in [0, binCount) are visited, one turn of the circle at a time.
      const auto lLo = static_cast<std::int64_t>(std::trunc((phi - rho) / w));
      const auto lHi = static_cast<std::int64_t>(std::ceil((phi + rho) / w));
      const std::int64_t P = geo.P;
      const auto floorDiv = [](std::int64_t numerator, std::int64_t divisor) {
        return numerator >= 0 ? numerator / divisor : -((-numerator + divisor - 1) / divisor);
      };
      for (std::int64_t turn = floorDiv(lLo - geo.firstBin, P);
           turn <= floorDiv(lHi - geo.firstBin, P); ++turn) {
        const std::int64_t base = turn * P + geo.firstBin;  // l of column 0 in this turn
        const std::int64_t from = std::max(lLo, base), to = std::min(lHi, base + cols - 1);
        for (std::int64_t l = from; l <= to; ++l) {
          const double d = w * static_cast<double>(l) - phi;
          row[l - base] += A * std::exp(G - d * d / a.alpha);
        }
      }
    }
  }
  const double scale = 1.0 / static_cast<double>(geo.P);
  for (std::int64_t n = 0; n < std::int64_t{geo.rows} * cols; ++n) image[n] *= scale;
  return kOk;
}

}  // namespace zel::tf
