// Real transforms against the extended-precision reference: halfcomplex forward, the Hartley-based
// inverse, round trips, strided access, small exact cases and the error paths. The transforms
// are checked at every kernel level the processor runs.
#include <gtest/gtest.h>

#include <vector>

#include "fft/plan.h"
#include "tests/fft/fft_reference.h"
#include "tests/fft/vector_levels.h"
#include "tests/support/fault_injection.h"

namespace zel::fft {
namespace {

double Bound(std::int32_t n) {
  return n <= 4096 ? 1e-15 : 3e-15;
}

struct PlanHolder {
  explicit PlanHolder(std::int32_t n) : plan(AcquireFFTPlan(n)) {}
  ~PlanHolder() { ReleaseFFTPlan(plan); }
  FFTPlan* plan;
};

// Lengths covering odd and even lengths and middle columns in every stage kind: kernel stages,
// generic factors (23, 47) and Rader factors at the leaf and in a stage; top-level subproblems
// whole or in batches, the last one short (100000), a generic stage among them (11776). (2^20
// is checked by the complex test and the fft_accuracy tool: both transforms read the same
// twiddle tables.)
class RealFFTAtLevel : public AtVectorLevel {};
ZEL_FFT_TEST_AT_EVERY_LEVEL(RealFFTAtLevel);

TEST_P(RealFFTAtLevel, MatchesReferenceForwardInverseAndRoundTrip) {
  std::vector<std::int32_t> lengths;
  for (std::int32_t n = 1; n <= 100; ++n) lengths.push_back(n);
  for (std::int32_t n :
       {106,  139,  210,  256,  318,  360,  512,   529,   1000,  1009,  1024,  1081,  2048,  2209,
        2809, 3127, 3200, 4096, 4800, 8192, 10007, 11776, 15015, 16384, 32768, 65536, 100000}) {
    lengths.push_back(n);
  }
  for (std::int32_t n : lengths) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> x = reference::RandomSignal(n, 3u + n);
    std::vector<double> spectrum(n), work(n), back(n);

    ASSERT_EQ(RealFFT(holder.plan, x.data(), spectrum.data(), 1, 1, n), kOk);
    EXPECT_LE(reference::RelativeRmsError(spectrum.data(), reference::RealDFT(x)), Bound(n));

    work = spectrum;
    ASSERT_EQ(InverseRealFFT(holder.plan, work.data(), back.data(), 1, 1, n), kOk);
    EXPECT_LE(reference::RelativeRmsError(back.data(), reference::Extended(x)), Bound(n));

    // The inverse of an arbitrary halfcomplex spectrum.
    const std::vector<double> h = reference::RandomSignal(n, 9u * n + 1);
    work = h;
    ASSERT_EQ(InverseRealFFT(holder.plan, work.data(), back.data(), 1, 1, n), kOk);
    EXPECT_LE(reference::RelativeRmsError(back.data(), reference::InverseRealDFT(h)), Bound(n));
  }
}

// Length 2 gives (x0 + x1, x0 - x1); length 4 gives (X0, Re X1, X2, Im X1); both exactly.
TEST(RealFFT, SmallLengthsInHalfcomplexOrder) {
  {
    PlanHolder holder(2);
    const double x[2] = {3.0, 5.0};
    double out[2] = {};
    ASSERT_EQ(RealFFT(holder.plan, x, out, 1, 1, 2), kOk);
    EXPECT_EQ(out[0], 8.0);
    EXPECT_EQ(out[1], -2.0);
  }
  {
    PlanHolder holder(4);
    const double x[4] = {1.0, 2.0, 4.0, 8.0};
    double out[4] = {};
    ASSERT_EQ(RealFFT(holder.plan, x, out, 1, 1, 4), kOk);
    // X1 = (1 - 4) + i(8 - 2)
    EXPECT_EQ(out[0], 15.0);
    EXPECT_EQ(out[1], -3.0);
    EXPECT_EQ(out[2], -5.0);
    EXPECT_EQ(out[3], 6.0);
  }
  {
    PlanHolder holder(1);
    double in = 7.5, out = 0;
    ASSERT_EQ(RealFFT(holder.plan, &in, &out, 1, 1, 1), kOk);
    EXPECT_EQ(out, 7.5);
    ASSERT_EQ(InverseRealFFT(holder.plan, &in, &out, 1, 1, 1), kOk);
    EXPECT_EQ(out, 7.5);
  }
}

// Strided input and output: the forward input is untouched, the gaps of both outputs are not
// written, and the inverse works on its (changed) input in place of scratch.
TEST_P(RealFFTAtLevel, StridedAccessAndInverseOverwritesInput) {
  for (std::int32_t n : {5, 12, 23, 53, 106, 256, 1000, 1024, 1081, 4096, 16384}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> x = reference::RandomSignal(n, 21u);
    std::vector<double> in(2 * n, -1.0);
    for (std::int32_t j = 0; j < n; ++j) in[2 * j] = x[j];
    const std::vector<double> original = in;
    const double sentinel = 4321.0;
    std::vector<double> spectrum(3 * n, sentinel);
    ASSERT_EQ(RealFFT(holder.plan, in.data(), spectrum.data(), 2, 3, n), kOk);
    EXPECT_EQ(in, original);
    std::vector<double> packed(n);
    for (std::int32_t k = 0; k < 3 * n; ++k) {
      if (k % 3 == 0) {
        packed[k / 3] = spectrum[k];
      } else {
        ASSERT_EQ(spectrum[k], sentinel);
      }
    }
    EXPECT_LE(reference::RelativeRmsError(packed.data(), reference::RealDFT(x)), Bound(n));

    const std::vector<double> spectrumBefore = spectrum;
    std::vector<double> back(2 * n, sentinel);
    ASSERT_EQ(InverseRealFFT(holder.plan, spectrum.data(), back.data(), 3, 2, n), kOk);
    if (n > 1) {
      EXPECT_NE(spectrum, spectrumBefore);
    }
    std::vector<double> samples(n);
    for (std::int32_t j = 0; j < 2 * n; ++j) {
      if (j % 2 == 0) {
        samples[j / 2] = back[j];
      } else {
        ASSERT_EQ(back[j], sentinel);
      }
    }
    EXPECT_LE(reference::RelativeRmsError(samples.data(), reference::Extended(x)), Bound(n));
  }
}

// A length other than the plan's, or no plan, is refused before anything is written, input
// included (the inverse would otherwise have scaled it).
TEST(RealFFT, LengthMismatchWritesNothing) {
  PlanHolder holder(10);
  ASSERT_NE(holder.plan, nullptr);
  struct Case {
    const FFTPlan* plan;
    std::int32_t n;
  };
  const Case cases[] = {{holder.plan, 9}, {holder.plan, 11}, {holder.plan, 0}, {nullptr, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<double> in(20, 1.0), out(20, 9.0);
    EXPECT_EQ(RealFFT(c.plan, in.data(), out.data(), 1, 1, c.n), kRealLengthMismatch);
    EXPECT_EQ(InverseRealFFT(c.plan, in.data(), out.data(), 1, 1, c.n), kRealLengthMismatch);
    EXPECT_EQ(in, std::vector<double>(20, 1.0));
    EXPECT_EQ(out, std::vector<double>(20, 9.0));
  }
}

TEST(RealFFT, ScratchExhaustionIsReported) {
  for (std::int32_t n : {47, 59, 1081, 2 * 53, 139, 64}) {
    SCOPED_TRACE(n);
    PlanHolder holder(n);
    ASSERT_NE(holder.plan, nullptr);
    const std::vector<double> x = reference::RandomSignal(n, 5u);
    std::vector<double> out(n), work(n);
    // Scratch is allocated before anything is written: the transform's own, then that of each
    // Rader sub-transform through its sub-plan. A plan without scratch allocates nothing.
    const bool allocates = PlanScratchSize(*holder.plan) > 0;
    std::vector<double> want(n), wantBack(n);
    ASSERT_EQ(RealFFT(holder.plan, x.data(), want.data(), 1, 1, n), kOk);
    work = want;
    ASSERT_EQ(InverseRealFFT(holder.plan, work.data(), wantBack.data(), 1, 1, n), kOk);
    const std::vector<double> untouched(n, -3.0);
    out = untouched;
    auto last = test::FailEachAllocation(
        [&] { return RealFFT(holder.plan, x.data(), out.data(), 1, 1, n); }, kNoMemory,
        [&](long k) { EXPECT_EQ(out, untouched) << k; });
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns > 0, allocates);
    EXPECT_EQ(out, want);
    // The inverse uses its input as working storage: each run starts from the spectrum again.
    out = untouched;
    last = test::FailEachAllocation(
        [&] {
          work = want;
          return InverseRealFFT(holder.plan, work.data(), out.data(), 1, 1, n);
        },
        kNoMemory, [&](long k) { EXPECT_EQ(out, untouched) << k; });
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns > 0, allocates);
    EXPECT_EQ(out, wantBack);
  }
}

}  // namespace
}  // namespace zel::fft
