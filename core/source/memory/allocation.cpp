// The one allocator of the libraries, with the per-thread fault switch that tests use to make
// the k-th allocation fail.
#include "core/source/memory/allocation.h"

#include <malloc.h>

#ifdef _WIN32
// The Windows C run-time's name for the usable size of a block.
#define malloc_usable_size _msize
#endif

#include <atomic>
#include <cstdlib>

namespace zel {
namespace {

struct FaultSwitch {
  long countdown = 0;  // allocations left before the failing one; 0 = disarmed
  bool persistent = false;
  bool failing = false;  // a persistent failure has fired
  bool fired = false;
};

thread_local FaultSwitch tFault;
std::atomic<long> gLiveBlocks{0};
// Bytes as the system allocator counts them (usable size), for benchmarks of working memory.
std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};

void CountBytes(void* block) noexcept {
  const std::size_t live =
      gLiveBytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
  std::size_t peak = gPeakBytes.load(std::memory_order_relaxed);
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
}

bool InjectFailure() noexcept {
  FaultSwitch& f = tFault;
  if (f.failing) return true;
  if (f.countdown == 0) return false;
  if (--f.countdown > 0) return false;
  f.fired = true;
  f.failing = f.persistent;
  return true;
}

}  // namespace

void* Allocate(std::size_t bytes) noexcept {
  if (InjectFailure()) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block) {
    gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    CountBytes(block);
  }
  return block;
}

void Free(void* block) noexcept {
  if (!block) return;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  gLiveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

namespace testing {

void FailAllocation(long k, bool persistent) noexcept {
  tFault = FaultSwitch{k > 0 ? k : 0, persistent, false, false};
}

void ClearAllocationFailure() noexcept {
  tFault = FaultSwitch{};
}

bool AllocationFailureFired() noexcept {
  return tFault.fired;
}

long LiveAllocations() noexcept {
  return gLiveBlocks.load(std::memory_order_relaxed);
}

std::size_t PeakBytes() noexcept {
  return gPeakBytes.load();
}

void ResetPeakBytes() noexcept {
  gPeakBytes.store(gLiveBytes.load());
}

}  // namespace testing
}  // namespace zel
