/*
 * Implements the registered matrix objects that hold time-frequency results. Create allocates raw
 * memory, constructs in place and calls Construct, which makes the lock and registers the object.
 * Deleting the object unregisters it and frees its data, lock and attached record. C2DArray stores
 * rows × cols elements of elementType contiguously, row by row, with both sizes packed into one
 * atomic. The free functions attach and copy description records, check registration before
 * handing out data or records, reshape objects and pack Hermitian rows.
 */
#include "timefreq/host/analysis_object.h"

#include <algorithm>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"
#include "timefreq/host/registry.h"

namespace zel::tf {

// NoteRecord compares the tag pointer with this array's address, not the string's content, so only
// records built by NewOrvoInfo, or cloned from one, count as analysis records.
const char kOrvoTag[] = "ZelOrvoInfo";

// ---- CRefNum -------------------------------------------------------------------------------

CRefNum::~CRefNum() {
  UnregisterObject(this);
  Delete(lock_);
}

// Create takes the memory from Allocate, so deleting a C2DArray must hand the block back with
// Free.
void CRefNum::operator delete(void* block) noexcept {
  Free(block);
}

bool CRefNum::Construct() noexcept {
  // A false result means the lock or the registration failed; Create then deletes the object.
  lock_ = New<ObjectLock>();
  return lock_ != nullptr && RegisterObject(this);
}

// ---- C2DArray ------------------------------------------------------------------------------

C2DArray* C2DArray::Create() noexcept {
  void* memory = Allocate(sizeof(C2DArray));
  if (memory == nullptr) return nullptr;
  // Placement new, because the memory comes from Allocate. The private constructor is reachable
  // here because Create is a static member.
  auto* obj = ::new (memory) C2DArray();
  if (!obj->Construct()) {
    delete obj;
    return nullptr;
  }
  return obj;
}

C2DArray::~C2DArray() {
  Free(data);
  if (info != nullptr && infoFree != nullptr) infoFree(info);
}

std::size_t C2DArray::ElementBytes() const {
  return host::ElementSize(elementType);
}

void C2DArray::SetSize(std::int32_t rows, std::int32_t cols) {
  // Casting through uint32_t keeps a negative value from sign-extending into the other word. For
  // example, rows 3 and cols 5 are stored as 0x0000000300000005.
  size_.store(static_cast<std::uint64_t>(static_cast<std::uint32_t>(rows)) << 32 |
              static_cast<std::uint32_t>(cols));
}

void C2DArray::GetSize(std::int32_t* rows, std::int32_t* cols) const {
  const std::uint64_t size = size_.load();
  *rows = static_cast<std::int32_t>(size >> 32);
  *cols = static_cast<std::int32_t>(size & 0xffffffffu);
}

unsigned char* C2DArray::RowStart(std::int32_t row) const {
  return static_cast<unsigned char*>(data) +
         static_cast<std::size_t>(row) * static_cast<std::size_t>(Cols()) * ElementBytes();
}

Status C2DArray::Resize(std::int32_t rows, std::int32_t cols) {
  if (rows < 0 || cols < 0) return kIndexOutOfRange;
  const std::int32_t oldRows = Rows(), oldCols = Cols();
  if (rows == oldRows && cols == oldCols) return kOk;
  // An empty dimension releases the storage and leaves data null, while the stored size may still
  // be, for example, 0 × 7.
  if (rows == 0 || cols == 0) {
    Free(data);
    data = nullptr;
    SetSize(rows, cols);
    return kOk;
  }
  const std::size_t elem = ElementBytes();
  std::size_t rowBytes, bytes;
  // A false from BytesFor is reported as out of memory.
  if (!BytesFor(static_cast<std::size_t>(cols), elem, &rowBytes) ||
      !BytesFor(static_cast<std::size_t>(rows), rowBytes, &bytes)) {
    return kObjectNoMemory;
  }
  // Zero-filled throughout, so that no stale heap content can reach the host even where a
  // caller does not overwrite every element.
  auto block = Buffer<unsigned char>::Zeroed(bytes);
  if (!block) return kObjectNoMemory;
  // Example: 2 × 3 doubles resized to 4 × 2. keptRows is 2, oldRowBytes is 24 and keptBytes is 16,
  // so the first two columns of each old row are kept and rows 2 and 3 stay zero.
  const std::size_t keptRows = static_cast<std::size_t>(std::min(rows, oldRows));
  const std::size_t oldRowBytes = static_cast<std::size_t>(oldCols) * elem;
  const std::size_t keptBytes = std::min(rowBytes, oldRowBytes);
  // When oldCols is 0, keptBytes is 0 and nothing is read from data, which may be null.
  for (std::size_t r = 0; r < keptRows && keptBytes > 0; ++r) {
    std::memcpy(block.data() + r * rowBytes, static_cast<unsigned char*>(data) + r * oldRowBytes,
                keptBytes);
  }
  Free(data);
  data = block.Release();
  SetSize(rows, cols);
  return kOk;
}

Status C2DArray::GetRow(std::int32_t row, void* dst, std::int32_t bytes) const {
  if (row < 0 || row >= Rows()) return kIndexOutOfRange;
  const std::size_t rowBytes = static_cast<std::size_t>(Cols()) * ElementBytes();
  // bytes is clamped to [0, rowBytes]: a negative count copies nothing, and a larger one copies
  // just the row.
  std::memcpy(dst, RowStart(row), std::min(static_cast<std::size_t>(std::max(bytes, 0)), rowBytes));
  return kOk;
}

Status C2DArray::SetRow(std::int32_t row, const void* src, std::int32_t bytes) {
  if (row < 0 || row >= Rows()) return kIndexOutOfRange;
  const std::size_t rowBytes = static_cast<std::size_t>(Cols()) * ElementBytes();
  std::memcpy(RowStart(row), src, std::min(static_cast<std::size_t>(std::max(bytes, 0)), rowBytes));
  return kOk;
}

Status C2DArray::GetColumn(std::int32_t col, void* dst, std::int32_t bytes) const {
  if (col < 0 || col >= Cols()) return kIndexOutOfRange;
  const std::size_t elem = ElementBytes();
  // Only whole elements are copied, at most Rows() of them. For example, bytes 20 with doubles and
  // 5 rows gives 2 elements.
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(bytes, 0)) / elem,
                                 static_cast<std::size_t>(Rows()));
  for (std::size_t r = 0; r < n; ++r) {
    std::memcpy(static_cast<unsigned char*>(dst) + r * elem,
                RowStart(static_cast<std::int32_t>(r)) + static_cast<std::size_t>(col) * elem,
                elem);
  }
  return kOk;
}

Status C2DArray::SetColumn(std::int32_t col, const void* src, std::int32_t bytes) {
  if (col < 0 || col >= Cols()) return kIndexOutOfRange;
  const std::size_t elem = ElementBytes();
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(bytes, 0)) / elem,
                                 static_cast<std::size_t>(Rows()));
  for (std::size_t r = 0; r < n; ++r) {
    std::memcpy(RowStart(static_cast<std::int32_t>(r)) + static_cast<std::size_t>(col) * elem,
                static_cast<const unsigned char*>(src) + r * elem, elem);
  }
  return kOk;
}

// ---- Internal operations -------------------------------------------------------------------

bool IsRegistered(std::uintptr_t ref) {
  return IsRegisteredAddress(ref);
}

bool IsAnalysisRef(std::uintptr_t ref) {
  // Pinning keeps the object alive while its flag is read; it must be unpinned on every path after
  // that.
  CRefNum* base = PinRegistered(ref);
  if (base == nullptr) return false;
  const bool analysis = static_cast<C2DArray*>(base)->HasAnalysisRecord();
  Unpin(base);
  return analysis;
}

void Lock(C2DArray* obj) {
  obj->GetLock().Lock();
}
void Unlock(C2DArray* obj) {
  obj->GetLock().Unlock();
}

C2DArray* NewAnalysisObject() {
  return C2DArray::Create();
}

C2DArray* CreateAnalysisObject() {
  C2DArray* obj = NewAnalysisObject();
  if (obj == nullptr) return nullptr;
  ZelOrvoInfo* record = NewOrvoInfo();
  if (record == nullptr) {
    delete obj;
    return nullptr;
  }
  AttachInfo(obj, record, FreeOrvoInfo);
  return obj;
}

ZelOrvoInfo* NewOrvoInfo() {
  auto* record = static_cast<ZelOrvoInfo*>(Allocate(sizeof(ZelOrvoInfo)));
  // The record starts with kind none and order -1, and its tag pointer is kOrvoTag itself.
  if (record != nullptr) *record = ZelOrvoInfo{kOrvoTag, 0, kKindNone, 0, 0, 0, -1};
  return record;
}

ZelOrvoInfo* CloneOrvoInfo(const ZelOrvoInfo* source) {
  auto* record = static_cast<ZelOrvoInfo*>(Allocate(sizeof(ZelOrvoInfo)));
  // This is a shallow copy: the tag pointer stays kOrvoTag, so a clone still marks its object as
  // an analysis object.
  if (record != nullptr) *record = *source;
  return record;
}

void FreeOrvoInfo(void* record) {
  Free(record);
}

ZelOrvoInfo* GetInfo(C2DArray* obj) {
  return IsRegistered(reinterpret_cast<std::uintptr_t>(obj)) ? obj->info : nullptr;
}

void AttachInfo(C2DArray* obj, ZelOrvoInfo* record, InfoFreeFunction free) {
  // Reattaching the same record must not free it; any other previous record is freed with its own
  // free function.
  if (obj->info != nullptr && obj->info != record && obj->infoFree != nullptr) {
    obj->infoFree(obj->info);
  }
  obj->info = record;
  obj->infoFree = free;
  // This call must follow the assignment so that the flag tracks the new record.
  obj->NoteRecord();
}

void* GetData(C2DArray* obj) {
  return IsRegistered(reinterpret_cast<std::uintptr_t>(obj)) ? obj->data : nullptr;
}

std::int32_t GetElementType(const C2DArray* obj) {
  return obj->elementType;
}

void Reset(C2DArray* obj, std::int32_t type) {
  obj->elementType = type;
  (void)obj->Resize(0, 0);  // releasing never fails
}

Status Reshape(C2DArray* obj, std::int32_t type, std::int32_t rows, std::int32_t cols) {
  if (!IsRegistered(reinterpret_cast<std::uintptr_t>(obj))) return kNotAnalysisObject;
  // The contents are kept only when type and shape are unchanged. Otherwise Reset releases the
  // data first, so the new storage comes back zeroed.
  if (obj->elementType == type && obj->Rows() == rows && obj->Cols() == cols) return kOk;
  Reset(obj, type);
  return obj->Resize(rows, cols);
}

Status CopyFrom(C2DArray* obj, const C2DArray* src) {
  // Resetting first makes Resize size its rows with src's element type. The description record is
  // not copied.
  Reset(obj, src->elementType);
  if (const Status status = obj->Resize(src->Rows(), src->Cols()); status != kOk) return status;
  const std::size_t bytes = static_cast<std::size_t>(src->Rows()) *
                            static_cast<std::size_t>(src->Cols()) * src->ElementBytes();
  // The size check skips memcpy when the copy is empty, where either data pointer may be null.
  if (bytes > 0) std::memcpy(obj->data, src->data, bytes);
  return kOk;
}

Status DisplaySize(C2DArray* obj, std::int32_t* rows, std::int32_t* cols) {
  const ZelOrvoInfo* record = GetInfo(obj);
  if (record == nullptr || record->kind == kKindNone) return kNoUsableData;
  obj->GetSize(rows, cols);
  // For example, cols 5 gives 3 and cols 4 gives 2. Writing (cols + 1) / 2 would overflow at
  // INT32_MAX.
  if (record->kind == kKindHermitian) *cols = *cols / 2 + *cols % 2;  // ceil, without overflow
  return kOk;
}

void PackHermitianRow(const Complex* X, double* x, std::int32_t n) {
  if (n <= 0) return;
  // With n = 6, h = 3: k = 1 and 2 fill x[1], x[2], x[5] and x[4], and x[3] takes the middle bin.
  // With n = 5, h is also 3, and there is no middle bin.
  const std::int32_t h = (n + 1) / 2;
  x[0] = X[0].real();
  for (std::int32_t k = 1; k < h; ++k) {
    // For a Hermitian X, Re X[n-k] equals Re X[k] and Im X[n-k] equals -Im X[k], so averaging
    // leaves its values unchanged.
    x[k] = (X[k].real() + X[n - k].real()) / 2;
    x[n - k] = (X[k].imag() - X[n - k].imag()) / 2;
  }
  if (n % 2 == 0) x[n / 2] = X[n / 2].real();
}

void UnpackHermitianRow(const double* x, Complex* X, std::int32_t n) {
  if (n <= 0) return;
  const std::int32_t h = (n + 1) / 2;
  X[0] = Complex(x[0], 0.0);
  for (std::int32_t k = 1; k < h; ++k) {
    // The result is exactly Hermitian, so packing it again returns x.
    X[k] = Complex(x[k], x[n - k]);
    X[n - k] = Complex(x[k], -x[n - k]);
  }
  if (n % 2 == 0) X[n / 2] = Complex(x[n / 2], 0.0);
}

}  // namespace zel::tf
