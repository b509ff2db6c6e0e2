// What every exported entry point of libchirpa shares: the export mark and the mapping of its
// internal codes to -(42600 + c).
#pragma once

#include <cstdint>

#include "hostarrays/entry_boundary.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

template <class Body>
std::int32_t RunEntry(Body&& body) noexcept {
  return host::RunEntry(kCodeBase, static_cast<Body&&>(body));
}

}  // namespace zel::tf
