#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "standins/mornref/mornref.h"

namespace {

// A plain counter guarded only by the handle's lock: any lost update (or a data race reported
// by ThreadSanitizer) means the lock did not serialise the threads.
TEST(ReferenceLibraryConcurrency, OneHandlesLockSerialisesItsHolders) {
  const uint64_t h = ZelRefCreate();
  long counter = 0;
  constexpr int kThreads = 4, kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        ZelRefLock(h);
        counter = counter + 1;
        ZelRefUnlock(h);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
  ZelRefDispose(h);
}

TEST(ReferenceLibraryConcurrency, CreateValidateDisposeFromManyThreads) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        const uint64_t h = ZelRefCreate();
        ASSERT_NE(ZelRefIsValid(h), 0);
        ZelRefLock(h);
        ZelRefDispose(h);
        ZelRefUnlock(h);
        ASSERT_EQ(ZelRefIsValid(h), 0);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
