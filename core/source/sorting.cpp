// SortDoubles: NaNs to the front, then an introspective sort of the numbers; Median on a copy.
#include "core/source/sorting.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "core/source/memory/allocation.h"
#include "core/source/variant.h"

namespace zel {
namespace {

// 0x7FF8000000000000: positive quiet NaN without payload.
constexpr double kQuietNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});

// Ranges of at most this many elements are left to insertion sort.
constexpr std::int64_t kInsertionSortLimit = 32;

struct Ascending {
  bool operator()(double a, double b) const { return a < b; }
};
struct Descending {
  bool operator()(double a, double b) const { return a > b; }
};

template <class Before>
void InsertionSort(double* a, std::int64_t n, Before before) {
  for (std::int64_t i = 1; i < n; ++i) {
    const double v = a[i];
    std::int64_t j = i;
    for (; j > 0 && before(v, a[j - 1]); --j) a[j] = a[j - 1];
    a[j] = v;
  }
}

template <class Before>
void SiftDown(double* a, std::int64_t root, std::int64_t n, Before before) {
  const double v = a[root];
  for (std::int64_t child = 2 * root + 1; child < n; child = 2 * root + 1) {
    if (child + 1 < n && before(a[child], a[child + 1])) ++child;
    if (!before(v, a[child])) break;
    a[root] = a[child];
    root = child;
  }
  a[root] = v;
}

template <class Before>
void HeapSort(double* a, std::int64_t n, Before before) {
  for (std::int64_t i = n / 2; i-- > 0;) SiftDown(a, i, n, before);
  for (std::int64_t end = n - 1; end > 0; --end) {
    std::swap(a[0], a[end]);
    SiftDown(a, 0, end, before);
  }
}

// Orders a[lo], a[mid], a[hi] so that a[mid] is their median: the partition's pivot, with a
// sentinel at either end of the range.
template <class Before>
void OrderThree(double* a, std::int64_t lo, std::int64_t mid, std::int64_t hi, Before before) {
  if (before(a[mid], a[lo])) std::swap(a[mid], a[lo]);
  if (before(a[hi], a[mid])) std::swap(a[hi], a[mid]);
  if (before(a[mid], a[lo])) std::swap(a[mid], a[lo]);
}

// Hoare partition of a[lo..hi] around the median of three. On return a[lo..*j] are not after
// the pivot, a[*i..hi] not before it, and anything between equals the pivot.
template <class Before>
void Partition(double* a, std::int64_t lo, std::int64_t hi, std::int64_t* i_out,
               std::int64_t* j_out, Before before) {
  const std::int64_t mid = lo + (hi - lo) / 2;
  OrderThree(a, lo, mid, hi, before);
  const double pivot = a[mid];
  std::int64_t i = lo;
  std::int64_t j = hi;
  while (i <= j) {
    while (before(a[i], pivot)) ++i;
    while (before(pivot, a[j])) --j;
    if (i <= j) std::swap(a[i++], a[j--]);
  }
  *i_out = i;
  *j_out = j;
}

// Quicksort while a range is longer than kInsertionSortLimit: the smaller part by recursion (so
// the stack stays within log2 n frames), the larger by the loop. Each partition leaves the budget
// at budget/2 + budget/4; a range reached with no budget left is heap-sorted, which bounds the
// work by O(n log n) whatever the pivots.
template <class Before>
void IntroSort(double* a, std::int64_t lo, std::int64_t hi, std::int64_t budget, Before before) {
  while (hi - lo + 1 > kInsertionSortLimit) {
    if (budget <= 0) {
      HeapSort(a + lo, hi - lo + 1, before);
      return;
    }
    budget = budget / 2 + budget / 4;
    std::int64_t i, j;
    Partition(a, lo, hi, &i, &j, before);
    if (j - lo < hi - i) {
      IntroSort(a, lo, j, budget, before);
      lo = i;
    } else {
      IntroSort(a, i, hi, budget, before);
      hi = j;
    }
  }
  if (hi > lo) InsertionSort(a + lo, hi - lo + 1, before);
}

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

// Selects the element of sorted position target of a[0..n-1] (n >= 1): afterwards nothing left
// of it is greater and nothing right of it is smaller. Median-of-three pivots.
void QuickSelect(double* a, std::int64_t n, std::int64_t target) {
  std::int64_t lo = 0;
  std::int64_t hi = n - 1;
  while (hi > lo) {
    std::int64_t i, j;
    Partition(a, lo, hi, &i, &j, Ascending{});
    if (target <= j) {
      hi = j;
    } else if (target >= i) {
      lo = i;
    } else {
      return;  // target lies in the run equal to the pivot
    }
  }
}

bool AnyNaN(const double* values, std::int64_t n) {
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
    IntroSort(a + nans, 0, numbers - 1, numbers, Descending{});
  } else {
    IntroSort(a + nans, 0, numbers - 1, numbers, Ascending{});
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
    QuickSelect(work.data(), n, upper);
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
