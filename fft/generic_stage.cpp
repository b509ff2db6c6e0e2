// The generic odd-prime stage: a direct DFT for the primes without kernels that are too small
// for Rader's algorithm to pay (23 and 47). Inputs j and p-j are paired and outputs k and p-k
// come out together, so each output pair costs (p-1)/2 complex products against one table.
#include <type_traits>

#include "fft/plan.h"

namespace zel::fft {

Status BuildGenericStage(FFTStage* stage, std::int32_t p) noexcept {
  stage->genericCos = Buffer<double>::Allocate(std::size_t(p));
  if (!stage->genericCos) return kNoMemory;
  stage->genericSin = Buffer<double>::Allocate(std::size_t(p));
  if (!stage->genericSin) return kNoMemory;
  stage->genericCos[0] = 1;
  stage->genericSin[0] = 0;
  FillUnitCircle(1, p, p - 1, stage->genericCos.data() + 1, stage->genericSin.data() + 1, 1);
  return kOk;
}

// With s_j = x_j + x_(p-j), d_j = x_j - x_(p-j) and the tables C = cos, S = -sin of 2 pi jk/p:
//   X[k]   = x_0 + sum_j (s_j C + i d_j S)
//   X[p-k] = x_0 + sum_j (s_j C - i d_j S),   j = 1..(p-1)/2.
void GenericComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                       const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                       std::ptrdiff_t os) noexcept {
  const double* cosTable = stage.genericCos.data();
  const double* sinTable = stage.genericSin.data();
  const std::int32_t half = (p - 1) / 2;
  double sumRe[24], sumIm[24], diffRe[24], diffIm[24];  // p <= 47
  const double x0Re = inRe[0];
  const double x0Im = inIm[0];
  double totalRe = x0Re;
  double totalIm = x0Im;
  for (std::int32_t j = 1; j <= half; ++j) {
    const double aRe = inRe[j * is], aIm = inIm[j * is];
    const double bRe = inRe[(p - j) * is], bIm = inIm[(p - j) * is];
    sumRe[j] = aRe + bRe;
    sumIm[j] = aIm + bIm;
    diffRe[j] = aRe - bRe;
    diffIm[j] = aIm - bIm;
    totalRe += sumRe[j];
    totalIm += sumIm[j];
  }
  outRe[0] = totalRe;
  outIm[0] = totalIm;
  // Outputs w at a time, each sum in its own accumulators (in the same order as alone), so that
  // the chains of dependent adds run side by side.
  auto outputs = [&]<int w>(std::int32_t k0, std::integral_constant<int, w>) {
    double aRe[w] = {}, aIm[w] = {}, bRe[w] = {}, bIm[w] = {};
    std::int32_t index[w] = {};  // (j*k) mod p
    for (std::int32_t j = 1; j <= half; ++j) {
      for (int q = 0; q < w; ++q) {
        index[q] += k0 + q;
        if (index[q] >= p) index[q] -= p;
        const double c = cosTable[index[q]];
        const double s = sinTable[index[q]];
        aRe[q] += sumRe[j] * c;
        aIm[q] += sumIm[j] * c;
        bRe[q] += diffRe[j] * s;
        bIm[q] += diffIm[j] * s;
      }
    }
    for (int q = 0; q < w; ++q) {
      const std::ptrdiff_t k = k0 + q;
      // i*b = (-bIm, bRe)
      outRe[k * os] = x0Re + aRe[q] - bIm[q];
      outIm[k * os] = x0Im + aIm[q] + bRe[q];
      outRe[(p - k) * os] = x0Re + aRe[q] + bIm[q];
      outIm[(p - k) * os] = x0Im + aIm[q] - bRe[q];
    }
  };
  std::int32_t k = 1;
  for (; k + 2 <= half + 1; k += 2) outputs(k, std::integral_constant<int, 2>{});
  for (; k <= half; ++k) outputs(k, std::integral_constant<int, 1>{});
}

// Real input: X[k] = x_0 + sum_j s_j C + i sum_j d_j S, k = 1..(p-1)/2, stored as halfcomplex
// (Re at k, Im at p-k).
void GenericRealDFT(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os) noexcept {
  const double* cosTable = stage.genericCos.data();
  const double* sinTable = stage.genericSin.data();
  const std::int32_t half = (p - 1) / 2;
  double sum[24], diff[24];
  const double x0 = in[0];
  double total = x0;
  for (std::int32_t j = 1; j <= half; ++j) {
    const double a = in[j * is], b = in[(p - j) * is];
    sum[j] = a + b;
    diff[j] = a - b;
    total += sum[j];
  }
  out[0] = total;
  auto outputs = [&]<int w>(std::int32_t k0, std::integral_constant<int, w>) {
    double re[w] = {}, im[w] = {};
    std::int32_t index[w] = {};
    for (std::int32_t j = 1; j <= half; ++j) {
      for (int q = 0; q < w; ++q) {
        index[q] += k0 + q;
        if (index[q] >= p) index[q] -= p;
        re[q] += sum[j] * cosTable[index[q]];
        im[q] += diff[j] * sinTable[index[q]];
      }
    }
    for (int q = 0; q < w; ++q) {
      const std::ptrdiff_t k = k0 + q;
      out[k * os] = x0 + re[q];
      out[(p - k) * os] = im[q];
    }
  };
  std::int32_t k = 1;
  for (; k + 4 <= half + 1; k += 4) outputs(k, std::integral_constant<int, 4>{});
  for (; k + 2 <= half + 1; k += 2) outputs(k, std::integral_constant<int, 2>{});
  for (; k <= half; ++k) outputs(k, std::integral_constant<int, 1>{});
}

}  // namespace zel::fft
