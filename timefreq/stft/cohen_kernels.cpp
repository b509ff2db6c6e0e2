// The Choi-Williams and cone-shaped kernels, generated once per call. Both are even in Doppler:
// each row is computed for the columns 0 .. D/2 and mirrored about the centre column D/2.
#include <cmath>
#include <numbers>

#include "timefreq/stft/cohen.h"

namespace zel::tf {
namespace {

// max(alpha, 0), with NaN read as 0 (no smoothing) rather than spread through the kernel.
double Spread(double alpha) {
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

void ChoiWilliamsKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  const double a = Spread(alpha);
  const std::int64_t D = columns;
  for (std::int32_t i = 0; i < rows; ++i) {
    double* row = kernel + i * D;
    const double i2 = static_cast<double>(i) * i;
    for (std::int64_t k = 0; k <= D / 2 && k < D; ++k) {
      const double theta = 2 * std::numbers::pi * static_cast<double>(k - D / 2) / D;
      row[k] = Decay(a, i2 * theta * theta);
    }
    MirrorRow(row, D);
  }
}

void ConeKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  const double a = Spread(alpha);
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
