// Four threads create, fill, copy (also between objects that other threads are using), read and
// dispose analysis objects, a fixed number of operations each. Every matrix written is uniform
// with a value no other write uses, so each read can be compared with what a single-threaded
// store and read of that one write gives: its shape, its kind and its value, whole. A read that
// sees anything else has caught a write half-done; ThreadSanitizer watches the rest, and the run
// finishing at all shows the two-object locks cannot deadlock.
#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

constexpr int kSlots = 6, kThreads = 4, kOperations = 4000;
constexpr int32_t kDead = -42642, kNoData = -42643;

bool Allowed(int32_t code) {
  return code == 0 || code == kDead || code == kNoData;
}

// What one ZelSetDataH wrote, keyed by its value.
struct Write {
  int32_t rows, cols, kind, shift;
};

// What a single thread reads back after storing w: the filled output's shape and elements; the
// other output empty. Computed on the calling thread, with no other thread near the object.
struct Readback {
  int32_t realRows, realCols, complexRows, complexCols;
  std::vector<double> real;
  std::vector<Complex> complex;
  bool operator==(const Readback&) const = default;
};

Readback Read(uintptr_t ref, int32_t* code) {
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  *code = ZelGetDataH(ref, 0, realOut.handle(), complexOut.handle());
  return Readback{realOut.dim(0),    realOut.dim(1),           complexOut.dim(0),
                  complexOut.dim(1), realOut.values<double>(), complexOut.values<Complex>()};
}

int32_t Store(uintptr_t ref, double v, const Write& w) {
  HostArray realIn(10, {w.rows, w.cols}), complexIn(13, {w.rows, w.cols});
  for (int i = 0; i < w.rows * w.cols; ++i) {
    realIn.data<double>()[i] = v;
    complexIn.data<Complex>()[i] = Complex(v, -v);
  }
  const int32_t info[7] = {0, 64, w.kind, 1, w.cols, 0, -1};
  return ZelSetDataH(ref, w.shift, realIn.handle(), complexIn.handle(), info);
}

Readback SingleThreaded(double v, const Write& w) {
  uintptr_t ref = 0;
  EXPECT_EQ(ZelCreateRefH(&ref), 0);
  EXPECT_EQ(Store(ref, v, w), 0);
  int32_t code = -1;
  Readback r = Read(ref, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ZelDisposeRefH(ref), 0);
  return r;
}

class WriteLog {
 public:
  void Add(double v, const Write& w) {
    std::lock_guard<std::mutex> hold(mutex_);
    writes_.emplace(v, w);
  }
  // The write a read's first element names; false when no write used that value.
  bool Find(double v, Write* w) const {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto it = writes_.find(v);
    if (it == writes_.end()) return false;
    *w = it->second;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<double, Write> writes_;
};

struct Seen {
  double value;
  Readback got;
};

// Runs kOperations operations; collects every successful read for the comparison afterwards.
void Worker(std::atomic<uintptr_t>* slots, unsigned seed, WriteLog* log, std::vector<Seen>* seen,
            std::atomic<long>* failures) {
  std::mt19937 rng(seed);
  auto pick = [&] { return static_cast<int>(rng() % kSlots); };
  auto fail = [&] { failures->fetch_add(1); };
  for (int op = 0; op < kOperations; ++op) {
    std::atomic<uintptr_t>& slot = slots[pick()];
    switch (rng() % 5) {
      case 0: {  // create into an empty slot
        uintptr_t ref = 0;
        if (ZelCreateRefH(&ref) != 0) fail();
        uintptr_t expected = 0;
        if (!slot.compare_exchange_strong(expected, ref) && ZelDisposeRefH(ref) != 0) fail();
        break;
      }
      case 1: {  // fill with a uniform matrix of random shape and kind, its value unique
        const Write w{static_cast<int32_t>(1 + rng() % 4), static_cast<int32_t>(1 + rng() % 6),
                      static_cast<int32_t>(1 + rng() % 2), static_cast<int32_t>(rng() % 2)};
        const double v = static_cast<double>(seed) * 1e6 + op + 1;
        log->Add(v, w);
        if (!Allowed(Store(slot.load(), v, w))) fail();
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
      case 3: {  // read
        int32_t code = -1;
        Readback got = Read(slot.load(), &code);
        if (!Allowed(code)) fail();
        if (code != 0) break;
        const double v = !got.real.empty()      ? got.real[0]
                         : !got.complex.empty() ? got.complex[0].real()
                                                : -1.0;
        seen->push_back(Seen{v, std::move(got)});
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
  WriteLog log;
  std::vector<std::vector<Seen>> seen(kThreads);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t) {
    threads.emplace_back(Worker, slots, 100 + t, &log, &seen[t], &failures);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& s : slots) {
    if (const uintptr_t ref = s.exchange(0)) {
      EXPECT_EQ(ZelDisposeRefH(ref), 0);
    }
  }
  long reads = 0;
  for (const auto& list : seen) {
    for (const Seen& r : list) {
      Write w{};
      ASSERT_TRUE(log.Find(r.value, &w)) << "a read saw a value never written: " << r.value;
      EXPECT_TRUE(r.got == SingleThreaded(r.value, w)) << "value " << r.value;
      ++reads;
    }
  }
  EXPECT_GT(reads, kOperations / 10);  // the comparison was not vacuous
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
