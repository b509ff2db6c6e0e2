// The process-wide cache of plans: a doubly linked list, newest first, under one recursive
// mutex. A plan stays while some caller holds an acquisition of it; building a plan with a
// Rader factor acquires the sub-plan through the same cache, hence the recursive mutex.
#include <pthread.h>

#include "fft/plan.h"

namespace zel::fft {
namespace {

pthread_mutex_t cacheMutex;
bool cacheMutexReady = false;  // set before any entry point can run, cleared at unload
FFTPlan* cacheHead = nullptr;

__attribute__((constructor)) void CreatePlanCacheMutex() {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return;
  if (pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
      pthread_mutex_init(&cacheMutex, &attributes) == 0) {
    cacheMutexReady = true;
  }
  pthread_mutexattr_destroy(&attributes);
}

__attribute__((destructor)) void DestroyPlanCacheMutex() {
  if (!cacheMutexReady) return;
  cacheMutexReady = false;
  pthread_mutex_destroy(&cacheMutex);
}

// Holds the cache mutex for a scope; does nothing while the mutex does not exist.
class CacheLock {
 public:
  CacheLock() { LockPlanCache(); }
  ~CacheLock() { UnlockPlanCache(); }
  CacheLock(const CacheLock&) = delete;
  CacheLock& operator=(const CacheLock&) = delete;
};

void Unlink(FFTPlan* plan) {
  if (plan->previous) {
    plan->previous->next = plan->next;
  } else {
    cacheHead = plan->next;
  }
  if (plan->next) plan->next->previous = plan->previous;
  plan->previous = nullptr;
  plan->next = nullptr;
}

}  // namespace

void LockPlanCache() noexcept {
  if (cacheMutexReady) pthread_mutex_lock(&cacheMutex);
}

void UnlockPlanCache() noexcept {
  if (cacheMutexReady) pthread_mutex_unlock(&cacheMutex);
}

FFTPlan* AcquireFFTPlanLocked(std::int32_t n) noexcept {
  if (n <= 0) return nullptr;
  const VectorLevel level = ActiveVectorLevel();
  for (FFTPlan* plan = cacheHead; plan; plan = plan->next) {
    if (plan->length == n && plan->level == level) {
      ++plan->useCount;
      return plan;
    }
  }
  FFTPlan* plan = BuildFFTPlan(n, level);
  if (!plan) return nullptr;
  plan->useCount = 1;
  plan->previous = nullptr;
  plan->next = cacheHead;
  if (cacheHead) cacheHead->previous = plan;
  cacheHead = plan;
  return plan;
}

void ReleaseFFTPlanLocked(FFTPlan* plan) noexcept {
  if (!plan) return;
  if (--plan->useCount > 0) return;
  Unlink(plan);
  FreeFFTPlan(plan);  // gives back Rader sub-plans, which may go in turn
}

FFTPlan* AcquireFFTPlan(std::int32_t n) noexcept {
  if (n <= 0) return nullptr;
  CacheLock lock;
  return AcquireFFTPlanLocked(n);
}

void ReleaseFFTPlan(FFTPlan* plan) noexcept {
  if (!plan) return;
  CacheLock lock;
  ReleaseFFTPlanLocked(plan);
}

int CachedPlanCount() noexcept {
  CacheLock lock;
  int count = 0;
  for (const FFTPlan* plan = cacheHead; plan; plan = plan->next) ++count;
  return count;
}

}  // namespace zel::fft
