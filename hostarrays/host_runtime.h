// The two functions that the host process provides: resolved by the dynamic loader for
// libchirpa, looked up at run time by the wavelet host wrapper.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hostarrays/host_array.h"

extern "C" {
// 0 on success: *handle then refers to a block with room for numDims sizes and count elements of
// the type (the caller writes the sizes). Nonzero: the host's failure value.
std::int32_t NumericArrayResize(std::int32_t typeCode, std::int32_t numDims,
                                HostArrayHandle* handle, std::size_t count);
std::int32_t Min(std::int32_t a, std::int32_t b);
}
