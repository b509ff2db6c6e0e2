#include "wavelethost/packet_references.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/source/memory/allocation.h"
#include "standins/mornref/mornref.h"

namespace zel::wavhost {
namespace {

// Ordered addresses of the live packet objects, grown by doubling and released when the last
// object goes, so that a process which deleted all its references holds nothing here.
struct LiveSet {
  Buffer<std::uint64_t> items;
  std::size_t count = 0;

  std::uint64_t* Find(std::uint64_t reference) {
    std::uint64_t* end = items.data() + count;
    std::uint64_t* at = std::lower_bound(items.data(), end, reference);
    return at != end && *at == reference ? at : nullptr;
  }
};

std::mutex gLiveMutex;
LiveSet gLive;

bool Register(const PacketObject* object) {
  const auto reference = reinterpret_cast<std::uint64_t>(object);
  std::lock_guard<std::mutex> guard(gLiveMutex);
  if (gLive.count == gLive.items.size()) {
    const std::size_t capacity = gLive.items.size() == 0 ? 16 : 2 * gLive.items.size();
    auto grown = Buffer<std::uint64_t>::Allocate(capacity);
    if (!grown) return false;
    std::copy(gLive.items.data(), gLive.items.data() + gLive.count, grown.data());
    gLive.items = std::move(grown);
  }
  std::uint64_t* end = gLive.items.data() + gLive.count;
  std::uint64_t* at = std::lower_bound(gLive.items.data(), end, reference);
  std::copy_backward(at, end, end + 1);
  *at = reference;
  ++gLive.count;
  return true;
}

void Unregister(std::uint64_t reference) {
  std::lock_guard<std::mutex> guard(gLiveMutex);
  std::uint64_t* at = gLive.Find(reference);
  if (at == nullptr) return;
  std::copy(at + 1, gLive.items.data() + gLive.count, at);
  if (--gLive.count == 0) gLive.items = Buffer<std::uint64_t>();
}

// The handle of a live object. The object is read only while it is in the set, and under the
// set's mutex, which deletion also takes before the object is freed.
bool LiveHandle(std::uint64_t reference, std::uint64_t* handle) {
  if (reference == 0) return false;
  std::lock_guard<std::mutex> guard(gLiveMutex);
  if (gLive.Find(reference) == nullptr) return false;
  *handle = reinterpret_cast<const PacketObject*>(reference)->ref;
  return true;
}

// Frees what a (possibly partly) made object holds, then the object.
void Destroy(PacketObject* object, bool dataMade, bool treeMade) {
  if (treeMade) (void)DeleteTree(&object->tree);
  if (dataMade) (void)DeleteData(&object->data);
  if (ZelRefIsValid(object->ref) != 0) (void)ZelRefDispose(object->ref);
  Delete(object);
}

}  // namespace

Status MakePacket(PacketObject** made) {
  PacketObject* object = New<PacketObject>();
  if (object == nullptr) return kPacketNotLive;
  object->ref = ZelRefCreate();
  if (ZelRefIsValid(object->ref) == 0) {
    Destroy(object, false, false);
    return kPacketNotLive;
  }
  if (const Status s = MakeData(0, &object->data); s != kOk) {
    Destroy(object, false, false);
    return s;
  }
  if (const Status s = MakeTree(0, &object->tree); s != kOk) {
    Destroy(object, true, false);
    return s;
  }
  if (!Register(object)) {
    Destroy(object, true, true);
    return kPacketNotLive;
  }
  *made = object;
  return kOk;
}

Status LockedPacket::Acquire(std::uint64_t reference) {
  Release();
  std::uint64_t handle = 0;
  if (!LiveHandle(reference, &handle) || ZelRefIsValid(handle) == 0) return kPacketNotLive;
  (void)ZelRefLock(handle);
  // Deleted while this thread waited for the lock (its address perhaps already reused by a new
  // object, whose handle differs: handles are never reused).
  std::uint64_t now = 0;
  if (!LiveHandle(reference, &now) || now != handle) {
    (void)ZelRefUnlock(handle);
    return kPacketNotLive;
  }
  object_ = reinterpret_cast<PacketObject*>(reference);
  handle_ = handle;
  return kOk;
}

void LockedPacket::Release() {
  if (object_ == nullptr) return;
  (void)ZelRefUnlock(handle_);
  object_ = nullptr;
  handle_ = 0;
}

Status DeletePacket(std::uint64_t reference) {
  LockedPacket held;
  if (const Status s = held.Acquire(reference); s != kOk) return s;
  PacketObject* object = &*held;
  // Out of the set while locked: from here no call can find it, and those waiting for its lock
  // see it gone when they get it.
  Unregister(reference);
  (void)ZelRefDispose(object->ref);
  held.Release();
  Destroy(object, true, true);
  return kOk;
}

std::size_t LivePacketCount() {
  std::lock_guard<std::mutex> guard(gLiveMutex);
  return gLive.count;
}

}  // namespace zel::wavhost
