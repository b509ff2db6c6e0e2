// SortDoubles: NaNs to the front, then an introspective sort of the numbers; Median on a copy.
#include "core/source/sorting.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "core/source/introsort.h"
#include "core/source/memory/allocation.h"
#include "core/source/variant.h"

namespace zel {
namespace {

// 0x7FF8000000000000: positive quiet NaN without payload.
constexpr double kQuietNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});

// Moves every NaN to the front as kQuietNaN, keeping the numbers; returns how many there were.
std::int64_t MoveNaNsToFront(double* a, std::int64_t n) {
  std::int64_t front = 0;  // a[0 .. front-1] are NaN, a[front] the first number not yet passed
  for (std::int64_t i = 0; i < n; ++i) {
    if (std::isnan(a[i])) {
      a[i] = a[front];
      a[front++] = kQuietNaN;
    }
  }
  return front;
}

// The time-frequency core looks for NaN before selecting; the wavelet core finds it at the front
// of its sorted copy.
[[maybe_unused]] bool AnyNaN(const double* values, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) {
    if (std::isnan(values[i])) return true;
  }
  return false;
}

}  // namespace

Status SortDoubles(double* values, std::int32_t count, std::int32_t descending, double* out) {
  if (count <= 0) return kSizeNotPositive;
  const std::int64_t n = count;
  double* a = values;
  if (out != nullptr && out != values) {
    std::memcpy(out, values, static_cast<std::size_t>(n) * sizeof(double));
    a = out;
  }
  const std::int64_t nans = MoveNaNsToFront(a, n);
  const std::int64_t numbers = n - nans;
  if (descending != 0) {
    detail::IntroSort(a + nans, 0, numbers - 1, numbers, detail::Descending{});
  } else {
    detail::IntroSort(a + nans, 0, numbers - 1, numbers, detail::Ascending{});
  }
  return kOk;
}

Status Median(const double* values, std::int32_t count, double* median) {
  if (count <= 0) return kSizeNotPositive;
  const std::int64_t n = count;
  const std::int64_t upper = n / 2;  // sorted position of the median (upper one for even n)
  if constexpr (kChirpaCore) {
    if (AnyNaN(values, n)) {
      *median = kQuietNaN;
      return kNaNInData;
    }
    auto work = Buffer<double>::Allocate(static_cast<std::size_t>(n));
    if (!work) {
      *median = kQuietNaN;
      return kNoMemory;
    }
    std::memcpy(work.data(), values, static_cast<std::size_t>(n) * sizeof(double));
    detail::QuickSelect(work.data(), n, upper, detail::Ascending{});
    if (n % 2 != 0) {
      *median = work[upper];
    } else {
      double lower = work[0];  // the largest element left of the selected one
      for (std::int64_t i = 1; i < upper; ++i) lower = work[i] > lower ? work[i] : lower;
      *median = std::midpoint(lower, work[upper]);
    }
  } else {
    auto work = Buffer<double>::Allocate(static_cast<std::size_t>(n));
    if (!work) return kNoMemory;
    std::memcpy(work.data(), values, static_cast<std::size_t>(n) * sizeof(double));
    const Status sorted = SortDoubles(work.data(), count, 0, nullptr);
    if (sorted != kOk) return sorted;
    if (std::isnan(work[0])) {
      *median = kQuietNaN;
      return kNaNInData;
    }
    *median = n % 2 != 0 ? work[upper] : std::midpoint(work[upper - 1], work[upper]);
  }
  return kOk;
}

}  // namespace zel
