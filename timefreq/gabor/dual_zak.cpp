// The mode-0 dual window through the Zak domain. With c = gcd(dM, N), p = dM/c, q = N/c and
// d = L/(c p q), phase i = r + c s (r < c) of the circular system reads the window only at
// r + c t, and its entry depends on t = s + j q + k p mod pqd. Splitting the rows
// j = j0 + p j1 and the unknowns k = k0 + q k1 leaves H_i[(j0,j1)][(k0,k1)] = b_{j0,k0}[j1 + k1
// mod d]: a d x d Hankel-circulant in (j1, k1) for every (j0, k0). The unitary DFT of length d on
// both sides turns it into d independent p x q complex blocks
//
//   B_l[j0][k0] = sum_u b_{j0,k0}[u] e^(-2 pi i l u/d),   l < d,
//
// whose singular values, together, are those of H_i. The minimum-norm solution of
// H_i g = e_0/dM is therefore, exactly, g[k0 + q k1] = (1/(d dM)) sum_l e^(-2 pi i k1 l/d) x_l[k0]
// with x_l = column 0 of B_l^+, the same threshold applying block by block. Each block is
// inverted through its real 2p x 2q embedding [[Re B, -Im B], [Im B, Re B]], which has every
// singular value of B twice; a 1 x q block (dM divides N) is inverted in closed form.
#include <cmath>
#include <cstddef>
#include <numeric>

#include "core/source/linalg/products.h"
#include "core/source/linalg/pseudo_inverse.h"
#include "core/source/memory/allocation.h"
#include "fft/fft.h"
#include "timefreq/gabor/dual_window.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {
namespace {

// Column 0 of the pseudo-inverse of the p x q complex block whose entries are at
// re[(j0 q + k0) d], im[...] (stride d between k0, q d between j0) into xRe/xIm[k0 d].
// embedding and inverse hold 4 p q doubles each.
[[nodiscard]] Status BlockColumnZero(const double* re, const double* im, std::int32_t p,
                                     std::int32_t q, std::int32_t d, double* xRe, double* xIm,
                                     double* embedding, double* inverse) {
  if (p == 1) {
    // A row v has the one singular value |v| and pseudo-inverse conj(v)/|v|^2.
    double norm2 = 0.0;
    for (std::int32_t k0 = 0; k0 < q; ++k0) {
      const std::size_t at = static_cast<std::size_t>(k0) * d;
      norm2 += re[at] * re[at] + im[at] * im[at];
    }
    const bool kept = std::sqrt(norm2) > kDualTolerance;
    for (std::int32_t k0 = 0; k0 < q; ++k0) {
      const std::size_t at = static_cast<std::size_t>(k0) * d;
      xRe[at] = kept ? re[at] / norm2 : 0.0;
      xIm[at] = kept ? -im[at] / norm2 : 0.0;
    }
    return kOk;
  }
  // q > p here (coprime, and N >= dM): the embedding R (2p x 2q) is wide, so its transpose
  // T (2q x 2p, T[kk][jj] = R[jj][kk]) is what goes to the pseudo-inverse, tall.
  const std::int32_t rows = 2 * q, cols = 2 * p;
  for (std::int32_t j0 = 0; j0 < p; ++j0) {
    for (std::int32_t k0 = 0; k0 < q; ++k0) {
      const std::size_t at = (static_cast<std::size_t>(j0) * q + k0) * d;
      const double a = re[at], b = im[at];
      embedding[k0 * cols + j0] = a;            // R[j0][k0]
      embedding[(q + k0) * cols + j0] = -b;     // R[j0][q + k0]
      embedding[k0 * cols + p + j0] = b;        // R[p + j0][k0]
      embedding[(q + k0) * cols + p + j0] = a;  // R[p + j0][q + k0]
    }
  }
  if (const Status s = PseudoInverse(embedding, rows, cols, kDualTolerance, inverse); s != kOk) {
    return s;
  }
  // inverse = T^+ = (R^+)^T, 2p x 2q: column 0 of R^+ is its row 0, real parts then imaginary.
  for (std::int32_t k0 = 0; k0 < q; ++k0) {
    xRe[static_cast<std::size_t>(k0) * d] = inverse[k0];
    xIm[static_cast<std::size_t>(k0) * d] = inverse[q + k0];
  }
  return kOk;
}

}  // namespace

Status GaborDualWindowByZak(const double* window, std::int32_t L, std::int32_t dM, std::int32_t N,
                            double* dual) {
  // The SVD path refuses a matrix holding an invalid value; every window sample is in one.
  if (HasNonFinite(window, static_cast<std::size_t>(L))) return kInvalidMatrixValue;
  const std::int32_t c = std::gcd(dM, N);
  const std::int32_t p = dM / c, q = N / c;
  const std::int32_t d = L / N / p;                                  // L / (c p q)
  const std::int64_t period = static_cast<std::int64_t>(p) * q * d;  // L / c
  const std::size_t blocks = static_cast<std::size_t>(p) * q * d;
  const std::size_t unknowns = static_cast<std::size_t>(q) * d;
  const std::size_t small = p > 1 ? 4 * static_cast<std::size_t>(p) * q : 0;
  // sequence (re, zero im), spectra of every (j0, k0), the columns x_l, one transform, blocks
  auto work = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(d) + 2 * blocks +
                                       2 * unknowns + 2 * static_cast<std::size_t>(d) + 2 * small);
  if (!work) return kNoMemory;
  double* seqRe = work.data();
  double* seqIm = seqRe + d;
  double* specRe = seqIm + d;
  double* specIm = specRe + blocks;
  double* xRe = specIm + blocks;
  double* xIm = xRe + unknowns;
  double* outRe = xIm + unknowns;
  double* outIm = outRe + d;
  double* embedding = outIm + d;
  double* inverse = embedding + small;
  for (std::int32_t u = 0; u < d; ++u) seqIm[u] = 0.0;
  ScopedPlan plan(d);
  if (!plan) return kNoMemory;

  const double scale = 1.0 / (static_cast<double>(d) * dM);
  for (std::int32_t i = 0; i < dM; ++i) {
    const std::int32_t r = i % c, s = i / c;
    for (std::int32_t j0 = 0; j0 < p; ++j0) {
      for (std::int32_t k0 = 0; k0 < q; ++k0) {
        std::int64_t t =
            (s + static_cast<std::int64_t>(j0) * q + static_cast<std::int64_t>(k0) * p) % period;
        for (std::int32_t u = 0; u < d; ++u) {
          seqRe[u] = window[r + static_cast<std::int64_t>(c) * t];
          t += static_cast<std::int64_t>(p) * q;
          if (t >= period) t -= period;
        }
        const std::size_t at = (static_cast<std::size_t>(j0) * q + k0) * d;
        if (const Status st =
                fft::ComplexFFT(plan.get(), seqRe, seqIm, specRe + at, specIm + at, 1, 1, d);
            st != kOk) {
          return st;
        }
      }
    }
    for (std::int32_t l = 0; l < d; ++l) {
      if (const Status st = BlockColumnZero(specRe + l, specIm + l, p, q, d, xRe + l, xIm + l,
                                            embedding, inverse);
          st != kOk) {
        return st;
      }
    }
    for (std::int32_t k0 = 0; k0 < q; ++k0) {
      const std::size_t at = static_cast<std::size_t>(k0) * d;
      if (const Status st = fft::ComplexFFT(plan.get(), xRe + at, xIm + at, outRe, outIm, 1, 1, d);
          st != kOk) {
        return st;
      }
      for (std::int32_t k1 = 0; k1 < d; ++k1) {
        const std::int64_t k = k0 + static_cast<std::int64_t>(q) * k1;
        dual[i + k * dM] = outRe[k1] * scale;
      }
    }
  }
  return kOk;
}

}  // namespace zel::tf
