// How the wrapper reads and sizes the host's arrays: DoubleArray1D and DoubleArray2D handles and
// the two records that hold them (a pair of arrays, the user's sampled wavelet). Outputs are
// sized through the bound host function and emptied when an entry point fails.
#pragma once

#include <cstdint>

#include "core/source/status.h"
#include "hostarrays/host_array.h"
#include "hostarrays/host_resize.h"
#include "wavelethost/wavrahost.h"

namespace zel::wavhost {

// A DoubleArray1D as the wrapper reads it: its length and its first element (0 and null for an
// absent array).
struct Samples {
  explicit Samples(HostArrayHandle h)
      : data(host::Elements<double>(h, host::kTypeDouble, 1)), count(host::Dim(h, 0)) {}
  double* data;
  std::int32_t count;
};

// A DoubleArray2D: rows, columns and the row-major elements.
struct Matrix {
  explicit Matrix(HostArrayHandle h)
      : data(host::Elements<double>(h, host::kTypeDouble, 2)),
        rows(host::Dim(h, 0)),
        columns(host::Dim(h, 1)) {}
  double* data;
  std::int32_t rows, columns;
  bool Empty() const { return rows < 1 || columns < 1; }
};

// Sizes a DoubleArray1D to count values: the host's refusal, or kNoMemory for a count no host
// array can describe.
[[nodiscard]] Status SizeSamples(HostArrayHandle out, std::int64_t count);
// Sizes a DoubleArray2D to rows x columns, likewise.
[[nodiscard]] Status SizeMatrix(HostArrayHandle out, std::int64_t rows, std::int64_t columns);

// Runs body; when it fails, every listed output is emptied (DoubleArray1D outputs with one
// dimension, DoubleArray2D outputs with two).
template <class Body>
Status EmptyOnFailure(std::initializer_list<HostArrayHandle> vectors,
                      std::initializer_list<HostArrayHandle> matrices, Body&& body) {
  const Status s = body();
  if (s != kOk) {
    for (HostArrayHandle h : vectors) host::EmptyHostArray(h, host::kTypeDouble, 1);
    for (HostArrayHandle h : matrices) host::EmptyHostArray(h, host::kTypeDouble, 2);
  }
  return s;
}

}  // namespace zel::wavhost
