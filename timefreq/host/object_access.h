// How an entry point holds the analysis objects it works on: pinned (so the memory stays valid
// whatever other threads do) and locked for the call's whole work. Two objects are always locked
// in address order, which keeps calls that take two locks free of deadlock.
#pragma once

#include <cstdint>

#include "timefreq/host/analysis_object.h"

namespace zel::tf {

// A pinned object, not locked (ZelGetSizeH reads the size without the lock).
class PinnedObject {
 public:
  PinnedObject() = default;
  ~PinnedObject();
  PinnedObject(const PinnedObject&) = delete;
  PinnedObject& operator=(const PinnedObject&) = delete;

  // kNotAnalysisObject unless ref is a live analysis object.
  [[nodiscard]] Status Open(std::uintptr_t ref);
  C2DArray* get() const { return obj_; }
  C2DArray* operator->() const { return obj_; }

 private:
  C2DArray* obj_ = nullptr;
};

// One pinned object whose lock is held until the end of the scope.
class LockedObject {
 public:
  LockedObject() = default;
  ~LockedObject();
  LockedObject(const LockedObject&) = delete;
  LockedObject& operator=(const LockedObject&) = delete;

  // kNotAnalysisObject unless ref is a live analysis object, checked again once the lock is
  // held (another thread may have disposed of it while this one waited).
  [[nodiscard]] Status Open(std::uintptr_t ref);
  C2DArray* get() const { return obj_; }
  C2DArray* operator->() const { return obj_; }

 private:
  C2DArray* obj_ = nullptr;
  bool locked_ = false;
};

// Two objects (possibly the same one) locked in address order.
class LockedPair {
 public:
  LockedPair() = default;
  ~LockedPair();
  LockedPair(const LockedPair&) = delete;
  LockedPair& operator=(const LockedPair&) = delete;

  [[nodiscard]] Status Open(std::uintptr_t first, std::uintptr_t second);
  C2DArray* first() const { return first_.get(); }
  C2DArray* second() const { return second_.get(); }

 private:
  PinnedObject first_, second_;
  C2DArray* lockedLow_ = nullptr;
  C2DArray* lockedHigh_ = nullptr;
};

// True when obj is still a live analysis object; call with its lock held.
bool IsUsable(const C2DArray* obj);

// Attaches a fresh record with the given fields (its tag is the library's) and reshapes the
// matrix. The record goes first, so a failed reshape leaves the object empty with the new record.
[[nodiscard]] Status PrepareResult(C2DArray* obj, const ZelOrvoInfo& fields, std::int32_t type,
                                   std::int32_t rows, std::int32_t cols);

// The common road of a transform entry point once its settings are checked: lock the object,
// attach the record, reshape, compute into the matrix (body(data) -> code); on a failure the
// matrix is left empty (0 x 0 of the given type) with the new record.
template <class Body>
[[nodiscard]] Status FillObject(std::uintptr_t ref, const ZelOrvoInfo& fields, std::int32_t type,
                                std::int32_t rows, std::int32_t cols, Body&& body) {
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  Status status = PrepareResult(obj.get(), fields, type, rows, cols);
  if (status == kOk) status = body(obj->data);
  if (status != kOk) Reset(obj.get(), type);
  return status;
}

}  // namespace zel::tf
