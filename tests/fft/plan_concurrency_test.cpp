// Plans under concurrent use: threads acquire, transform and release plans of overlapping
// lengths, Rader lengths among them whose sub-plans are other threads' plans too (52 is the
// 53-plan's sub-plan, 1008 the 1009-plan's, 58 the 59-plan's), so that builds, lookups and
// frees race with transforms on shared plans. Each thread checks every result.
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
  std::vector<reference::LongComplex> spectrum;
  std::vector<long double> halfcomplex;
};

TEST(PlanConcurrency, ThreadsShareBuildAndFreePlans) {
  const std::int32_t lengths[] = {53, 52, 106, 1081, 1009, 1008, 59, 58, 256, 4800};
  std::vector<Expected> cases;
  for (std::int32_t n : lengths) {
    Expected e;
    e.n = n;
    e.re = reference::RandomSignal(n, 100u + n);
    e.im = reference::RandomSignal(n, 200u + n);
    std::vector<reference::LongComplex> x(n);
    for (std::int32_t j = 0; j < n; ++j) x[j] = {e.re[j], e.im[j]};
    e.spectrum = reference::ComplexDFT(x, -1);
    e.halfcomplex = reference::RealDFT(e.re);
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
        std::vector<double> outRe(e.n), outIm(e.n), back(e.n), spectrum(e.n);
        bool good = ComplexFFT(plan, e.re.data(), e.im.data(), outRe.data(), outIm.data(), 1, 1,
                               e.n) == kOk;
        good = good && reference::RelativeRmsError(outRe.data(), outIm.data(), e.spectrum) <= 1e-15;
        good = good && RealFFT(plan, e.re.data(), spectrum.data(), 1, 1, e.n) == kOk;
        good = good && reference::RelativeRmsError(spectrum.data(), e.halfcomplex) <= 1e-15;
        good = good && InverseRealFFT(plan, spectrum.data(), back.data(), 1, 1, e.n) == kOk;
        good =
            good && reference::RelativeRmsError(
                        back.data(), std::vector<long double>(e.re.begin(), e.re.end())) <= 1e-15;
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
  const std::vector<reference::LongComplex> spectrum = reference::ComplexDFT(x, -1);
  std::atomic<int> failures{0};
  auto work = [&] {
    std::vector<double> outRe(n), outIm(n);
    for (int round = 0; round < 20; ++round) {
      if (ComplexFFT(plan, re.data(), im.data(), outRe.data(), outIm.data(), 1, 1, n) != kOk ||
          reference::RelativeRmsError(outRe.data(), outIm.data(), spectrum) > 1e-15) {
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
