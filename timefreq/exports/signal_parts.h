// A host signal as the transforms take it: a real signal in place; a complex one (interleaved
// re, im pairs in the host's array) split into | re (len) | im (len) |.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

struct SignalParts {
  const double* re = nullptr;
  const double* im = nullptr;  // null for a real signal
  Buffer<double> split;
};

[[nodiscard]] inline Status ReadSignalParts(HostArrayHandle signal, std::int32_t len, bool complex,
                                            SignalParts* parts) {
  if (!complex) {
    parts->re = host::Elements<const double>(signal, host::kTypeDouble, 1);
    return kOk;
  }
  const auto* x = host::Elements<const double>(signal, host::kTypeComplex, 1);
  const auto n = static_cast<std::size_t>(len < 0 ? 0 : len);
  parts->split = Buffer<double>::Allocate(2 * n);
  if (!parts->split) return kNoMemory;
  double* re = parts->split.data();
  double* im = re + n;
  for (std::size_t j = 0; j < n; ++j) {
    re[j] = x[2 * j];
    im[j] = x[2 * j + 1];
  }
  parts->re = re;
  parts->im = im;
  return kOk;
}

}  // namespace zel::tf
