// The one allocator of the libraries, with the per-thread fault switch that tests use to make
// the k-th allocation fail.
#include "core/source/memory/allocation.h"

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
  if (block) gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void Free(void* block) noexcept {
  if (!block) return;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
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

}  // namespace testing
}  // namespace zel
