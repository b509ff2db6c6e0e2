// Host arrays: a handle points to a pointer to one block, which holds one int32 size per
// dimension followed by the packed elements, row-major, starting at the first offset after the
// sizes that suits the element's alignment:
//
//   DoubleArray1D   | len | pad | d0 d1 d2 ...         elements at 8
//   DoubleArray2D   | rows | cols | d00 d01 ...        elements at 8
//   4-D complex     | n0 | n1 | n2 | n3 | (re,im) ...  elements at 16
//
// This header is shared by the libraries and by the host stand-in.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
typedef void** HostArrayHandle;
}

namespace zel::host {

// Host numeric type codes that the libraries create.
inline constexpr std::int32_t kTypeInt8 = 1;
inline constexpr std::int32_t kTypeInt32 = 3;
inline constexpr std::int32_t kTypeUInt8 = 5;
inline constexpr std::int32_t kTypeDouble = 10;
inline constexpr std::int32_t kTypeComplex = 13;
inline constexpr std::int32_t kTypeCodeCount = 15;

// Element bytes of every host type code 0-14; 0 for codes outside the table.
constexpr std::size_t ElementSize(std::int32_t typeCode) {
  constexpr std::size_t kSizes[kTypeCodeCount] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 10, 8, 16, 20};
  return typeCode >= 0 && typeCode < kTypeCodeCount ? kSizes[typeCode] : 0;
}

// Alignment of the element block: that of the element's scalar part, at most 8.
constexpr std::size_t ElementAlignment(std::int32_t typeCode) {
  const std::size_t size = ElementSize(typeCode);
  if (size >= 8) return 8;
  if (size >= 4) return 4;
  return size == 0 ? 1 : size;
}

constexpr std::size_t ElementOffset(std::int32_t typeCode, std::int32_t numDims) {
  const std::size_t sizes = 4 * static_cast<std::size_t>(numDims < 0 ? 0 : numDims);
  const std::size_t align = ElementAlignment(typeCode);
  return (sizes + align - 1) / align * align;
}

// The element count of an array of the given dimension sizes (a negative size counts as 0);
// false when it does not fit size_t, as the product of int32 sizes can on a 32-bit platform:
// such an array is too large to make, and a wrapped count would size a block smaller than the
// sizes written into it say.
inline bool ElementCount(const std::int32_t* dims, std::int32_t numDims, std::size_t* count) {
  std::size_t n = 1;
  bool overflow = false;
  for (std::int32_t d = 0; d < numDims; ++d) {
    if (dims[d] <= 0) {
      *count = 0;
      return true;
    }
    overflow = overflow || __builtin_mul_overflow(n, static_cast<std::size_t>(dims[d]), &n);
  }
  if (overflow) return false;
  *count = n;
  return true;
}

inline std::int32_t* Sizes(HostArrayHandle h) {
  return static_cast<std::int32_t*>(*h);
}

// A dimension size; an absent array (null handle or block) and a negative size read as 0.
inline std::int32_t Dim(HostArrayHandle h, int d) {
  if (h == nullptr || *h == nullptr) return 0;
  const std::int32_t n = Sizes(h)[d];
  return n < 0 ? 0 : n;
}

template <class T>
T* Elements(HostArrayHandle h, std::int32_t typeCode, std::int32_t numDims) {
  if (h == nullptr || *h == nullptr) return nullptr;
  return reinterpret_cast<T*>(static_cast<unsigned char*>(*h) + ElementOffset(typeCode, numDims));
}

}  // namespace zel::host
