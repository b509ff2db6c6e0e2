// Analysis objects: the matrices in which every time-frequency result stays inside the library,
// with the description record that says how to read them. The host holds an object by its
// reference number, which is the object's address, valid exactly while it is in the registry.
//
// Glossary
//   kind 0  fresh object, nothing usable
//   kind 1  real rows (doubles)
//   kind 2  complex rows
//   kind 3  one Hermitian spectrum per row, packed into cols reals (see PackHermitianRow)
#pragma once

#include <atomic>
#include <complex>
#include <cstdint>

#include "hostarrays/host_array.h"
#include "timefreq/host/codes.h"
#include "timefreq/host/object_lock.h"

namespace zel::tf {

using Complex = std::complex<double>;

inline constexpr std::int32_t kKindNone = 0;
inline constexpr std::int32_t kKindReal = 1;
inline constexpr std::int32_t kKindComplex = 2;
inline constexpr std::int32_t kKindHermitian = 3;

// The description record attached to every analysis object.
struct ZelOrvoInfo {
  const char* tag;  // kOrvoTag itself: what makes an object an analysis object
  std::int32_t signalLength;
  std::int32_t kind;
  std::int32_t timeStep;
  std::int32_t frequencyBins;
  std::int32_t firstFrequencyIndex;
  std::int32_t order;  // of a Gabor spectrogram; -1 for every other result
};

extern const char kOrvoTag[];  // "ZelOrvoInfo"

using InfoFreeFunction = void (*)(void*);

// Base of every registered object: its lock and its registry bookkeeping.
class CRefNum {
 public:
  virtual ~CRefNum();
  virtual const char* TypeName() const = 0;

  // Objects live in memory from the allocation layer (see NewAnalysisObject).
  static void operator delete(void* block) noexcept;

  ObjectLock& GetLock() noexcept { return *lock_; }

  // Bookkeeping owned by the registry, read and written only under the registry lock.
  struct RegistryState {
    std::int32_t pins = 0;    // calls that hold the address and may still use the object
    bool registered = false;  // in the set; when false and unpinned the object is destroyed
  };
  RegistryState registry;

  // Set under the object lock when ZelDisposeRefH takes the object out of use; a call that was
  // waiting for the lock sees it and treats the reference as dead.
  std::atomic<bool> disposed{false};

 protected:
  CRefNum() = default;
  // The second step of construction, which can fail: creates the lock and registers.
  [[nodiscard]] bool Construct() noexcept;

 private:
  ObjectLock* lock_ = nullptr;
};

class C2DArray final : public CRefNum {
 public:
  ~C2DArray() override;
  const char* TypeName() const override { return "CName##"; }
  virtual void GetSize(std::int32_t* rows, std::int32_t* cols) const;
  [[nodiscard]] virtual Status Resize(std::int32_t rows, std::int32_t cols);
  [[nodiscard]] virtual Status GetRow(std::int32_t row, void* dst, std::int32_t bytes) const;
  [[nodiscard]] virtual Status SetRow(std::int32_t row, const void* src, std::int32_t bytes);
  [[nodiscard]] virtual Status GetColumn(std::int32_t col, void* dst, std::int32_t bytes) const;
  [[nodiscard]] virtual Status SetColumn(std::int32_t col, const void* src, std::int32_t bytes);

  // A new registered object of doubles, 0 x 0, no record; null when out of memory.
  [[nodiscard]] static C2DArray* Create() noexcept;

  std::int32_t elementType = host::kTypeDouble;
  ZelOrvoInfo* info = nullptr;
  InfoFreeFunction infoFree = nullptr;
  void* data = nullptr;

  std::size_t ElementBytes() const;
  std::int32_t Rows() const { return static_cast<std::int32_t>(size_.load() >> 32); }
  std::int32_t Cols() const { return static_cast<std::int32_t>(size_.load() & 0xffffffffu); }
  // True once a record carrying the library's tag has been attached; readable without the lock.
  bool HasAnalysisRecord() const { return tagged_.load(); }
  void NoteRecord() { tagged_.store(info != nullptr && info->tag == kOrvoTag); }

 private:
  C2DArray() = default;
  void SetSize(std::int32_t rows, std::int32_t cols);
  [[nodiscard]] unsigned char* RowStart(std::int32_t row) const;

  // rows in the high word, cols in the low one: one atomic, so that ZelGetSizeH reads a
  // consistent size without taking the object's lock.
  std::atomic<std::uint64_t> size_{0};
  std::atomic<bool> tagged_{false};
};

// Internal operations of the entry points. Accessors check that the object is registered.
bool IsRegistered(std::uintptr_t ref);
bool IsAnalysisRef(std::uintptr_t ref);
void Lock(C2DArray* obj);
void Unlock(C2DArray* obj);
[[nodiscard]] C2DArray* NewAnalysisObject();
// A new analysis object with a fresh record (kind 0), not yet registered; null when out of
// memory. The entry points that create objects (ZelCreateRefH, ZelCopyRefH, transforms that
// make their output object) all start here.
[[nodiscard]] C2DArray* CreateAnalysisObject();
[[nodiscard]] ZelOrvoInfo* NewOrvoInfo();
[[nodiscard]] ZelOrvoInfo* CloneOrvoInfo(const ZelOrvoInfo* record);
void FreeOrvoInfo(void* record);
ZelOrvoInfo* GetInfo(C2DArray* obj);
void AttachInfo(C2DArray* obj, ZelOrvoInfo* record, InfoFreeFunction free);
void* GetData(C2DArray* obj);
std::int32_t GetElementType(const C2DArray* obj);
void Reset(C2DArray* obj, std::int32_t type);
[[nodiscard]] Status Reshape(C2DArray* obj, std::int32_t type, std::int32_t rows,
                             std::int32_t cols);
[[nodiscard]] Status CopyFrom(C2DArray* obj, const C2DArray* src);
[[nodiscard]] Status DisplaySize(C2DArray* obj, std::int32_t* rows, std::int32_t* cols);

// Packed Hermitian row of length n, h = floor((n + 1) / 2):
//   x[0] = Re X[0] | x[1..h-1] = Re X[k] | x[n/2] = Re X[n/2] (n even) | x[n-k] = Im X[k]
// Packing keeps the Hermitian part of any row: x[k] = (Re X[k] + Re X[n-k]) / 2 and
// x[n-k] = (Im X[k] - Im X[n-k]) / 2.
void PackHermitianRow(const Complex* X, double* x, std::int32_t n);
void UnpackHermitianRow(const double* x, Complex* X, std::int32_t n);

}  // namespace zel::tf
