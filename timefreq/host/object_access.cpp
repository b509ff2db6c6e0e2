/*
 * Gives entry points their objects: each Open pins through the registry, may lock, then checks the
 * object is still a live analysis object, and the destructors unlock before they unpin. LockedPair
 * pins both objects through its PinnedObject members, then locks them lowest address first.
 */
#include "timefreq/host/object_access.h"

#include "timefreq/host/registry.h"

namespace zel::tf {

bool IsUsable(const C2DArray* obj) {
  return !obj->disposed.load() && obj->HasAnalysisRecord();
}

PinnedObject::~PinnedObject() {
  if (obj_ != nullptr) Unpin(obj_);
}

Status PinnedObject::Open(std::uintptr_t ref) {
  CRefNum* base = PinRegistered(ref);
  if (base == nullptr) return kNotAnalysisObject;
  obj_ = static_cast<C2DArray*>(base);
  // On failure obj_ stays set, so the destructor still drops the pin taken above.
  return IsUsable(obj_) ? kOk : kNotAnalysisObject;
}

LockedObject::~LockedObject() {
  if (locked_) Unlock(obj_);
  if (obj_ != nullptr) Unpin(obj_);
}

Status LockedObject::Open(std::uintptr_t ref) {
  CRefNum* base = PinRegistered(ref);
  if (base == nullptr) return kNotAnalysisObject;
  obj_ = static_cast<C2DArray*>(base);
  Lock(obj_);
  locked_ = true;
  return IsUsable(obj_) ? kOk : kNotAnalysisObject;
}

LockedPair::~LockedPair() {
  // Unlocks in the reverse of the locking order; the members' destructors unpin afterwards.
  if (lockedHigh_ != nullptr) Unlock(lockedHigh_);
  if (lockedLow_ != nullptr) Unlock(lockedLow_);
}

Status LockedPair::Open(std::uintptr_t first, std::uintptr_t second) {
  if (const Status s = first_.Open(first); s != kOk) return s;
  if (const Status s = second_.Open(second); s != kOk) return s;
  C2DArray* low = first_.get();
  C2DArray* high = second_.get();
  if (high < low) std::swap(low, high);
  Lock(low);
  lockedLow_ = low;
  // When both refs name one object it is locked once, so only lockedLow_ is set and it is unlocked
  // once.
  if (high != low) {
    Lock(high);
    lockedHigh_ = high;
  }
  return IsUsable(low) && IsUsable(high) ? kOk : kNotAnalysisObject;
}

Status PrepareResult(C2DArray* obj, const ZelOrvoInfo& fields, std::int32_t type, std::int32_t rows,
                     std::int32_t cols) {
  ZelOrvoInfo* record = NewOrvoInfo();
  if (record == nullptr) return kObjectNoMemory;
  *record = fields;
  record->tag = kOrvoTag;
  AttachInfo(obj, record, FreeOrvoInfo);
  return Reshape(obj, type, rows, cols);
}

}  // namespace zel::tf
