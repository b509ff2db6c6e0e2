// Plans under concurrent use: threads acquire, transform and release plans of overlapping
// lengths, Rader lengths among them whose sub-plans are other threads' plans too (52 is the
// 53-plan's sub-plan, 1008 the 1009-plan's, 58 the 59-plan's), so that builds, lookups and
// frees race with transforms on shared plans. Each thread runs a fixed number of rounds and every
// result must equal, bit for bit, what one thread alone computes (itself checked against the
// extended-precision reference DFT).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fft/plan.h"
#include "tests/fft/fft_reference.h"

namespace zel::fft {
namespace {

struct Expected {
  std::int32_t n;
  std::vector<double> re, im;
  // One thread's results: the complex spectrum, the halfcomplex one and the inverse of that.
  std::vector<double> outRe, outIm, spectrum, back;
};

// The transforms of one round, into the given vectors; false when a call fails.
bool Transform(FFTPlan* plan, const Expected& e, std::vector<double>* outRe,
               std::vector<double>* outIm, std::vector<double>* spectrum,
               std::vector<double>* back) {
  outRe->assign(e.n, 0.0);
  outIm->assign(e.n, 0.0);
  spectrum->assign(e.n, 0.0);
  back->assign(e.n, 0.0);
  if (ComplexFFT(plan, e.re.data(), e.im.data(), outRe->data(), outIm->data(), 1, 1, e.n) != kOk)
    return false;
  if (RealFFT(plan, e.re.data(), spectrum->data(), 1, 1, e.n) != kOk) return false;
  std::vector<double> work = *spectrum;  // the inverse uses its input as working storage
  return InverseRealFFT(plan, work.data(), back->data(), 1, 1, e.n) == kOk;
}

TEST(PlanConcurrency, ThreadsShareBuildAndFreePlans) {
  const std::int32_t lengths[] = {53, 52, 106, 1081, 1009, 1008, 59, 58, 256, 4800};
  std::vector<Expected> cases;
  for (std::int32_t n : lengths) {
    SCOPED_TRACE(n);
    Expected e;
    e.n = n;
    e.re = reference::RandomSignal(n, 100u + n);
    e.im = reference::RandomSignal(n, 200u + n);
    FFTPlan* plan = AcquireFFTPlan(n);
    ASSERT_NE(plan, nullptr);
    ASSERT_TRUE(Transform(plan, e, &e.outRe, &e.outIm, &e.spectrum, &e.back));
    ReleaseFFTPlan(plan);
    std::vector<reference::LongComplex> x(n);
    for (std::int32_t j = 0; j < n; ++j) x[j] = {e.re[j], e.im[j]};
    EXPECT_LE(
        reference::RelativeRmsError(e.outRe.data(), e.outIm.data(), reference::ComplexDFT(x, -1)),
        1e-15);
    EXPECT_LE(reference::RelativeRmsError(e.spectrum.data(), reference::RealDFT(e.re)), 1e-15);
    EXPECT_LE(reference::RelativeRmsError(e.back.data(), reference::Extended(e.re)), 1e-15);
    cases.push_back(std::move(e));
  }
  const int before = CachedPlanCount();
  constexpr int kThreads = 4;
  constexpr int kRounds = 12;
  std::atomic<int> failures{0};
  auto work = [&](int thread) {
    for (int round = 0; round < kRounds; ++round) {
      for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each thread walks the lengths in its own order, so the same plans are built, shared
        // and freed in changing interleavings.
        const Expected& e = cases[(i * (thread + 1) + round + thread) % cases.size()];
        FFTPlan* plan = AcquireFFTPlan(e.n);
        if (!plan) {
          ++failures;
          continue;
        }
        std::vector<double> outRe, outIm, spectrum, back;
        const bool good = Transform(plan, e, &outRe, &outIm, &spectrum, &back) &&
                          outRe == e.outRe && outIm == e.outIm && spectrum == e.spectrum &&
                          back == e.back;
        if (!good) ++failures;
        ReleaseFFTPlan(plan);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(CachedPlanCount(), before);
}

// Many threads on one plan at once: transforms take no lock and share the plan's tables.
TEST(PlanConcurrency, OnePlanManyTransforms) {
  const std::int32_t n = 2 * 53 * 23;  // kernel, Rader and generic stages in one plan
  FFTPlan* plan = AcquireFFTPlan(n);
  ASSERT_NE(plan, nullptr);
  const std::vector<double> re = reference::RandomSignal(n, 7u);
  const std::vector<double> im = reference::RandomSignal(n, 8u);
  std::vector<reference::LongComplex> x(n);
  for (std::int32_t j = 0; j < n; ++j) x[j] = {re[j], im[j]};
  std::vector<double> wantRe(n), wantIm(n);
  ASSERT_EQ(ComplexFFT(plan, re.data(), im.data(), wantRe.data(), wantIm.data(), 1, 1, n), kOk);
  EXPECT_LE(reference::RelativeRmsError(wantRe.data(), wantIm.data(), reference::ComplexDFT(x, -1)),
            1e-15);
  std::atomic<int> failures{0};
  auto work = [&] {
    std::vector<double> outRe(n), outIm(n);
    for (int round = 0; round < 20; ++round) {
      if (ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n) != kOk ||
          outRe != wantRe || outIm != wantIm) {
        ++failures;
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back(work);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  ReleaseFFTPlan(plan);
}

}  // namespace
}  // namespace zel::fft
