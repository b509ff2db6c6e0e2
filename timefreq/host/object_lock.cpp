/*
 * Wraps a recursive pthread mutex and records its owner and hold depth. Releases by threads that
 * do not hold it are then ignored.
 */
#include "timefreq/host/object_lock.h"

namespace zel::tf {

ObjectLock::ObjectLock() noexcept {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

ObjectLock::~ObjectLock() {
  pthread_mutex_destroy(&mutex_);
}

void ObjectLock::Lock() noexcept {
  pthread_mutex_lock(&mutex_);
  // The owner is recorded only after the mutex is held.
  owner_.store(pthread_self(), std::memory_order_relaxed);
  ++depth_;
}

void ObjectLock::Unlock() noexcept {
  if (!HeldByCurrentThread()) return;
  // The owner is cleared only when the outermost hold is released.
  if (--depth_ == 0) owner_.store(0, std::memory_order_relaxed);
  pthread_mutex_unlock(&mutex_);
}

bool ObjectLock::HeldByCurrentThread() const noexcept {
  return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self()) != 0;
}

}  // namespace zel::tf
