// Sizing the host's output arrays through its memory manager.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "timefreq/host/codes.h"
#include "timefreq/host/host_array.h"

namespace zel::tf {

// Resizes an output array to the given dimensions and writes them; returns the host's failure
// value unchanged (0 on success). An absent output (null handle) is left alone.
[[nodiscard]] Status ResizeHostArray(HostArrayHandle handle, std::int32_t typeCode,
                                     std::initializer_list<std::int32_t> dims);
// Empties an output: 0 elements, every dimension 0. The host's answer is not needed.
void EmptyHostArray(HostArrayHandle handle, std::int32_t typeCode, std::int32_t numDims);

template <class T>
T* HostElements(HostArrayHandle handle, std::int32_t typeCode, std::int32_t numDims) {
  return host::Elements<T>(handle, typeCode, numDims);
}

}  // namespace zel::tf
