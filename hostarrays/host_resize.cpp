#include "hostarrays/host_resize.h"

namespace zel::host {

Status ResizeHostArray(HostArrayHandle handle, std::int32_t typeCode,
                       std::initializer_list<std::int32_t> dims) {
  if (handle == nullptr) return kOk;
  const auto numDims = static_cast<std::int32_t>(dims.size());
  std::size_t count = 0;
  // More elements than size_t counts: the host could not make the array either.
  if (!ElementCount(dims.begin(), numDims, &count)) return kHostOutOfMemory;
  if (const Status host = HostResizeFunction()(typeCode, numDims, &handle, count); host != 0) {
    return host;
  }
  std::int32_t* sizes = Sizes(handle);
  for (std::int32_t d : dims) *sizes++ = d;
  return kOk;
}

void EmptyHostArray(HostArrayHandle handle, std::int32_t typeCode, std::int32_t numDims) {
  if (handle == nullptr) return;
  // Even if the host refuses, the block still holds its sizes: they are set to 0 regardless.
  (void)HostResizeFunction()(typeCode, numDims, &handle, 0);
  if (*handle == nullptr) return;
  std::int32_t* sizes = Sizes(handle);
  for (std::int32_t d = 0; d < numDims; ++d) sizes[d] = 0;
}

}  // namespace zel::host
