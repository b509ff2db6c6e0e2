// Two doubles in one register: the compiler's generic vectors, which it maps to the SIMD
// registers every x86-64 and ARM64 processor has, with no target option. The loops that use
// them put neighbouring outputs in the two lanes and do per lane what one output at a time does,
// so the results are the same to the bit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace zel::wav {

using Lanes = double __attribute__((vector_size(2 * sizeof(double))));
// The bits of two doubles, and the all-ones or all-zeros masks that lane comparisons give.
using LaneBits = std::int64_t __attribute__((vector_size(2 * sizeof(std::int64_t))));

inline Lanes Splat(double v) {
  return Lanes{v, v};
}

inline Lanes LoadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void StoreLanes(double* p, Lanes v) {
  std::memcpy(p, &v, sizeof v);
}

inline LaneBits BitsOf(Lanes v) {
  return std::bit_cast<LaneBits>(v);
}

inline Lanes FromBits(LaneBits b) {
  return std::bit_cast<Lanes>(b);
}

}  // namespace zel::wav
