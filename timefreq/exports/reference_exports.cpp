// Entry points that create, copy, dispose, inspect, fill and read analysis objects.
#include <algorithm>
#include <cstdint>

#include "hostarrays/host_resize.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/object_access.h"
#include "timefreq/host/object_data.h"
#include "timefreq/host/registry.h"

namespace zel::tf {
namespace {

// The element type that a kind's matrix must have; 0 for kinds without data.
std::int32_t ElementTypeOfKind(std::int32_t kind) {
  // Real and Hermitian kinds keep doubles and the complex kind keeps complex values; GetData
  // refuses an object whose stored element type differs from what its record's kind calls for.
  switch (kind) {
    case kKindReal:
    case kKindHermitian:
      return host::kTypeDouble;
    case kKindComplex:
      return host::kTypeComplex;
    default:
      return 0;
  }
}

// first - floor(bins / 2), the first index of a half-swapped row. Records set by a host may hold
// any int32 values, so the difference is formed in 64 bits and saturated to the int32 range.
std::int32_t ShiftedFirstIndex(std::int32_t first, std::int32_t bins) {
  // Integer division truncates toward zero, so a negative bins count is rounded down by hand. For
  // bins = 5, half = 2 and first = 10 gives 8; for bins = -3, half = -((1 + 3) / 2) = -2, which is
  // floor(-1.5). For first = INT32_MIN and bins = 4, the difference INT32_MIN - 2 is clamped back
  // to INT32_MIN.
  const std::int64_t half = bins >= 0 ? bins / 2 : -((1 - static_cast<std::int64_t>(bins)) / 2);
  const std::int64_t shifted = first - half;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(shifted, INT32_MIN, INT32_MAX));
}

// The object is flagged as disposed while it is locked, then taken out of the registry; its memory
// is not freed here.
Status Dispose(std::uintptr_t ref) {
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  obj->disposed.store(true);
  UnregisterObject(obj.get());  // destroyed when the last call holding it lets go
  return kOk;
}

Status Copy(std::uintptr_t src, std::uintptr_t* dst) {
  if (!IsAnalysisRef(src)) return kNotAnalysisObject;
  // When *dst is not an analysis reference, a new object is created and its address is written to
  // *dst before anything is locked. That reference stays in *dst whatever the later steps return.
  if (!IsAnalysisRef(*dst)) {
    C2DArray* created = CreateAnalysisObject();
    if (created == nullptr) return kObjectNoMemory;
    *dst = reinterpret_cast<std::uintptr_t>(created);
  }
  // Both objects are opened together through LockedPair; src and dst may name the same object.
  LockedPair pair;
  if (const Status s = pair.Open(src, *dst); s != kOk) return s;
  C2DArray* from = pair.first();
  C2DArray* to = pair.second();
  if (from == to) return kOk;  // a copy onto itself changes nothing
  // The record is cloned before any data is copied, so a failed clone leaves the target unchanged.
  // When CopyFrom fails, the clone is freed here because it has not yet been handed over.
  ZelOrvoInfo* record = CloneOrvoInfo(from->info);
  if (record == nullptr) return kObjectNoMemory;
  if (const Status s = CopyFrom(to, from); s != kOk) {
    FreeOrvoInfo(record);
    return s;
  }
  // The object takes ownership of the cloned record only after the data copy has succeeded, with
  // FreeOrvoInfo as the function that releases it.
  AttachInfo(to, record, FreeOrvoInfo);
  return kOk;
}

Status SetData(std::uintptr_t ref, bool shift, HostArrayHandle realIn, HostArrayHandle complexIn,
               const std::int32_t* words) {
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  // words[0] is never read. words[1] to words[6] fill the record after the tag, and words[2] is
  // the kind, so a kind of none is refused before any record is made.
  if (words == nullptr || words[2] == kKindNone) return kNoUsableData;
  ZelOrvoInfo* record = NewOrvoInfo();
  if (record == nullptr) return kObjectNoMemory;
  *record = ZelOrvoInfo{kOrvoTag, words[1], words[2], words[3], words[4], words[5], words[6]};
  // The record is attached before the rows are stored, so the object carries it whatever StoreRows
  // returns.
  AttachInfo(obj.get(), record, FreeOrvoInfo);
  const std::int32_t kind = record->kind;
  // Only the real kind reads realIn as doubles; every other kind reads complexIn as complex
  // values.
  if (kind == kKindReal) {
    return StoreRows(obj.get(), kind, host::Elements<const double>(realIn, host::kTypeDouble, 2),
                     host::Dim(realIn, 0), host::Dim(realIn, 1), shift);
  }
  return StoreRows(obj.get(), kind, host::Elements<const Complex>(complexIn, host::kTypeComplex, 2),
                   host::Dim(complexIn, 0), host::Dim(complexIn, 1), shift);
}

Status GetData(std::uintptr_t ref, bool shift, HostArrayHandle realOut,
               HostArrayHandle complexOut) {
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  const std::int32_t type = obj->elementType;
  // Both the stored element type and the type that the record's kind calls for are checked; an
  // object whose two types disagree yields no data.
  if (type != host::kTypeDouble && type != host::kTypeComplex) return kNoUsableData;
  const std::int32_t kind = obj->info->kind;
  if (ElementTypeOfKind(kind) != type) return kNoUsableData;
  const bool realResult = kind == kKindReal;
  // Exactly one output receives the matrix, chosen by kind; the other is resized to 0 x 0
  // afterwards.
  HostArrayHandle filled = realResult ? realOut : complexOut;
  HostArrayHandle emptied = realResult ? complexOut : realOut;
  const std::int32_t filledType = realResult ? host::kTypeDouble : host::kTypeComplex;
  if (const Status host = host::ResizeHostArray(filled, filledType, {obj->Rows(), obj->Cols()});
      host != kOk) {
    return host;
  }
  // A null handle for the chosen output has already passed the resize, so the rows are loaded only
  // when there is an array to write into.
  if (filled != nullptr)
    LoadRows(obj.get(), kind, host::Elements<void>(filled, filledType, 2), shift);
  // The other output's resize is tested like the first: a refusal ends the call with the host's
  // value, the filled output staying as written and the refused one untouched.
  return host::ResizeHostArray(emptied, realResult ? host::kTypeComplex : host::kTypeDouble,
                               {0, 0});
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelCreateRefH(uintptr_t* out) {
  return RunEntry([&] {
    C2DArray* obj = CreateAnalysisObject();
    *out = reinterpret_cast<uintptr_t>(obj);
    // *out is written even when creation fails, in which case it holds a null reference next to
    // the error code.
    return obj != nullptr ? kOk : kObjectNoMemory;
  });
}

ZEL_EXPORT int32_t ZelDisposeRefH(uintptr_t ref) {
  return RunEntry([&] { return Dispose(ref); });
}

ZEL_EXPORT int32_t ZelCopyRefH(uintptr_t src, uintptr_t* dst) {
  return RunEntry([&] { return Copy(src, dst); });
}

ZEL_EXPORT int32_t ZelGetSizeH(uintptr_t ref, int32_t* rows, int32_t* cols) {
  return RunEntry([&] {
    PinnedObject obj;
    if (const Status s = obj.Open(ref); s != kOk) return s;
    obj->GetSize(rows, cols);
    return kOk;
  });
}

ZEL_EXPORT int32_t ZelGetParamH(uintptr_t ref, int32_t shift, int32_t* rows, int32_t* cols,
                                ZelOrvoParams* out) {
  return RunEntry([&] {
    LockedObject obj;
    if (const Status s = obj.Open(ref); s != kOk) return s;
    obj->GetSize(rows, cols);
    const ZelOrvoInfo& r = *obj->info;
    // When shift is nonzero, the reported first index is the one for half-swapped rows; the stored
    // record itself is left unchanged.
    const int32_t first = shift != 0 ? ShiftedFirstIndex(r.firstFrequencyIndex, r.frequencyBins)
                                     : r.firstFrequencyIndex;
    *out = ZelOrvoParams{r.kind, r.signalLength, r.timeStep, r.frequencyBins, first};
    return kOk;
  });
}

ZEL_EXPORT int32_t ZelSetDataH(uintptr_t ref, int32_t shift, HostArrayHandle realIn,
                               HostArrayHandle complexIn, const int32_t* info) {
  return RunEntry([&] { return SetData(ref, shift != 0, realIn, complexIn, info); });
}

ZEL_EXPORT int32_t ZelGetDataH(uintptr_t ref, int32_t shift, HostArrayHandle realOut,
                               HostArrayHandle complexOut) {
  return RunEntry([&] { return GetData(ref, shift != 0, realOut, complexOut); });
}
