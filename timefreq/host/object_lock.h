// A recursive lock that knows its owner, so that a release by a thread that does not hold it
// does nothing instead of corrupting the mutex.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace zel::tf {

class ObjectLock {
 public:
  ObjectLock() noexcept;
  ~ObjectLock();
  ObjectLock(const ObjectLock&) = delete;
  ObjectLock& operator=(const ObjectLock&) = delete;

  void Lock() noexcept;
  // Does nothing unless the calling thread holds the lock.
  void Unlock() noexcept;
  bool HeldByCurrentThread() const noexcept;
  std::int32_t Depth() const noexcept { return depth_; }  // meaningful to the owner only

 private:
  std::atomic<pthread_t> owner_{0};  // 0 when free
  pthread_mutex_t mutex_;
  std::int32_t depth_ = 0;  // times the owner holds it
};

class ObjectLockGuard {
 public:
  explicit ObjectLockGuard(ObjectLock& lock) noexcept : lock_(lock) { lock_.Lock(); }
  ~ObjectLockGuard() { lock_.Unlock(); }
  ObjectLockGuard(const ObjectLockGuard&) = delete;
  ObjectLockGuard& operator=(const ObjectLockGuard&) = delete;

 private:
  ObjectLock& lock_;
};

}  // namespace zel::tf
