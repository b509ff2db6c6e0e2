// Sizing the host's output arrays through its memory manager. Every library that hands arrays
// back to the host goes through these two helpers, which reach NumericArrayResize through the
// one function pointer that the library provides (HostResizeFunction).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "core/source/status.h"
#include "hostarrays/host_array.h"

namespace zel::host {

using ResizeFunction = std::int32_t (*)(std::int32_t typeCode, std::int32_t numDims,
                                        HostArrayHandle* handle, std::size_t count);

// The host's NumericArrayResize as this library reaches it: libchirpa's is resolved by the
// dynamic loader; the wavelet host wrapper's is bound at run time. Defined once per library.
ResizeFunction HostResizeFunction();

// The host memory manager's "out of memory" answer.
inline constexpr Status kHostOutOfMemory = 2;

// Resizes an output array to the given dimensions and writes them; returns the host's failure
// value unchanged (0 on success), or kHostOutOfMemory without asking the host when the element
// count does not fit size_t. An absent output (null handle) is left alone.
[[nodiscard]] Status ResizeHostArray(HostArrayHandle handle, std::int32_t typeCode,
                                     std::initializer_list<std::int32_t> dims);
// Empties an output: 0 elements, every dimension 0. The host's answer is not needed.
void EmptyHostArray(HostArrayHandle handle, std::int32_t typeCode, std::int32_t numDims);

}  // namespace zel::host
