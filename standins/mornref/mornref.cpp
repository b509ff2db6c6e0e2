// Reference-library stand-in. Live handles map to shared lock cells; a thread that locks a
// handle keeps its own reference to the cell, so disposing a handle while it is locked neither
// frees a held mutex nor leaves the holder unable to release it.
#include "standins/mornref/mornref.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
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
// Each thread's held locks, by thread. Not a thread_local container: with the emulated
// thread-local storage of the Windows (mingw-w64) builds, the destructor of a DLL's thread_local
// object can run after its storage has been freed, corrupting the heap at thread exit.
std::mutex gHeldMutex;
std::map<std::thread::id, std::vector<HeldLock>>* gHeld = nullptr;  // never freed, as gLive

std::vector<HeldLock>& Held() {  // called with gHeldMutex held
  if (gHeld == nullptr) gHeld = new std::map<std::thread::id, std::vector<HeldLock>>;
  return (*gHeld)[std::this_thread::get_id()];
}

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
  std::vector<HeldLock>* held = nullptr;
  try {
    std::lock_guard<std::mutex> guard(gHeldMutex);
    held = &Held();  // only this thread changes its own list; the map's nodes stay put
    held->reserve(held->size() + 1);
  } catch (const std::exception&) {
    return 0;
  }
  cell->mutex.lock();
  std::lock_guard<std::mutex> guard(gHeldMutex);
  held->push_back(HeldLock{handle, std::move(cell)});
  return 0;
}

int32_t ZelRefUnlock(uint64_t handle) {
  std::lock_guard<std::mutex> guard(gHeldMutex);
  if (gHeld == nullptr) return 0;
  auto mine = gHeld->find(std::this_thread::get_id());
  if (mine == gHeld->end()) return 0;
  std::vector<HeldLock>& held = mine->second;
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    if (it->handle == handle) {
      it->cell->mutex.unlock();
      held.erase(std::next(it).base());
      break;
    }
  }
  if (held.empty()) gHeld->erase(mine);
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
