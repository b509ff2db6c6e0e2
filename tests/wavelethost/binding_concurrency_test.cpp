// Threads that all make the wrapper's first resize at once bind the host function together, and
// others move the override meanwhile: a fixed amount of work per thread, every result equal to
// the single-threaded one (and, under ThreadSanitizer, no race).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/support/host_arrays.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::test::HostArray;

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 200;

std::vector<double> PolyPhaseOnce(const HostArray& x, const HostArray& h) {
  HostArray out(10, {0});
  EXPECT_EQ(ZelPolyPhaseFilterH(x.handle(), h.handle(), 2, 1, 16, out.handle()), 0);
  return out.values<double>();
}

TEST(HostBindingConcurrency, FirstUsesFromManyThreadsBindOnce) {
  HostArray x(10, {32}), h(10, {4});
  for (int i = 0; i < 32; ++i) x.data<double>()[i] = 0.5 * i - 3;
  for (int i = 0; i < 4; ++i) h.data<double>()[i] = 1.0 / (i + 1);
  std::atomic<int> ready{0};
  std::vector<std::vector<double>> first(kThreads);
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) {
      }
      for (int call = 0; call < kCallsPerThread; ++call) {
        if (t % 4 == 3) SetQRTModule(nullptr);  // the override moves while others bind
        const auto result = PolyPhaseOnce(x, h);
        if (call == 0) first[t] = result;
        if (result != first[t]) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const auto expected = PolyPhaseOnce(x, h);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(first[t], expected) << t;
    EXPECT_EQ(mismatches[t], 0) << t;
  }
}

}  // namespace
