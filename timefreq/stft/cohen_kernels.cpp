// The Choi-Williams and cone-shaped kernels, generated a row (one lag) at a time. Both are even
// in Doppler: each row is computed for the columns 0 .. D/2 and mirrored about the centre
// column D/2.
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
// subnormals out of the products. Each column's recurrence is its own, so making the kernel a
// row at a time gives the same values as making it a column at a time.
GeneratedKernel::GeneratedKernel(std::int32_t rows, std::int64_t columns, double alpha)
    : rows_(rows), columns_(columns), a_(SmoothingSpread(alpha)) {}

Status ChoiWilliamsRows::Init() {
  const std::int64_t D = columns_;
  const std::int64_t computed = std::min(D / 2 + 1, D);  // columns 0 .. D/2
  block_ = Buffer<double>::Allocate(static_cast<std::uint64_t>(D + 4 * computed));
  if (!block_) return kNoMemory;
  double* theta2 = block_.data() + D;
  double* c2 = theta2 + 3 * computed;
  for (std::int64_t k = 0; k < computed; ++k) {
    const double theta = 2 * std::numbers::pi * static_cast<double>(k - D / 2) / D;
    theta2[k] = theta * theta;
    c2[k] = Decay(a_, 2 * theta2[k]);
  }
  return kOk;
}

const double* ChoiWilliamsRows::Row(std::int32_t i) {
  constexpr std::int32_t kAnchor = 16;
  constexpr double kNegligible = 1e-300;
  const std::int64_t D = columns_;
  const std::int64_t computed = std::min(D / 2 + 1, D);
  double* row = block_.data();
  double* theta2 = row + D;
  double* v = theta2 + computed;
  double* s = v + computed;
  const double* c2 = s + computed;
  if (i % kAnchor == 0) {
    const double ii = static_cast<double>(i) * i;
    for (std::int64_t k = 0; k < computed; ++k) {
      v[k] = Decay(a_, ii * theta2[k]);
      s[k] = Decay(a_, (2.0 * i + 1) * theta2[k]);
    }
  }
  for (std::int64_t k = 0; k < computed; ++k) {
    row[k] = v[k] < kNegligible ? 0.0 : v[k];
    v[k] = row[k] * s[k];
    s[k] = s[k] < kNegligible ? 0.0 : s[k] * c2[k];
  }
  MirrorRow(row, D);
  return row;
}

Status ConeRows::Init() {
  row_ = Buffer<double>::Allocate(static_cast<std::size_t>(columns_));
  return row_ ? kOk : kNoMemory;
}

const double* ConeRows::Row(std::int32_t i) {
  const std::int64_t D = columns_;
  double* row = row_.data();
  const double b = Decay(a_, static_cast<double>(i) * i);
  for (std::int64_t k = 0; k <= D / 2 && k < D; ++k) {
    const double u = static_cast<double>(k - D / 2) * i * std::numbers::pi / D;
    row[k] = u == 0 ? b : b * std::sin(u) / u;
  }
  MirrorRow(row, D);
  return row;
}

namespace {

template <class Generator>
Status WholeKernel(Generator generator, double* kernel) {
  if (const Status s = generator.Init(); s != kOk) return s;
  const std::int64_t D = generator.Columns();
  for (std::int32_t i = 0; i < generator.Rows(); ++i) {
    const double* row = generator.Row(i);
    std::copy(row, row + D, kernel + i * D);
  }
  return kOk;
}

}  // namespace

Status ChoiWilliamsKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  return WholeKernel(ChoiWilliamsRows(rows, columns, alpha), kernel);
}

Status ConeKernel(std::int32_t rows, std::int64_t columns, double alpha, double* kernel) {
  return WholeKernel(ConeRows(rows, columns, alpha), kernel);
}

}  // namespace zel::tf
