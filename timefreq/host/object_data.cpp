/*
 * Copies rows between a host buffer and an analysis object in one of three layouts: real doubles,
 * complex values, or complex rows packed into cols doubles each. StoreRows reshapes the object to
 * the incoming size before writing, and LoadRows reads at the object's current size. A shifted
 * store half-swaps each row before packing, and a shifted load unpacks and then swaps; the swap is
 * its own inverse, so one undoes the other.
 */
#include "timefreq/host/object_data.h"

#include <cstring>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_array.h"

namespace zel::tf {
namespace {

template <class T>
void CopyRows(const T* src, T* dst, std::int32_t rows, std::int32_t cols, bool shift) {
  // An empty matrix copies nothing, so a null data pointer is never passed to memcpy.
  if (rows <= 0 || cols <= 0) return;
  const auto n = static_cast<std::size_t>(cols);
  for (std::int32_t r = 0; r < rows; ++r, src += n, dst += n) {
    std::memcpy(dst, src, n * sizeof(T));
    // Swaps the copy, not the source; with cols 4, row a b c d becomes c d a b, and with cols 5, a
    // b c d e becomes c d a b e.
    if (shift) HalfSwapRow(dst, cols);
  }
}

}  // namespace

Status StoreRows(C2DArray* obj, std::int32_t kind, const void* src, std::int32_t rows,
                 std::int32_t cols, bool shift) {
  switch (kind) {
    case kKindReal: {
      if (const Status s = Reshape(obj, host::kTypeDouble, rows, cols); s != kOk) return s;
      CopyRows(static_cast<const double*>(src), static_cast<double*>(obj->data), rows, cols, shift);
      return kOk;
    }
    case kKindComplex: {
      if (const Status s = Reshape(obj, host::kTypeComplex, rows, cols); s != kOk) return s;
      CopyRows(static_cast<const Complex*>(src), static_cast<Complex*>(obj->data), rows, cols,
               shift);
      return kOk;
    }
    case kKindHermitian: {
      // The swapped row is needed before packing; the host's array is not ours to change.
      Buffer<Complex> swapped;
      // The scratch row is allocated before Reshape, so running out of memory returns before the
      // object is touched.
      if (shift && rows > 0 && cols > 0) {
        swapped = Buffer<Complex>::Allocate(static_cast<std::size_t>(cols));
        if (!swapped) return kNoMemory;
      }
      if (const Status s = Reshape(obj, host::kTypeDouble, rows, cols); s != kOk) return s;
      if (rows <= 0 || cols <= 0) return kOk;  // an empty matrix: no row to pack, no null copies
      const auto* in = static_cast<const Complex*>(src);
      auto* out = static_cast<double*>(obj->data);
      const auto n = static_cast<std::size_t>(cols);
      // Each packed row holds cols doubles for cols complex inputs, so both pointers step by n
      // elements.
      for (std::int32_t r = 0; r < rows; ++r, in += n, out += n) {
        const Complex* row = in;
        if (shift) {
          std::memcpy(swapped.data(), in, n * sizeof(Complex));
          HalfSwapRow(swapped.data(), cols);
          row = swapped.data();
        }
        PackHermitianRow(row, out, cols);
      }
      return kOk;
    }
    default:
      return kNoUsableData;
  }
}

void LoadRows(const C2DArray* obj, std::int32_t kind, void* dst, bool shift) {
  const std::int32_t rows = obj->Rows(), cols = obj->Cols();
  switch (kind) {
    case kKindReal:
      CopyRows(static_cast<const double*>(obj->data), static_cast<double*>(dst), rows, cols, shift);
      return;
    case kKindComplex:
      CopyRows(static_cast<const Complex*>(obj->data), static_cast<Complex*>(dst), rows, cols,
               shift);
      return;
    case kKindHermitian: {
      // Real and complex rows get the same empty check inside CopyRows.
      if (rows <= 0 || cols <= 0) return;
      const auto* in = static_cast<const double*>(obj->data);
      auto* out = static_cast<Complex*>(dst);
      const auto n = static_cast<std::size_t>(cols);
      for (std::int32_t r = 0; r < rows; ++r, in += n, out += n) {
        UnpackHermitianRow(in, out, cols);
        // The row is unpacked first and swapped afterwards, which reverses the order StoreRows
        // used.
        if (shift) HalfSwapRow(out, cols);
      }
      return;
    }
    default:
      // An unknown kind writes nothing to dst.
      return;
  }
}

}  // namespace zel::tf
