// Reference-library stand-in. Live handles map to shared lock cells; a thread that locks a
// handle keeps its own reference to the cell, so disposing a handle while it is locked neither
// frees a held mutex nor leaves the holder unable to release it.
#include "standins/mornref/mornref.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct LockCell {
  std::mutex mutex;
};

struct HeldLock {
  uint64_t handle;
  std::shared_ptr<LockCell> cell;
};

std::mutex gTableMutex;
std::map<uint64_t, std::shared_ptr<LockCell>>* gLive = nullptr;  // never freed: outlives users
uint64_t gNextHandle = 1;
thread_local std::vector<HeldLock> tHeld;

std::map<uint64_t, std::shared_ptr<LockCell>>& Live() {
  if (gLive == nullptr) gLive = new std::map<uint64_t, std::shared_ptr<LockCell>>;
  return *gLive;
}

std::shared_ptr<LockCell> Find(uint64_t handle) {
  std::lock_guard<std::mutex> guard(gTableMutex);
  auto& live = Live();
  auto it = live.find(handle);
  return it == live.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

uint64_t ZelRefCreate(void) {
  try {
    auto cell = std::make_shared<LockCell>();
    std::lock_guard<std::mutex> guard(gTableMutex);
    const uint64_t handle = gNextHandle++;
    Live().emplace(handle, std::move(cell));
    return handle;
  } catch (const std::exception&) {
    return 0;
  }
}

int32_t ZelRefIsValid(uint64_t handle) {
  return Find(handle) != nullptr ? 1 : 0;
}

int32_t ZelRefLock(uint64_t handle) {
  std::shared_ptr<LockCell> cell = Find(handle);
  if (cell == nullptr) return 0;
  try {
    tHeld.reserve(tHeld.size() + 1);
  } catch (const std::exception&) {
    return 0;
  }
  cell->mutex.lock();
  tHeld.push_back(HeldLock{handle, std::move(cell)});
  return 0;
}

int32_t ZelRefUnlock(uint64_t handle) {
  for (auto it = tHeld.rbegin(); it != tHeld.rend(); ++it) {
    if (it->handle == handle) {
      it->cell->mutex.unlock();
      tHeld.erase(std::next(it).base());
      break;
    }
  }
  return 0;
}

int32_t ZelRefDispose(uint64_t handle) {
  std::shared_ptr<LockCell> cell;
  {
    std::lock_guard<std::mutex> guard(gTableMutex);
    auto& live = Live();
    auto it = live.find(handle);
    if (it == live.end()) return 0;
    cell = std::move(it->second);
    live.erase(it);
  }
  return 0;  // the cell goes when its last holder releases it
}

}  // extern "C"
