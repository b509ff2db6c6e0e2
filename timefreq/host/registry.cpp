#include "timefreq/host/registry.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "core/source/memory/allocation.h"
#include "timefreq/host/analysis_object.h"

namespace zel::tf {
namespace {

// Ordered addresses of the live objects; grown by doubling.
struct AddressSet {
  Buffer<std::uintptr_t> items;
  std::size_t count = 0;

  std::uintptr_t* Find(std::uintptr_t ref) {
    std::uintptr_t* end = items.data() + count;
    std::uintptr_t* at = std::lower_bound(items.data(), end, ref);
    return at != end && *at == ref ? at : nullptr;
  }
};

alignas(ObjectLock) unsigned char gRegistryLockStorage[sizeof(ObjectLock)];
ObjectLock* gRegistryLock = nullptr;
AddressSet* gSet = nullptr;

void DestroyRegistryLock() {
  gRegistryLock->~ObjectLock();
}

// Created when the library is loaded; destroyed at exit (or unload), after the objects.
__attribute__((constructor)) void CreateRegistryLock() {
  gRegistryLock = ::new (gRegistryLockStorage) ObjectLock();
  std::atexit(DestroyRegistryLock);
}

// Registered at the first construction, so it runs before DestroyRegistryLock: destroys the
// object at the lowest address until none is left. An object that a call still pins is only
// taken out of the set; that call destroys it when it lets go.
void EmptyRegistryAtExit() {
  ObjectLockGuard guard(*gRegistryLock);
  while (gSet->count > 0) {
    auto* obj = reinterpret_cast<CRefNum*>(gSet->items[0]);
    if (obj->registry.pins == 0) {
      delete obj;  // its destructor takes it out of the set
    } else {
      UnregisterObject(obj);
    }
  }
  Delete(gSet);
  gSet = nullptr;
}

bool EnsureSet() {
  if (gSet != nullptr) return true;
  gSet = New<AddressSet>();
  if (gSet == nullptr) return false;
  std::atexit(EmptyRegistryAtExit);
  return true;
}

bool Grow(AddressSet& set) {
  const std::size_t capacity = set.items.size() == 0 ? 16 : 2 * set.items.size();
  auto grown = Buffer<std::uintptr_t>::Allocate(capacity);
  if (!grown) return false;
  std::copy(set.items.data(), set.items.data() + set.count, grown.data());
  set.items = std::move(grown);
  return true;
}

}  // namespace

ObjectLock& RegistryLock() {
  return *gRegistryLock;
}

bool RegisterObject(CRefNum* obj) {
  ObjectLockGuard guard(*gRegistryLock);
  if (!EnsureSet()) return false;
  AddressSet& set = *gSet;
  if (set.count == set.items.size() && !Grow(set)) return false;
  const auto ref = reinterpret_cast<std::uintptr_t>(obj);
  std::uintptr_t* end = set.items.data() + set.count;
  std::uintptr_t* at = std::lower_bound(set.items.data(), end, ref);
  std::copy_backward(at, end, end + 1);
  *at = ref;
  ++set.count;
  obj->registry.registered = true;
  return true;
}

void UnregisterObject(CRefNum* obj) {
  ObjectLockGuard guard(*gRegistryLock);
  if (!obj->registry.registered) return;
  obj->registry.registered = false;
  std::uintptr_t* at = gSet->Find(reinterpret_cast<std::uintptr_t>(obj));
  if (at == nullptr) return;
  std::copy(at + 1, gSet->items.data() + gSet->count, at);
  --gSet->count;
}

bool IsRegisteredAddress(std::uintptr_t ref) {
  ObjectLockGuard guard(*gRegistryLock);
  return gSet != nullptr && gSet->Find(ref) != nullptr;
}

CRefNum* PinRegistered(std::uintptr_t ref) {
  ObjectLockGuard guard(*gRegistryLock);
  if (gSet == nullptr || gSet->Find(ref) == nullptr) return nullptr;
  auto* obj = reinterpret_cast<CRefNum*>(ref);
  ++obj->registry.pins;
  return obj;
}

void Unpin(CRefNum* obj) {
  bool destroy;
  {
    ObjectLockGuard guard(*gRegistryLock);
    destroy = --obj->registry.pins == 0 && !obj->registry.registered;
  }
  if (destroy) delete obj;
}

}  // namespace zel::tf
