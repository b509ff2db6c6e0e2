// The complex transforms: a recursive decimation in time over the plan's factors. At depth l
// the current length g = p*m is split into p interleaved subsequences of length m, each
// transformed into its own block of the output, and the stage of factor l then combines the
// blocks in place:
//
//   X[k + q*m] = sum_r e^(-2 pi i r k/g) Y_r[k] e^(-2 pi i r q/p),   k < m, q < p.
//
// The last two factors are one leaf call: p kernel transforms of length q reading the input at
// stride is*p. Factors with kernels make one call per leaf group and per stage; prime factors
// without kernels (kinds 1 and 2) go column by column through scratch.
#include "fft/plan.h"

namespace zel::fft {
namespace {

struct ComplexRun {
  const FFTPlan& plan;
  double* scratch;
};

// Stage of factor l without kernels, in place on the p*m values out[(r*m + k)*os]: each column
// is twiddled into scratch and transformed back into its place.
Status PrimeComplexStage(const ComplexRun& run, int l, std::int64_t m, double* re, double* im,
                         std::ptrdiff_t s) {
  const std::int32_t p = run.plan.factors[l];
  const FFTStage& stage = *run.plan.stages[l];
  double* columnRe = run.scratch;
  double* columnIm = columnRe + p;
  double* dftScratch = run.scratch + 4 * std::size_t(p);
  for (std::int64_t k = 0; k < m; ++k) {
    for (std::int32_t r = 0; r < p; ++r) {
      columnRe[r] = re[(r * m + k) * s];
      columnIm[r] = im[(r * m + k) * s];
    }
    if (k > 0) {
      const double* wc = stage.twiddleCos.data() + (k - 1) * (p - 1);  // row r at wc[r - 1]
      const double* ws = stage.twiddleSin.data() + (k - 1) * (p - 1);
      for (std::int32_t r = 1; r < p; ++r) {
        const double xRe = columnRe[r], xIm = columnIm[r];
        columnRe[r] = xRe * wc[r - 1] - xIm * ws[r - 1];
        columnIm[r] = xRe * ws[r - 1] + xIm * wc[r - 1];
      }
    }
    const Status status = PrimeComplexDFT(run.plan, l, columnRe, columnIm, 1, re + k * s,
                                          im + k * s, m * s, dftScratch);
    if (status != kOk) return status;
  }
  return kOk;
}

Status Leaf(const ComplexRun& run, int l, const Batch& b, const double* inRe, const double* inIm,
            std::ptrdiff_t is, double* outRe, double* outIm, std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  const int leaf = l + 1;
  return RunLeaves(
      plan, l, b, is, os,
      [&](std::ptrdiff_t in, std::ptrdiff_t out, std::ptrdiff_t js, std::ptrdiff_t howmany,
          std::ptrdiff_t iv, std::ptrdiff_t ov) {
        plan.complexKernel[leaf](inRe + in, inIm + in, outRe + out, outIm + out, js, os, howmany,
                                 iv, ov);
      },
      [&](std::ptrdiff_t in, std::ptrdiff_t out, std::ptrdiff_t js) {
        return PrimeComplexDFT(plan, leaf, inRe + in, inIm + in, js, outRe + out, outIm + out, os,
                               run.scratch);
      });
}

// The stage of factor l, on each subproblem of the batch.
Status Stage(const ComplexRun& run, int l, std::int64_t m, const Batch& b, double* outRe,
             double* outIm, std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  for (std::int64_t v = 0; v < b.count; ++v) {
    double* re = outRe + v * b.ov;
    double* im = outIm + v * b.ov;
    if (plan.kinds[l] == kKernelFactor) {
      plan.complexTwiddleKernel[l](re, im, plan.stages[l]->twiddleCos.data(),
                                   plan.stages[l]->twiddleSin.data(), os, m);
    } else if (const Status status = PrimeComplexStage(run, l, m, re, im, os); status != kOk) {
      return status;
    }
  }
  return kOk;
}

Status Recurse(const ComplexRun& run, int l, std::int64_t g, const Batch& b, const double* inRe,
               const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
               std::ptrdiff_t os) {
  const FFTPlan& plan = run.plan;
  const std::int32_t p = plan.factors[l];
  const std::int64_t m = g / p;
  if (l == plan.factorCount - 2) {
    if (const Status status = Leaf(run, l, b, inRe, inIm, is, outRe, outIm, os); status != kOk) {
      return status;
    }
  } else {
    for (std::int32_t r = 0; r < p; ++r) {
      const Status status = Recurse(run, l + 1, m, b, inRe + r * is, inIm + r * is, is * p,
                                    outRe + r * m * os, outIm + r * m * os, os);
      if (status != kOk) return status;
    }
  }
  return Stage(run, l, m, b, outRe, outIm, os);
}

// The top level: its subproblems go down the recursion one by one, or in batches (see Batch).
Status Transform(const ComplexRun& run, const double* inRe, const double* inIm, std::ptrdiff_t is,
                 double* outRe, double* outIm, std::ptrdiff_t os) {
  return RunTopLevel(
      run.plan, is, os,
      [&](int l, std::int64_t g, const Batch& b, std::ptrdiff_t in, std::ptrdiff_t out,
          std::ptrdiff_t levelStride) {
        return Recurse(run, l, g, b, inRe + in, inIm + in, levelStride, outRe + out, outIm + out,
                       os);
      },
      [&](std::int64_t m) {
        return Stage(run, 0, m, Batch{1, 0, 0}, outRe, outIm, os);
      });
}

}  // namespace

std::size_t PlanScratchSize(const FFTPlan& plan) noexcept {
  std::size_t size = 0;
  for (int i = 0; i < plan.factorCount; ++i) {
    if (plan.kinds[i] == kKernelFactor) continue;
    const std::int32_t p = plan.factors[i];
    // a gathered column and its transform (4p), then the Rader convolution's own
    std::size_t need = 4 * std::size_t(p);
    if (plan.kinds[i] == kRaderFactor) need += RaderScratchSize(*plan.stages[i]);
    if (need > size) size = need;
  }
  return size;
}

Status PrimeComplexDFT(const FFTPlan& plan, int factor, const double* inRe, const double* inIm,
                       std::ptrdiff_t is, double* outRe, double* outIm, std::ptrdiff_t os,
                       double* scratch) noexcept {
  const FFTStage& stage = *plan.stages[factor];
  const std::int32_t p = plan.factors[factor];
  if (plan.kinds[factor] == kGenericFactor) {
    GenericComplexDFT(stage, p, inRe, inIm, is, outRe, outIm, os);
    return kOk;
  }
  return RaderComplexDFT(stage, p, inRe, inIm, is, outRe, outIm, os, scratch);
}

Status ComplexFFT(const FFTPlan* plan, const double* inRe, const double* inIm, double* outRe,
                  double* outIm, std::ptrdiff_t inStride, std::ptrdiff_t outStride,
                  std::int32_t n) noexcept {
  if (!plan || n != plan->length) return kComplexLengthMismatch;
  if (plan->factorCount == 0) {
    outRe[0] = inRe[0];
    outIm[0] = inIm[0];
    return kOk;
  }
  if (HasTwoKernelFactors(*plan)) {
    const std::ptrdiff_t p = plan->factors[0], q = plan->factors[1];
    plan->complexKernel[1](inRe, inIm, outRe, outIm, inStride * p, outStride, p, inStride,
                           q * outStride);
    plan->complexTwiddleKernel[0](outRe, outIm, plan->stages[0]->twiddleCos.data(),
                                  plan->stages[0]->twiddleSin.data(), outStride, q);
    return kOk;
  }
  Buffer<double> scratch;
  if (const std::size_t size = PlanScratchSize(*plan); size > 0) {
    scratch = Buffer<double>::Allocate(size);
    if (!scratch) return kNoMemory;
  }
  const ComplexRun run{*plan, scratch.data()};
  if (plan->factorCount == 1) {
    if (plan->kinds[0] == kKernelFactor) {
      plan->complexKernel[0](inRe, inIm, outRe, outIm, inStride, outStride, 1, 0, 0);
      return kOk;
    }
    // the stage's own scratch after the column space that a single DFT does not use
    return PrimeComplexDFT(*plan, 0, inRe, inIm, inStride, outRe, outIm, outStride,
                           run.scratch + 4 * std::size_t(n));
  }
  return Transform(run, inRe, inIm, inStride, outRe, outIm, outStride);
}

// Inverse by the forward transform: x[j] = (1/n) X'[(n-j) mod n] where X' = FFT(X), so the
// forward result is reversed (indices k and n-k exchanged) and scaled.
Status InverseComplexFFT(const FFTPlan* plan, const double* inRe, const double* inIm, double* outRe,
                         double* outIm, std::ptrdiff_t inStride, std::ptrdiff_t outStride,
                         std::int32_t n) noexcept {
  const Status status = ComplexFFT(plan, inRe, inIm, outRe, outIm, inStride, outStride, n);
  if (status != kOk) return status;
  const double scale = 1.0 / n;
  for (std::int32_t k = 1; k <= (n - 1) / 2; ++k) {
    const std::ptrdiff_t a = k * outStride;
    const std::ptrdiff_t b = (n - k) * outStride;
    const double re = outRe[a], im = outIm[a];
    outRe[a] = outRe[b] * scale;
    outIm[a] = outIm[b] * scale;
    outRe[b] = re * scale;
    outIm[b] = im * scale;
  }
  outRe[0] *= scale;
  outIm[0] *= scale;
  if (n % 2 == 0) {
    outRe[(n / 2) * outStride] *= scale;
    outIm[(n / 2) * outStride] *= scale;
  }
  return kOk;
}

}  // namespace zel::fft
