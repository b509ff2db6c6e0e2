// Packet references: a wavelet-packet decomposition kept alive between host calls. The host holds
// the address of a PacketObject, which this library allocates and frees; the object carries a
// handle of the reference library whose lock serialises the calls on it.
//
// An address that the host passes back may belong to an object already deleted, or to none at
// all, so it is never read before it has been found among the live objects of this library. A
// call holds the object's lock for its whole work, and deletion takes the same lock before it
// takes the object out of the live set, so an object found and locked stays alive until the
// call lets go of it.
//
// What an address alone can't tell: once a deleted object's memory has been given to a newer
// object, the old reference names the newer one. Hosts do not use a reference after deleting it.
#pragma once

#include <cstdint>

#include "wavelet/wavra.h"
#include "wavelethost/codes.h"

namespace zel::wavhost {

inline constexpr Status kValueCountMismatch = 25;  // values for a node of another length
inline constexpr Status kPacketNotLive = 26;       // not a live packet reference; can't make one

struct PacketObject {
  PacketTree tree;
  PacketData data;
  std::uint64_t ref;  // handle of the reference library
};

// A new object holding the root alone, with no coefficients, registered as live; its address
// is the host's reference. kPacketNotLive when the object, its handle or its place in the live
// set can't be had; MakeData's or MakeTree's code when its records can't be made. Nothing is
// left allocated on failure.
[[nodiscard]] Status MakePacket(PacketObject** made);

// Holds a live packet object locked for the duration of one call.
class LockedPacket {
 public:
  LockedPacket() = default;
  LockedPacket(const LockedPacket&) = delete;
  LockedPacket& operator=(const LockedPacket&) = delete;
  ~LockedPacket() { Release(); }

  // Finds the reference among the live objects, checks its handle and takes its lock.
  // kPacketNotLive when the reference is null, unknown, deleted (before or while waiting for
  // the lock) or its handle is no longer valid.
  [[nodiscard]] Status Acquire(std::uint64_t reference);
  // Lets go of the lock (once; later calls do nothing).
  void Release();

  PacketObject& operator*() const { return *object_; }
  PacketObject* operator->() const { return object_; }

 private:
  PacketObject* object_ = nullptr;
  std::uint64_t handle_ = 0;
};

// Deletes a live packet object: out of the live set, its handle disposed, its records and the
// object freed. kPacketNotLive as for LockedPacket::Acquire.
[[nodiscard]] Status DeletePacket(std::uint64_t reference);

// Live packet objects (for tests).
[[nodiscard]] std::size_t LivePacketCount();

}  // namespace zel::wavhost
