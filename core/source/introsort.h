// The comparison algorithms behind SortDoubles and Median, as templates over the order `before`
// (a strict weak order on doubles) so that a test can count and steer their comparisons.
// Internal to the numerical core.
#pragma once

#include <cstdint>
#include <utility>

namespace zel::detail {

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

// Places the element of sorted position target of a[0..n-1] (n >= 1) there, with nothing
// after it (in the order) on its left and nothing before it on its right: quickselect with
// median-of-three pivots, narrowing to the side that holds target. Pivots chosen against the
// data could make that quadratic, so the partitions spend the same budget as IntroSort, and a
// range that exhausts it is sorted outright, which places target just as well.
template <class Before>
void QuickSelect(double* a, std::int64_t n, std::int64_t target, Before before) {
  std::int64_t lo = 0;
  std::int64_t hi = n - 1;
  std::int64_t budget = n;
  while (hi > lo) {
    if (budget <= 0) {
      IntroSort(a, lo, hi, hi - lo + 1, before);
      return;
    }
    budget = budget / 2 + budget / 4;
    std::int64_t i, j;
    Partition(a, lo, hi, &i, &j, before);
    if (target <= j) {
      hi = j;
    } else if (target >= i) {
      lo = i;
    } else {
      return;  // target lies in the run equal to the pivot
    }
  }
}

}  // namespace zel::detail
