// What every exported entry point over host arrays shares: C linkage with default visibility,
// and one place where its internal code is mapped and where anything thrown stops. Each library
// maps with its own base: an internal code c > 0 becomes -(base + c); codes of the numerical
// core (negative) pass unchanged.
#pragma once

#include <cstdint>

#include "core/source/export.h"
#include "core/source/status.h"

namespace zel::host {

// A one-byte Boolean passed by pointer: set when present and nonzero.
inline bool ByteFlag(const std::uint8_t* flag) {
  return flag != nullptr && *flag != 0;
}

constexpr std::int32_t MapCode(Status internal, std::int32_t base) {
  return internal > 0 ? -(base + internal) : internal;
}

// Runs an entry point's body and maps its code. The body works with codes, not exceptions; a
// stray std::bad_alloc (or anything else) still never reaches the host.
template <class Body>
std::int32_t RunEntry(std::int32_t base, Body&& body) noexcept {
  try {
    return MapCode(body(), base);
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace zel::host
