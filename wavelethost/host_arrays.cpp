/*
 * Sizes the host's double arrays, turning any negative count or one above INT32_MAX into kNoMemory
 * before the host is asked.
 */
#include "wavelethost/host_arrays.h"

namespace zel::wavhost {

Status SizeSamples(HostArrayHandle out, std::int64_t count) {
  if (count < 0 || count > INT32_MAX) return kNoMemory;
  return host::ResizeHostArray(out, host::kTypeDouble, {static_cast<std::int32_t>(count)});
}

Status SizeMatrix(HostArrayHandle out, std::int64_t rows, std::int64_t columns) {
  // Each dimension is checked on its own, so a zero dimension still passes.
  if (rows < 0 || columns < 0 || rows > INT32_MAX || columns > INT32_MAX) return kNoMemory;
  return host::ResizeHostArray(
      out, host::kTypeDouble,
      {static_cast<std::int32_t>(rows), static_cast<std::int32_t>(columns)});
}

}  // namespace zel::wavhost
