// The direct DFTs of the generic odd-prime stage, written once over a vector of L doubles (a
// double, two-lane or four-lane vector): each vector holds L neighbouring outputs k, whose
// coefficients are one load from the stage's tables laid out by output (generic_stage.cpp), so
// that no index arithmetic runs per product. Each output's sum is taken over j in the same order
// at every width.
//
// Included by generic_stage.cpp and generic_stage_avx2.cpp; the inline namespace of shapes.h
// keeps the copies built with AVX2 apart from the portable ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/lanes.h"
#include "fft/plan.h"

namespace zel::fft {
inline namespace ZEL_FFT_SHAPES_NAMESPACE {

// The stage's coefficient tables, as the DFTs below read them: row j-1 of each holds the
// coefficients of outputs k = 1.. (p-1)/2 for input pair j.
struct GenericTables {
  const double* cos;
  const double* sin;
  std::ptrdiff_t row;
  std::int32_t half;
  GenericTables(const FFTStage& stage, std::int32_t p)
      : cos(stage.genericCos.data()),
        sin(stage.genericSin.data()),
        row(stage.genericRow),
        half((p - 1) / 2) {}
  // The coefficients of input pair j for the outputs from k0 + 1 on.
  const double* CosAt(std::int32_t j, std::int32_t k0) const { return cos + (j - 1) * row + k0; }
  const double* SinAt(std::int32_t j, std::int32_t k0) const { return sin + (j - 1) * row + k0; }
};

// With s_j = x_j + x_(p-j), d_j = x_j - x_(p-j) and the tables C = cos, S = -sin of 2 pi jk/p:
//   X[k]   = x_0 + sum_j (s_j C + i d_j S)
//   X[p-k] = x_0 + sum_j (s_j C - i d_j S),   j = 1..(p-1)/2.
template <class V>
void GenericComplexDFTLanes(const FFTStage& stage, std::int32_t p, const double* inRe,
                            const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                            std::ptrdiff_t os) {
  constexpr int L = kLanes<V>;
  const GenericTables tables(stage, p);
  const std::int32_t half = tables.half;
  double sumRe[kGenericMaxPrime / 2 + 1], sumIm[kGenericMaxPrime / 2 + 1];
  double diffRe[kGenericMaxPrime / 2 + 1], diffIm[kGenericMaxPrime / 2 + 1];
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
  // G vectors of outputs at a time (k = k0+1 ..), each in its own four accumulators, so that
  // enough chains of dependent adds run side by side.
  auto outputs = [&]<int G>(std::int32_t k0, std::integral_constant<int, G>)
      __attribute__((always_inline)) {
    V aRe[G] = {}, aIm[G] = {}, bRe[G] = {}, bIm[G] = {};
    for (std::int32_t j = 1; j <= half; ++j) {
      const double* c = tables.CosAt(j, k0);
      const double* s = tables.SinAt(j, k0);
      for (int g = 0; g < G; ++g) {
        const V cv = LoadLanes<V>(c + g * L);
        const V sv = LoadLanes<V>(s + g * L);
        aRe[g] += sumRe[j] * cv;
        aIm[g] += sumIm[j] * cv;
        bRe[g] += diffRe[j] * sv;
        bIm[g] += diffIm[j] * sv;
      }
    }
    for (int g = 0; g < G; ++g) {
      // i*b = (-bIm, bRe)
      const V upRe = x0Re + aRe[g] - bIm[g], upIm = x0Im + aIm[g] + bRe[g];
      const V downRe = x0Re + aRe[g] + bIm[g], downIm = x0Im + aIm[g] - bRe[g];
      for (int q = 0; q < L; ++q) {
        const std::ptrdiff_t k = k0 + g * L + q + 1;
        if (k > half) break;
        outRe[k * os] = Lane(upRe, q);
        outIm[k * os] = Lane(upIm, q);
        outRe[(p - k) * os] = Lane(downRe, q);
        outIm[(p - k) * os] = Lane(downIm, q);
      }
    }
  };
  std::int32_t k0 = 0;
  for (; k0 + 2 * L <= half; k0 += 2 * L) outputs(k0, std::integral_constant<int, 2>{});
  for (; k0 < half; k0 += L) outputs(k0, std::integral_constant<int, 1>{});
}

// Real input: X[k] = x_0 + sum_j s_j C + i sum_j d_j S, k = 1..(p-1)/2, stored as halfcomplex
// (Re at k, Im at p-k).
template <class V>
void GenericRealDFTLanes(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                         double* out, std::ptrdiff_t os) {
  constexpr int L = kLanes<V>;
  const GenericTables tables(stage, p);
  const std::int32_t half = tables.half;
  double sum[kGenericMaxPrime / 2 + 1], diff[kGenericMaxPrime / 2 + 1];
  const double x0 = in[0];
  double total = x0;
  for (std::int32_t j = 1; j <= half; ++j) {
    const double a = in[j * is], b = in[(p - j) * is];
    sum[j] = a + b;
    diff[j] = a - b;
    total += sum[j];
  }
  out[0] = total;
  auto outputs = [&]<int G>(std::int32_t k0, std::integral_constant<int, G>)
      __attribute__((always_inline)) {
    V re[G] = {}, im[G] = {};
    for (std::int32_t j = 1; j <= half; ++j) {
      const double* c = tables.CosAt(j, k0);
      const double* s = tables.SinAt(j, k0);
      for (int g = 0; g < G; ++g) {
        re[g] += sum[j] * LoadLanes<V>(c + g * L);
        im[g] += diff[j] * LoadLanes<V>(s + g * L);
      }
    }
    for (int g = 0; g < G; ++g) {
      const V up = x0 + re[g];
      for (int q = 0; q < L; ++q) {
        const std::ptrdiff_t k = k0 + g * L + q + 1;
        if (k > half) break;
        out[k * os] = Lane(up, q);
        out[(p - k) * os] = Lane(im[g], q);
      }
    }
  };
  std::int32_t k0 = 0;
  for (; k0 + 4 * L <= half; k0 += 4 * L) outputs(k0, std::integral_constant<int, 4>{});
  for (; k0 + 2 * L <= half; k0 += 2 * L) outputs(k0, std::integral_constant<int, 2>{});
  for (; k0 < half; k0 += L) outputs(k0, std::integral_constant<int, 1>{});
}

}  // namespace ZEL_FFT_SHAPES_NAMESPACE
}  // namespace zel::fft
