// What every exported function of libwavra shares: one place where anything thrown stops. The
// internal code works with status codes and never throws; this is the last safety net, so that
// nothing but an int32 code ever reaches the caller.
#pragma once

#include "wavelet/codes.h"

namespace zel::wav {

template <class Body>
Status RunEntry(Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return kNoMemory;
  }
}

}  // namespace zel::wav
