// The wavelet core from several threads at once: the built-in tables are made once by whichever
// thread comes first, and the transforms keep no state, so concurrent calls on distinct outputs
// give exactly the results of one thread. Each thread does a fixed amount of work, and every
// result is compared with a single-threaded run. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/builtin_wavelets.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

TEST(WaveletConcurrency, FirstUseOfTheTablesFromManyThreads) {
  constexpr int kThreads = 4;
  WaveletTable seen[kThreads][3]{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&seen, t] {
      for (int code = 0; code < 3; ++code) {
        EXPECT_TRUE(BuiltinWaveletTable((code + t) % 3, &seen[t][(code + t) % 3]));
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int code = 0; code < 3; ++code) {
    WaveletTable alone{};
    ASSERT_TRUE(BuiltinWaveletTable(code, &alone));
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(seen[t][code].integrated, alone.integrated);
      EXPECT_EQ(seen[t][code].grid, alone.grid);
    }
  }
}

TEST(WaveletConcurrency, TransformsOnDistinctOutputsMatchOneThread) {
  std::mt19937_64 rng(5);
  const auto x = test::RandomSignal(500, rng);
  const test::FilterBankPair f = test::Cdf97Pair();
  constexpr int kLevels = 4, kThreads = 4;
  int32_t lengths[kLevels + 2];
  std::vector<double> reference(600);
  ASSERT_EQ(DWT(x.data(), 500, f.lo.data(), 9, f.hi.data(), 7, nullptr, nullptr, kLevels, 3, 1,
                reference.data(), 600, lengths, kLevels + 2),
            0);
  const int total = lengths[0] + lengths[1] + lengths[2] + lengths[3] + lengths[4];
  std::vector<double> referenceBack(500, 0.0);
  ASSERT_EQ(invDWT(reference.data() + 600 - total, total, lengths, kLevels + 2, f.synLo.data(), 7,
                   f.synHi.data(), 9, 1, referenceBack.data(), 500),
            0);
  for (int i = 0; i < 500; ++i) ASSERT_NEAR(referenceBack[i], x[i], 1e-12);
  std::vector<std::vector<double>> outs(kThreads, std::vector<double>(600)), backs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      int32_t own[kLevels + 2];
      for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(DWT(x.data(), 500, f.lo.data(), 9, f.hi.data(), 7, nullptr, nullptr, kLevels, 3,
                      1, outs[t].data(), 600, own, kLevels + 2),
                  0);
      }
      const int ownTotal = own[0] + own[1] + own[2] + own[3] + own[4];
      backs[t].assign(500, 0.0);
      for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(invDWT(outs[t].data() + 600 - ownTotal, ownTotal, own, kLevels + 2,
                         f.synLo.data(), 7, f.synHi.data(), 9, 1, backs[t].data(), 500),
                  0);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(outs[t], reference);
    EXPECT_EQ(backs[t], referenceBack);
  }
}

}  // namespace
}  // namespace zel::wav
