// The process-wide registry of live objects: an ordered set of addresses under one recursive
// lock, so that any number the host passes can be checked without being dereferenced.
//
// A call pins an object while it looks it up (under the registry lock); the object's memory then
// stays valid until the call unpins it, even if another thread disposes of it meanwhile. An
// object taken out of the set is destroyed by whoever drops its last pin.
#pragma once

#include <cstdint>

#include "timefreq/host/object_lock.h"

namespace zel::tf {

class CRefNum;

ObjectLock& RegistryLock();

// False when the set can't grow.
[[nodiscard]] bool RegisterObject(CRefNum* obj);
// Takes the object out of the set; it is destroyed when its last pin goes.
void UnregisterObject(CRefNum* obj);
bool IsRegisteredAddress(std::uintptr_t ref);
// The registered object at ref with one more pin, or null when ref is not registered.
CRefNum* PinRegistered(std::uintptr_t ref);
// Drops a pin; destroys the object when it was the last one of an unregistered object.
void Unpin(CRefNum* obj);

}  // namespace zel::tf
