// The real transforms: the complex executor's recursion on real arrays, with halfcomplex blocks
// in place of complex ones, and the inverse through the Hartley transform so that no inverse
// kernels are needed. The stage of a factor combines p halfcomplex blocks of length m into one
// of length g = p*m; columns k and m-k read and write the same positions, so a column group is
// gathered, transformed and put back without any array-sized scratch.
#include "fft/plan.h"

namespace zel::fft {
namespace {

struct RealRun {
  const FFTPlan& plan;
  double* scratch;
};

Status PrimeRealDFT(const FFTPlan& plan, int factor, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os, double* scratch) {
  const FFTStage& stage = *plan.stages[factor];
  const std::int32_t p = plan.factors[factor];
  if (plan.kinds[factor] == kGenericFactor) {
    GenericRealDFT(stage, p, in, is, out, os);
    return kOk;
  }
  return RaderRealDFT(stage, p, in, is, out, os, scratch);
}

// Stage of an odd prime factor without kernels, in place on p halfcomplex blocks of length m
// (block r at data[r*m*s]). Bin i of the result goes to its halfcomplex place:
//   i < g/2:  Re at i, Im at g-i;   i > g/2:  Re at g-i, -Im at i;   i = g/2: Re only.
Status PrimeRealStage(const RealRun& run, int l, std::int64_t m, double* data, std::ptrdiff_t s) {
  const std::int32_t p = run.plan.factors[l];
  const std::int64_t g = p * m;
  const FFTStage& stage = *run.plan.stages[l];
  double* columnRe = run.scratch;
  double* columnIm = columnRe + p;
  double* binRe = columnIm + p;
  double* binIm = binRe + p;
  double* dftScratch = binIm + p;
  auto at = [&](std::int64_t index) -> double& { return data[index * s]; };
  auto place = [&](std::int64_t column) {
    for (std::int32_t q = 0; q < p; ++q) {
      const std::int64_t i = column + q * m;
      if (2 * i < g) {
        at(i) = binRe[q];
        at(g - i) = binIm[q];
      } else if (2 * i == g) {
        at(i) = binRe[q];
      } else {
        at(g - i) = binRe[q];
        at(i) = -binIm[q];
      }
    }
  };
  // Column 0: the real values Y_r[0] give X[q*m] directly in halfcomplex order at stride m.
  for (std::int32_t r = 0; r < p; ++r) columnRe[r] = at(r * m);
  Status status = PrimeRealDFT(run.plan, l, columnRe, 1, data, m * s, dftScratch);
  if (status != kOk) return status;
  // Columns k and m-k: Y_r[k] = (Re at r*m + k, Im at r*m + m-k), twiddled and transformed.
  for (std::int64_t k = 1; 2 * k < m; ++k) {
    const double* wc = stage.twiddleCos.data() + (k - 1) * (p - 1);  // row r at [r - 1]
    const double* ws = stage.twiddleSin.data() + (k - 1) * (p - 1);
    columnRe[0] = at(k);
    columnIm[0] = at(m - k);
    for (std::int32_t r = 1; r < p; ++r) {
      const double yRe = at(r * m + k), yIm = at(r * m + m - k);
      columnRe[r] = yRe * wc[r - 1] - yIm * ws[r - 1];
      columnIm[r] = yRe * ws[r - 1] + yIm * wc[r - 1];
    }
    status = PrimeComplexDFT(run.plan, l, columnRe, columnIm, 1, binRe, binIm, 1, dftScratch);
    if (status != kOk) return status;
    place(k);
  }
  // Even m, column m/2: real Y_r[m/2] times the column's twiddle e^(-pi i r/p).
  if (m % 2 == 0) {
    const std::int64_t k = m / 2;
    const double* wc = stage.twiddleCos.data() + (k - 1) * (p - 1);
    const double* ws = stage.twiddleSin.data() + (k - 1) * (p - 1);
    columnRe[0] = at(k);
    columnIm[0] = 0;
    for (std::int32_t r = 1; r < p; ++r) {
      const double y = at(r * m + k);
      columnRe[r] = y * wc[r - 1];
      columnIm[r] = y * ws[r - 1];
    }
    status = PrimeComplexDFT(run.plan, l, columnRe, columnIm, 1, binRe, binIm, 1, dftScratch);
    if (status != kOk) return status;
    place(k);
  }
  return kOk;
}

Status Leaf(const RealRun& run, int l, const Batch& b, const double* in, std::ptrdiff_t is,
            double* out, std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  const int leaf = l + 1;
  return RunLeaves(
      plan, l, b, is, os,
      [&](std::ptrdiff_t at, std::ptrdiff_t to, std::ptrdiff_t js, std::ptrdiff_t howmany,
          std::ptrdiff_t iv,
          std::ptrdiff_t ov) { plan.realKernel[leaf](in + at, out + to, js, os, howmany, iv, ov); },
      [&](std::ptrdiff_t at, std::ptrdiff_t to, std::ptrdiff_t js) {
        return PrimeRealDFT(plan, leaf, in + at, js, out + to, os, run.scratch);
      });
}

// The stage of factor l, on each subproblem of the batch.
Status Stage(const RealRun& run, int l, std::int64_t m, const Batch& b, double* out,
             std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  for (std::int64_t v = 0; v < b.count; ++v) {
    if (plan.kinds[l] == kKernelFactor) {
      plan.realTwiddleKernel[l](out + v * b.ov, plan.stages[l]->twiddleCos.data(),
                                plan.stages[l]->twiddleSin.data(), os, m);
    } else if (const Status status = PrimeRealStage(run, l, m, out + v * b.ov, os); status != kOk) {
      return status;
    }
  }
  return kOk;
}

Status Recurse(const RealRun& run, int l, std::int64_t g, const Batch& b, const double* in,
               std::ptrdiff_t is, double* out, std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  const std::int32_t p = plan.factors[l];
  const std::int64_t m = g / p;
  if (l == plan.factorCount - 2) {
    if (const Status status = Leaf(run, l, b, in, is, out, os); status != kOk) return status;
  } else {
    for (std::int32_t r = 0; r < p; ++r) {
      const Status status = Recurse(run, l + 1, m, b, in + r * is, is * p, out + r * m * os, os);
      if (status != kOk) return status;
    }
  }
  return Stage(run, l, m, b, out, os);
}

// The top level: its subproblems go down the recursion one by one, or in batches (see Batch).
Status Transform(const RealRun& run, const double* in, std::ptrdiff_t is, double* out,
                 std::ptrdiff_t os) {
  return RunTopLevel(
      run.plan, is, os,
      [&](int l, std::int64_t g, const Batch& b, std::ptrdiff_t at, std::ptrdiff_t to,
          std::ptrdiff_t levelStride) {
        return Recurse(run, l, g, b, in + at, levelStride, out + to, os);
      },
      [&](std::int64_t m) {
        return Stage(run, 0, m, Batch{1, 0, 0}, out, os);
      });
}

// (a[k], a[n-k]) <- (a[k] - a[n-k], a[k] + a[n-k]) for 0 < k < n/2: halfcomplex <-> Hartley.
void FoldHartley(double* a, std::ptrdiff_t stride, std::int32_t n) {
  for (std::int32_t k = 1; k < (n + 1) / 2; ++k) {
    const double x = a[k * stride], y = a[(n - k) * stride];
    a[k * stride] = x - y;
    a[(n - k) * stride] = x + y;
  }
}

}  // namespace

Status RealFFT(const FFTPlan* plan, const double* in, double* out, std::ptrdiff_t inStride,
               std::ptrdiff_t outStride, std::int32_t n) noexcept {
  if (!plan || n != plan->length) return kRealLengthMismatch;
  if (plan->factorCount == 0) {
    out[0] = in[0];
    return kOk;
  }
  if (plan->halfPlan) {
    // Even samples as real parts, odd ones as imaginary parts: the split input is x at twice
    // its stride, and Z's real and imaginary parts go to the two halves of the output.
    const std::int32_t h = n / 2;
    const Status status = ComplexFFT(plan->halfPlan, in, in + inStride, out, out + h * outStride,
                                     2 * inStride, outStride, h);
    if (status != kOk) return status;
    plan->separateHalfSpectra(out, outStride, n, plan->halfTwiddleCos.data(),
                              plan->halfTwiddleSin.data());
    return kOk;
  }
  if (HasTwoKernelFactors(*plan)) {
    const std::ptrdiff_t p = plan->factors[0], q = plan->factors[1];
    plan->realKernel[1](in, out, inStride * p, outStride, p, inStride, q * outStride);
    plan->realTwiddleKernel[0](out, plan->stages[0]->twiddleCos.data(),
                               plan->stages[0]->twiddleSin.data(), outStride, q);
    return kOk;
  }
  Buffer<double> scratch;
  if (const std::size_t size = PlanScratchSize(*plan); size > 0) {
    scratch = Buffer<double>::Allocate(size);
    if (!scratch) return kNoMemory;
  }
  const RealRun run{*plan, scratch.data()};
  if (plan->factorCount == 1) {
    if (plan->kinds[0] == kKernelFactor) {
      plan->realKernel[0](in, out, inStride, outStride, 1, 0, 0);
      return kOk;
    }
    return PrimeRealDFT(*plan, 0, in, inStride, out, outStride, run.scratch);
  }
  return Transform(run, in, inStride, out, outStride);
}

// With H the Hartley spectrum (H[k] = Re X[k] - Im X[k]), the Hartley transform is its own
// inverse up to n: scale the halfcomplex input by 1/n, turn it into H, take the real transform
// of H and turn that result into its Hartley transform, which is x.
Status InverseRealFFT(const FFTPlan* plan, double* in, double* out, std::ptrdiff_t inStride,
                      std::ptrdiff_t outStride, std::int32_t n) noexcept {
  if (!plan || n != plan->length) return kRealLengthMismatch;
  const double scale = 1.0 / n;
  for (std::int32_t k = 0; k < n; ++k) in[k * inStride] *= scale;
  FoldHartley(in, inStride, n);
  const Status status = RealFFT(plan, in, out, inStride, outStride, n);
  if (status != kOk) return status;
  FoldHartley(out, outStride, n);
  return kOk;
}

}  // namespace zel::fft
