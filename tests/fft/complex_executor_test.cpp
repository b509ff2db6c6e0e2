// Complex transforms against the extended-precision reference: forward, inverse and round trips
// over lengths covering every factor kind and stage shape, strided access, and the error paths.
// The transforms are checked at every kernel level the processor runs.
#include <gtest/gtest.h>

#include <vector>

#include "fft/plan.h"
#include "tests/fft/fft_reference.h"
#include "tests/fft/vector_levels.h"
#include "tests/support/fault_injection.h"

namespace zel::fft {
namespace {

using reference::LongComplex;

double Bound(std::int32_t n) {
  return n <= 4096 ? 1e-15 : 3e-15;
}

struct PlanHolder {
  explicit PlanHolder(std::int32_t n) : plan(AcquireFFTPlan(n)) {}
  ~PlanHolder() { ReleaseFFTPlan(plan); }
  FFTPlan* plan;
};

std::vector<LongComplex> ToLong(const std::vector<double>& re, const std::vector<double>& im) {
  std::vector<LongComplex> z(re.size());
  for (std::size_t i = 0; i < re.size(); ++i) z[i] = {re[i], im[i]};
  return z;
}

// Every kind of factor and stage: single kernels, two and more kernel stages, generic factors
// at the leaf and in a stage, Rader factors (sub-plans with kernels and with a generic factor)
// at the leaf and in a stage, long twiddle tables up to 2^20; top-level subproblems run whole
// or in batches, the last one short (100000 = 10^5), a generic stage among them (11776 =
// 16 * 23 * 32).
class ComplexFFTAtLevel : public AtVectorLevel {};
ZEL_FFT_TEST_AT_EVERY_LEVEL(ComplexFFTAtLevel);

TEST_P(ComplexFFTAtLevel, MatchesReferenceForwardInverseAndRoundTrip) {
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 1; n <= 100; ++n) lengths.push_back(n);
  for (std::int32_t n : {106,   128,   139,   210,   256,   360,   512,    529,    1000, 1009,
                         1024,  1081,  2048,  2209,  2809,  3127,  3200,   4096,   4800, 8192,
                         10007, 11776, 15015, 16384, 32768, 65536, 100000, 1 << 20}) {
    lengths.push_back(n);
  }
  for (std::int32_t n : lengths) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> re = reference::RandomSignal(n, 1u + n);
    const std::vector<double> im = reference::RandomSignal(n, 7u * n + 3);
    const std::vector<LongComplex> x = ToLong(re, im);
    std::vector<double> outRe(n), outIm(n), backRe(n), backIm(n);

    ASSERT_EQ(ComplexFFT(holder.plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n),
              kOk);
    EXPECT_LE(reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, -1)),
              Bound(n));
    ASSERT_EQ(InverseComplexFFT(holder.plan, outRe.data(), outIm.data(), backRe.data(),
                                backIm.data(), 1, 1, n),
              kOk);
    EXPECT_LE(reference::RelativeRmsError(backRe.data(), backIm.data(), x), Bound(n));

    ASSERT_EQ(
        InverseComplexFFT(holder.plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n),
        kOk);
    EXPECT_LE(reference::RelativeRmsError(outRe.data(), outIm.data(), reference::ComplexDFT(x, +1)),
              Bound(n));
  }
}

// Interleaved complex input (stride 2) into a stride-3 output; the input must stay untouched
// and the gaps of the output must not be written.
TEST_P(ComplexFFTAtLevel, StridedAccessLeavesInputAndGapsAlone) {
  for (std::int32_t n : {1, 12, 23, 53, 106, 1000, 1024, 1081, 4096}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> re = reference::RandomSignal(n, 11u);
    const std::vector<double> im = reference::RandomSignal(n, 12u);
    std::vector<double> interleaved(2 * n);
    for (std::int32_t j = 0; j < n; ++j) {
      interleaved[2 * j] = re[j];
      interleaved[2 * j + 1] = im[j];
    }
    const std::vector<double> original = interleaved;
    const double sentinel = 12345.0;
    std::vector<double> outRe(3 * n, sentinel), outIm(3 * n, sentinel);
    ASSERT_EQ(ComplexFFT(holder.plan, interleaved.data(), interleaved.data() + 1, outRe.data(),
                         outIm.data(), 2, 3, n),
              kOk);
    EXPECT_EQ(interleaved, original);
    std::vector<double> packedRe(n), packedIm(n);
    for (std::int32_t k = 0; k < 3 * n; ++k) {
      if (k % 3 == 0) {
        packedRe[k / 3] = outRe[k];
        packedIm[k / 3] = outIm[k];
      } else {
        ASSERT_EQ(outRe[k], sentinel);
        ASSERT_EQ(outIm[k], sentinel);
      }
    }
    EXPECT_LE(reference::RelativeRmsError(packedRe.data(), packedIm.data(),
                                          reference::ComplexDFT(ToLong(re, im), -1)),
              Bound(n));
  }
}

TEST(ComplexFFT, LengthOneCopies) {
  PlanHolder holder(1);
  ASSERT_NE(holder.plan, nullptr);
  EXPECT_EQ(holder.plan->factorCount, 0);
  const double re = 2.5, im = -4.0;
  double outRe = 0, outIm = 0;
  ASSERT_EQ(ComplexFFT(holder.plan, &re, &im, &outRe, &outIm, 1, 1, 1), kOk);
  EXPECT_EQ(outRe, 2.5);
  EXPECT_EQ(outIm, -4.0);
  ASSERT_EQ(InverseComplexFFT(holder.plan, &re, &im, &outRe, &outIm, 1, 1, 1), kOk);
  EXPECT_EQ(outRe, 2.5);
  EXPECT_EQ(outIm, -4.0);
}

// A length other than the plan's, or no plan, is refused before anything is written.
TEST(ComplexFFT, LengthMismatchWritesNothing) {
  PlanHolder holder(16);
  ASSERT_NE(holder.plan, nullptr);
  const std::vector<double> in(32, 1.0);
  struct Case {
    const FFTPlan* plan;
    std::int32_t n;
  };
  const Case cases[] = {
      {holder.plan, 15}, {holder.plan, 17}, {holder.plan, 0}, {holder.plan, -16}, {nullptr, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<double> outRe(32, 9.0), outIm(32, 9.0);
    EXPECT_EQ(ComplexFFT(c.plan, in.data(), in.data(), outRe.data(), outIm.data(), 1, 1, c.n),
              kComplexLengthMismatch);
    EXPECT_EQ(
        InverseComplexFFT(c.plan, in.data(), in.data(), outRe.data(), outIm.data(), 1, 1, c.n),
        kComplexLengthMismatch);
    EXPECT_EQ(outRe, std::vector<double>(32, 9.0));
    EXPECT_EQ(outIm, std::vector<double>(32, 9.0));
  }
}

// Plans with generic or Rader factors take scratch per transform: when it can't be had the
// transform says so and leaks nothing; plans of kernel factors alone never allocate.
TEST(ComplexFFT, ScratchExhaustionIsReported) {
  for (std::int32_t n : {23, 53, 1081, 2 * 53, 139, 64, 1000}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> re = reference::RandomSignal(n, 5u);
    std::vector<double> outRe(n), outIm(n);
    // Scratch is allocated before anything is written: the transform's own, then that of each
    // Rader sub-transform through its sub-plan. A plan without scratch allocates nothing.
    const bool allocates = PlanScratchSize(*holder.plan) > 0;
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(inverse);
      const auto transform = [&](double* toRe, double* toIm) {
        return inverse ? InverseComplexFFT(holder.plan, re.data(), re.data(), toRe, toIm, 1, 1, n)
                       : ComplexFFT(holder.plan, re.data(), re.data(), toRe, toIm, 1, 1, n);
      };
      std::vector<double> wantRe(n), wantIm(n);
      ASSERT_EQ(transform(wantRe.data(), wantIm.data()), kOk);
      const std::vector<double> untouched(n, -3.0);
      outRe = untouched;
      outIm = untouched;
      const auto last =
          test::FailEachAllocation([&] { return transform(outRe.data(), outIm.data()); }, kNoMemory,
                                   [&](long k) {
                                     EXPECT_EQ(outRe, untouched) << k;
                                     EXPECT_EQ(outIm, untouched) << k;
                                   });
      EXPECT_EQ(last.code, kOk);
      EXPECT_EQ(last.blocksAdded, 0);
      EXPECT_EQ(last.failingRuns > 0, allocates);
      EXPECT_EQ(outRe, wantRe);
      EXPECT_EQ(outIm, wantIm);
    }
  }
}

}  // namespace
}  // namespace zel::fft
