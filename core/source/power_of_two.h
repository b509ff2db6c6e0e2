// Powers of two, for the sizes that must be one (FFT lengths, time steps, kernel sizes).
#pragma once

#include <cstdint>

namespace zel {

[[nodiscard]] constexpr bool IsPowerOfTwo(std::int64_t n) {
  return n > 0 && (n & (n - 1)) == 0;
}

// 0 for n <= 0, 1 for n = 1, else the smallest power of two >= n (n at most 2^62).
[[nodiscard]] constexpr std::int64_t NextPowerOfTwo(std::int64_t n) {
  if (n <= 0) return 0;
  std::int64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace zel
