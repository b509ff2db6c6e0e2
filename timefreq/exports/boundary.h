// What every exported entry point of libchirpa shares: C linkage with default visibility, and
// one place where the internal code is mapped and where anything thrown stops.
#pragma once

#include <new>

#include "timefreq/host/codes.h"

#define ZEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace zel::tf {

// Runs an entry point's body and maps its code. The body works with codes, not exceptions; a
// stray std::bad_alloc (or anything else) still never reaches the host.
template <class Body>
std::int32_t RunEntry(Body&& body) noexcept {
  try {
    return MapCode(body());
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace zel::tf
