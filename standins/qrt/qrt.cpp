// The host run-time stand-in. A handle is a stable heap cell holding the block pointer, so
// handles that entry points receive by value stay valid across resizes.
#include "standins/qrt/qrt.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "hostarrays/host_array.h"

namespace {

// The codes match the header's promise: 1 for a bad argument, 2 when out of memory.
constexpr int32_t kBadArgument = 1;
constexpr int32_t kOutOfMemory = 2;

// Each thread has its own armed failure. countdown is the number of resizes left up to and
// including the failing one, code is what that resize returns, and fired records that it happened.
struct ResizeFault {
  int32_t countdown = 0;
  int32_t code = 0;
  bool fired = false;
};
thread_local ResizeFault tFault;
std::atomic<int64_t> gLiveArrays{0};

// The block holds an offset for the dimension sizes, then count elements. Example: offset 8,
// element size 8, count 3 gives 8 + 24 = 32 bytes. The division check refuses any count whose
// product would overflow size_t, so the caller reports out of memory instead of getting a wrapped
// size.
bool BlockBytes(int32_t typeCode, int32_t numDims, size_t count, size_t* bytes) {
  const size_t elem = zel::host::ElementSize(typeCode);
  const size_t offset = zel::host::ElementOffset(typeCode, numDims);
  if (elem != 0 && count > (SIZE_MAX - offset) / elem) return false;
  *bytes = offset + count * elem;
  return true;
}

// With countdown 3, the first two calls decrement and pass and the third fails. The countdown is
// then 0, so every later call passes until QrtFailResize arms it again.
int32_t InjectedFailure() {
  if (tFault.countdown <= 0) return 0;
  if (--tFault.countdown > 0) return 0;
  tFault.fired = true;
  return tFault.code;
}

}  // namespace

extern "C" {

const int32_t gQRTVersion = 1;

int32_t NumericArrayResize(int32_t typeCode, int32_t numDims, HostArrayHandle* handle,
                           size_t count) {
  if (handle == nullptr || typeCode < 0 || typeCode >= zel::host::kTypeCodeCount || numDims < 1) {
    return kBadArgument;
  }
  // The fault is checked after argument validation, so a bad argument still returns 1. It is
  // checked before any allocation, so an injected failure leaves the old block untouched.
  if (const int32_t code = InjectedFailure()) return code;
  size_t bytes;
  if (!BlockBytes(typeCode, numDims, count, &bytes)) return kOutOfMemory;
  if (*handle == nullptr) {
    // The heap cell is what callers hold, and only the block it points to moves. That keeps a
    // handle passed by value valid after a later resize.
    auto cell = static_cast<HostArrayHandle>(std::malloc(sizeof(void*)));
    if (cell == nullptr) return kOutOfMemory;
    *cell = std::calloc(1, bytes);
    if (*cell == nullptr) {
      std::free(cell);
      return kOutOfMemory;
    }
    *handle = cell;
    gLiveArrays.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  // A zero byte count is raised to 1, so realloc never receives 0. If realloc fails, the old block
  // stays in the cell.
  void* block = std::realloc(**handle, bytes == 0 ? 1 : bytes);
  if (block == nullptr) return kOutOfMemory;
  **handle = block;
  return 0;
}

int32_t Min(int32_t a, int32_t b) {
  return a < b ? a : b;
}

HostArrayHandle QrtNewArray(int32_t typeCode, int32_t numDims, const int32_t* dims) {
  if (numDims < 0) return nullptr;
  size_t count = 0;
  if (!zel::host::ElementCount(dims, numDims, &count)) return nullptr;
  HostArrayHandle handle = nullptr;
  // The thread's armed fault is set aside and restored around this resize, so making an array
  // neither consumes the countdown nor sets fired.
  const ResizeFault saved = tFault;
  tFault = ResizeFault{};  // the fault switch is for the libraries' resizes only
  const int32_t code = NumericArrayResize(typeCode, numDims, &handle, count);
  tFault = saved;
  if (code != 0) return nullptr;
  size_t bytes = 0;
  // The result is ignored because the same arguments already passed BlockBytes inside the resize.
  BlockBytes(typeCode, numDims, count, &bytes);
  std::memset(*handle, 0, bytes);
  std::memcpy(*handle, dims, sizeof(int32_t) * static_cast<size_t>(numDims));
  return handle;
}

void QrtFreeArray(HostArrayHandle handle) {
  if (handle == nullptr) return;
  std::free(*handle);
  std::free(handle);
  gLiveArrays.fetch_sub(1, std::memory_order_relaxed);
}

// Reads the d-th int32 at the start of the block, where QrtNewArray copies the sizes.
int32_t QrtGetDim(HostArrayHandle handle, int32_t d) {
  return static_cast<const int32_t*>(*handle)[d];
}

void* QrtElements(HostArrayHandle handle, int32_t typeCode, int32_t numDims) {
  return zel::host::Elements<void>(handle, typeCode, numDims);
}

void QrtFailResize(int32_t n, int32_t code) {
  // The brace initialisation also resets fired to false.
  tFault = ResizeFault{n, code};
}

int32_t QrtResizeFailureFired(void) {
  return tFault.fired ? 1 : 0;
}

int64_t QrtLiveArrays(void) {
  return gLiveArrays.load(std::memory_order_relaxed);
}

}  // extern "C"
