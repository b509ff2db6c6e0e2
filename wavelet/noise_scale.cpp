// The median of magnitudes by radix selection. Non-negative doubles order as their bit patterns
// do, so the median is found by bucketing: spread 4096 buckets over the range of the candidates'
// bit patterns, count the candidates per bucket (a branch-free pass), keep only the bucket that
// holds the wanted rank, and repeat on its narrower range. Coefficients spread over many octaves,
// so the kept bucket is a small fraction of the level, and the pass that gathers it is
// predictable; a comparison-based selection mispredicts a branch on almost every element. On the
// half-million coefficients of a finest level this is several times faster, and the value found
// is the same.
//
// A long level is not copied whole: a first pass over the coefficients counts their magnitudes
// by exponent and top mantissa bits (a fixed bucketing that needs no range, so it also finds
// NaN), and a second gathers only the magnitudes in the median's bucket, a few per cent of the
// level, into the scratch space, where the selection above finishes.
#include "wavelet/noise_scale.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace zel::wav {
namespace {

// Gaussian noise: median |d| = 0.6745 sigma.
constexpr double kMadToSigma = 0.6745;

constexpr int kBucketBits = 12;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
// Below this many candidates a plain sort finishes sooner than another pass.
constexpr std::int64_t kSortBelow = 64;

std::uint64_t Key(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The coarse buckets of a long level: |d| by its 11 exponent bits and 2 top mantissa bits, four
// buckets an octave. NaN magnitudes land above infinity's bucket.
constexpr int kCoarseShift = 50;
constexpr std::size_t kCoarseBuckets = std::size_t{1} << (63 - kCoarseShift);
constexpr std::uint64_t kMagnitudeBits = ~std::uint64_t{0} >> 1;
constexpr std::uint64_t kInfinityKey = 0x7FF0000000000000;
// Below this many coefficients, copying the magnitudes whole costs less than the coarse
// counting's fixed work over its buckets.
constexpr std::int32_t kCoarseFrom = 4096;

}  // namespace

void SelectNonNegative(double* a, std::int64_t n, std::int64_t r, bool pair, double* atRank,
                       double* atNext) {
  std::int64_t lo = r;  // the wanted ranks among the candidates a[0 .. n-1]
  std::int64_t hi = pair ? r + 1 : r;
  while (n >= kSortBelow) {
    std::uint64_t least = Key(a[0]), most = Key(a[0]);
    for (std::int64_t i = 1; i < n; ++i) {
      least = std::min(least, Key(a[i]));
      most = std::max(most, Key(a[i]));
    }
    if (least == most) break;  // all equal
    // Bucket = (key - least) >> shift, below kBuckets for every candidate.
    const int width = std::bit_width(most - least);
    const int shift = width > kBucketBits ? width - kBucketBits : 0;
    auto bucket = [&](double v) { return (Key(v) - least) >> shift; };
    std::uint32_t counts[kBuckets] = {};
    for (std::int64_t i = 0; i < n; ++i) ++counts[bucket(a[i])];
    std::uint64_t loBucket = 0, hiBucket = 0;
    std::int64_t below = 0, loBelow = 0;
    for (std::uint64_t b = 0; b < kBuckets; ++b) {
      const std::int64_t next = below + counts[b];
      if (lo >= below && lo < next) loBucket = b, loBelow = below;
      if (hi >= below && hi < next) hiBucket = b;
      below = next;
    }
    if (loBucket != hiBucket) {
      // The two ranks part here: rank lo is the largest of its bucket, lo + 1 the smallest of
      // the next one that holds anything.
      double largest = 0.0, smallest = INFINITY;
      for (std::int64_t i = 0; i < n; ++i) {
        const std::uint64_t b = bucket(a[i]);
        if (b == loBucket) largest = std::max(largest, a[i]);
        if (b == hiBucket) smallest = std::min(smallest, a[i]);
      }
      *atRank = largest;
      *atNext = smallest;
      return;
    }
    std::int64_t kept = 0;
    for (std::int64_t i = 0; i < n; ++i) {  // without a branch: most candidates go
      const double v = a[i];
      a[kept] = v;
      kept += bucket(v) == loBucket;
    }
    n = kept;
    lo -= loBelow;
    hi -= loBelow;
  }
  std::sort(a, a + n);
  *atRank = a[lo];
  *atNext = a[hi];
}

Status NoiseScale(const double* d, std::int32_t m, double* scratch, double* sigma) {
  const bool even = m % 2 == 0;
  std::int64_t rank = even ? m / 2 - 1 : m / 2;  // of the lower middle value
  std::int64_t candidates = m;
  if (m < kCoarseFrom) {
    bool nan = false;  // looked at once, after a loop that can then be vectorised
    for (std::int32_t i = 0; i < m; ++i) {
      nan |= d[i] != d[i];
      scratch[i] = std::fabs(d[i]);
    }
    if (nan) return kNaNInData;
  } else {
    std::uint32_t counts[kCoarseBuckets] = {};
    for (std::int32_t i = 0; i < m; ++i) ++counts[(Key(d[i]) & kMagnitudeBits) >> kCoarseShift];
    // Infinity's bucket and those above hold infinities and NaN; only then is NaN looked for.
    std::int64_t nonFinite = 0;
    for (std::uint64_t b = kInfinityKey >> kCoarseShift; b < kCoarseBuckets; ++b) {
      nonFinite += counts[b];
    }
    if (nonFinite > 0) {
      for (std::int32_t i = 0; i < m; ++i) {
        if (d[i] != d[i]) return kNaNInData;
      }
    }
    // The buckets of the two middle ranks (mostly one bucket holds both).
    std::uint64_t first = 0, last = 0;
    std::int64_t below = 0, firstBelow = 0;
    const std::int64_t upperRank = even ? rank + 1 : rank;
    for (std::uint64_t b = 0; b < kCoarseBuckets; ++b) {
      const std::int64_t next = below + counts[b];
      if (rank >= below && rank < next) first = b, firstBelow = below;
      if (upperRank >= below && upperRank < next) last = b;
      below = next;
    }
    std::int64_t kept = 0;
    for (std::int32_t i = 0; i < m; ++i) {  // without a branch: most coefficients go
      const std::uint64_t key = Key(d[i]) & kMagnitudeBits;
      scratch[kept] = std::bit_cast<double>(key);
      kept += (key >> kCoarseShift) - first <= last - first;
    }
    candidates = kept;
    rank -= firstBelow;
  }
  double lower = 0.0, upper = 0.0;
  SelectNonNegative(scratch, candidates, rank, even, &lower, &upper);
  *sigma = (even ? std::midpoint(lower, upper) : lower) / kMadToSigma;
  return kOk;
}

}  // namespace zel::wav
