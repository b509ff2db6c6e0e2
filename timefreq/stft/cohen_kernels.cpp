// The Choi-Williams and cone-shaped kernels, generated once per call. Both are even in Doppler:
// each row is computed for the columns 0 .. D/2 and mirrored about the centre column D/2.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "timefreq/stft/cohen.h"

namespace zel::tf {
namespace {

// max(alpha, 0), with NaN read as 0 (no smoothing) rather than spread through the kernel.
double SmoothingSpread(double alpha) {
  return alpha > 0 ? alpha : 0.0;
}

// exp(-a t) for t >= 0, 1 when t = 0 even for an infinite a (whose 0 * inf would be NaN).
double Decay(double a, double t) {
  return t == 0 ? 1.0 : std::exp(-a * t);
}

// Columns above D/2 mirror those below: K[k] = K[D - k].
void MirrorRow(double* row, std::int64_t D) {
  for (std::int64_t k = D / 2 + 1; k < D; ++k) row[k] = row[D - k];
}

}  // namespace

// Along a column, exp(-a i^2 theta^2) = c^(i^2) with c = exp(-a theta^2): v(i+1) = v(i) s(i)
// with s(i) = c^(2i+1) and s(i+1) = s(i) c^2, two products per value instead of an exp. The
// rounding of s and c^2 grows through the recurrence (about r^2 ulps after r rows), so v and s
// are taken afresh from exp every kAnchor rows. Values below 1e-300 are taken as 0, which keeps
// subnormals out of the products. Columns go in groups of kGroup so each row is written a cache
// line at a time.
void ChoiWilliamsKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  constexpr std::int64_t kGroup = 8;
  constexpr std::int32_t kAnchor = 16;
  constexpr double kNegligible = 1e-300;
  const double a = SmoothingSpread(alpha);
  const std::int64_t D = columns;
  const std::int64_t computed = std::min(D / 2 + 1, D);  // columns 0 .. D/2
  for (std::int64_t k0 = 0; k0 < computed; k0 += kGroup) {
    const std::int64_t count = std::min(kGroup, computed - k0);
    double theta2[kGroup], v[kGroup], s[kGroup], c2[kGroup];
    for (std::int64_t g = 0; g < count; ++g) {
      const double theta = 2 * std::numbers::pi * static_cast<double>(k0 + g - D / 2) / D;
      theta2[g] = theta * theta;
      c2[g] = Decay(a, 2 * theta2[g]);
    }
    for (std::int32_t i = 0; i < rows; ++i) {
      double* row = kernel + i * D + k0;
      if (i % kAnchor == 0) {
        const double ii = static_cast<double>(i) * i;
        for (std::int64_t g = 0; g < count; ++g) {
          v[g] = Decay(a, ii * theta2[g]);
          s[g] = Decay(a, (2.0 * i + 1) * theta2[g]);
        }
      }
      for (std::int64_t g = 0; g < count; ++g) {
        row[g] = v[g] < kNegligible ? 0.0 : v[g];
        v[g] = row[g] * s[g];
        s[g] = s[g] < kNegligible ? 0.0 : s[g] * c2[g];
      }
    }
  }
  for (std::int32_t i = 0; i < rows; ++i) MirrorRow(kernel + i * D, D);
}

void ConeKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  const double a = SmoothingSpread(alpha);
  const std::int64_t D = columns;
  for (std::int32_t i = 0; i < rows; ++i) {
    double* row = kernel + i * D;
    const double b = Decay(a, static_cast<double>(i) * i);
    for (std::int64_t k = 0; k <= D / 2 && k < D; ++k) {
      const double u = static_cast<double>(k - D / 2) * i * std::numbers::pi / D;
      row[k] = u == 0 ? b : b * std::sin(u) / u;
    }
    MirrorRow(row, D);
  }
}

}  // namespace zel::tf
