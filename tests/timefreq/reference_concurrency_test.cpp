// Four threads create, fill, copy (also between objects that other threads are using), read and
// dispose analysis objects for a while. Every matrix written is uniform, so a read that sees two
// different values has caught a write half-done; ThreadSanitizer watches the rest, and the run
// finishing at all shows the two-object locks cannot deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

constexpr int kSlots = 6;
constexpr int32_t kDead = -42642, kNoData = -42643;

bool Allowed(int32_t code) {
  return code == 0 || code == kDead || code == kNoData;
}

void Worker(std::atomic<uintptr_t>* slots, unsigned seed, std::chrono::steady_clock::time_point end,
            std::atomic<long>* failures) {
  std::mt19937 rng(seed);
  auto pick = [&] { return static_cast<int>(rng() % kSlots); };
  auto fail = [&] { failures->fetch_add(1); };
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  while (std::chrono::steady_clock::now() < end) {
    std::atomic<uintptr_t>& slot = slots[pick()];
    switch (rng() % 5) {
      case 0: {  // create into an empty slot
        uintptr_t ref = 0;
        if (ZelCreateRefH(&ref) != 0) fail();
        uintptr_t expected = 0;
        if (!slot.compare_exchange_strong(expected, ref) && ZelDisposeRefH(ref) != 0) fail();
        break;
      }
      case 1: {  // fill with a uniform matrix of random shape and kind
        const int32_t rows = 1 + rng() % 4, cols = 1 + rng() % 6;
        const double v = rng() % 1000;
        const int32_t kind = 1 + rng() % 2;
        HostArray realIn(10, {rows, cols}), complexIn(13, {rows, cols});
        for (int i = 0; i < rows * cols; ++i) {
          realIn.data<double>()[i] = v;
          complexIn.data<Complex>()[i] = Complex(v, -v);
        }
        const int32_t info[7] = {0, 64, kind, 1, cols, 0, -1};
        if (!Allowed(ZelSetDataH(slot.load(), static_cast<int32_t>(rng() % 2), realIn.handle(),
                                 complexIn.handle(), info))) {
          fail();
        }
        break;
      }
      case 2: {  // copy from this slot onto another one, which may be in use or dead
        std::atomic<uintptr_t>& other = slots[pick()];
        uintptr_t dst = other.load();
        const uintptr_t before = dst;
        if (!Allowed(ZelCopyRefH(slot.load(), &dst))) fail();
        if (dst != before) {  // a new object was made for a dead destination
          uintptr_t expected = before;
          if (!other.compare_exchange_strong(expected, dst) && ZelDisposeRefH(dst) != 0) fail();
        }
        break;
      }
      case 3: {  // read: whatever is there must be uniform
        const int32_t code = ZelGetDataH(slot.load(), 0, realOut.handle(), complexOut.handle());
        if (!Allowed(code)) fail();
        if (code != 0) break;
        const int32_t n = realOut.dim(0) * realOut.dim(1);
        const int32_t m = complexOut.dim(0) * complexOut.dim(1);
        for (int i = 1; i < n; ++i) {
          if (realOut.data<double>()[i] != realOut.data<double>()[0]) fail();
        }
        for (int i = 1; i < m; ++i) {
          if (complexOut.data<Complex>()[i] != complexOut.data<Complex>()[0]) fail();
        }
        int32_t rows, cols;
        if (!Allowed(ZelGetSizeH(slot.load(), &rows, &cols))) fail();
        break;
      }
      case 4: {  // dispose
        const uintptr_t ref = slot.exchange(0);
        if (ref != 0 && ZelDisposeRefH(ref) != 0) fail();
        break;
      }
    }
  }
}

TEST(AnalysisObjectsConcurrency, CreateFillCopyReadDisposeFromFourThreads) {
  std::atomic<uintptr_t> slots[kSlots];
  for (auto& s : slots) s = 0;
  std::atomic<long> failures{0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(Worker, slots, 100 + t, end, &failures);
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& s : slots) {
    if (const uintptr_t ref = s.exchange(0)) {
      EXPECT_EQ(ZelDisposeRefH(ref), 0);
    }
  }
}

// A thread waiting for an object's lock while another disposes of it gets 42, never freed memory.
TEST(AnalysisObjectsConcurrency, DisposeWhileOthersWaitForTheObject) {
  for (int round = 0; round < 200; ++round) {
    uintptr_t ref = 0;
    ASSERT_EQ(ZelCreateRefH(&ref), 0);
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
      readers.emplace_back([&] {
        int32_t rows, cols;
        ZelOrvoParams p;
        for (int i = 0; i < 20; ++i) {
          const int32_t code = ZelGetParamH(ref, 0, &rows, &cols, &p);
          if (code != 0 && code != kDead) bad.fetch_add(1);
        }
      });
    }
    EXPECT_EQ(ZelDisposeRefH(ref), 0);
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(ZelDisposeRefH(ref), kDead);
  }
}

}  // namespace
