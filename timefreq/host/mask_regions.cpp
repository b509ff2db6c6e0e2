#include "timefreq/host/mask_regions.h"

#include <algorithm>

namespace zel::tf {

#if defined(__SSE2__)
// The passes over a whole mask read it from memory in order and ask for the line this far ahead
// as they go: the processor's own fetching does not cross into the next 4 KiB page, and a mask
// row is about a page. One request per line read, spread over the pass (a burst of requests at
// once fills the processor's queue of misses, and the pass waits on it).
constexpr std::int64_t kPassAhead = 4096;

namespace {

std::uint8_t Greatest(__m128i high) {
  high = _mm_max_epu8(high, _mm_srli_si128(high, 8));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 4));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 2));
  high = _mm_max_epu8(high, _mm_srli_si128(high, 1));
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(high) & 0xFF);
}

__m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

std::uint8_t CopyLabels(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                        std::int64_t n) {
  __m128i high = _mm_setzero_si128();
  std::int64_t p = 0;
  for (; p + 64 <= n; p += 64) {
    if (p + kPassAhead < n) {
      __builtin_prefetch(src + p + kPassAhead);
      __builtin_prefetch(dst + p + kPassAhead, 1);
    }
    const __m128i v0 = Load(src + p), v1 = Load(src + p + 16);
    const __m128i v2 = Load(src + p + 32), v3 = Load(src + p + 48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + p), v0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + p + 16), v1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + p + 32), v2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + p + 48), v3);
    high = _mm_max_epu8(high, _mm_max_epu8(_mm_max_epu8(v0, v1), _mm_max_epu8(v2, v3)));
  }
  std::uint8_t top = Greatest(high);
  for (; p < n; ++p) {
    dst[p] = src[p];
    top = std::max(top, src[p]);
  }
  return top;
}

std::uint8_t GreatestLabel(const std::uint8_t* labels, std::int64_t n) {
  __m128i high = _mm_setzero_si128();
  std::int64_t p = 0;
  for (; p + 64 <= n; p += 64) {
    if (p + kPassAhead < n) __builtin_prefetch(labels + p + kPassAhead);
    high = _mm_max_epu8(high,
                        _mm_max_epu8(_mm_max_epu8(Load(labels + p), Load(labels + p + 16)),
                                     _mm_max_epu8(Load(labels + p + 32), Load(labels + p + 48))));
  }
  std::uint8_t top = Greatest(high);
  for (; p < n; ++p) top = std::max(top, labels[p]);
  return top;
}
#else
// Without 16-byte vectors: GCC vectorises blocks of this many labels at -O2, where a plain loop
// over all n would stay scalar; each block ends with folding its lanes into one, which a long
// block amortises. Each block asks for the one two blocks ahead.
constexpr std::int64_t kBlock = 1024;

std::uint8_t CopyLabels(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                        std::int64_t n) {
  std::uint8_t top = 0;
  std::int64_t p = 0;
  for (; p + kBlock <= n; p += kBlock) {
    for (std::int64_t k = 0; p + 3 * kBlock <= n && k < kBlock; k += 64) {
      __builtin_prefetch(src + p + 2 * kBlock + k);
      __builtin_prefetch(dst + p + 2 * kBlock + k, 1);
    }
    for (std::int64_t k = 0; k < kBlock; ++k) {
      dst[p + k] = src[p + k];
      top = std::max(top, src[p + k]);
    }
  }
  for (; p < n; ++p) {
    dst[p] = src[p];
    top = std::max(top, src[p]);
  }
  return top;
}

std::uint8_t GreatestLabel(const std::uint8_t* labels, std::int64_t n) {
  std::uint8_t top = 0;
  std::int64_t p = 0;
  for (; p + kBlock <= n; p += kBlock) {
    for (std::int64_t k = 0; p + 3 * kBlock <= n && k < kBlock; k += 64) {
      __builtin_prefetch(labels + p + 2 * kBlock + k);
    }
    for (std::int64_t k = 0; k < kBlock; ++k) top = std::max(top, labels[p + k]);
  }
  for (; p < n; ++p) top = std::max(top, labels[p]);
  return top;
}
#endif

LabelBook::LabelBook(double* thresholds, std::int32_t count)
    : thresholds_(thresholds), count_(count) {
  for (int j = 0; j < 256; ++j) map_[j] = static_cast<std::uint8_t>(j);
}

std::int32_t LabelBook::Merge(const bool merged[256], double t) {
  const std::int32_t top = std::min(count_, 255);
  std::int32_t kept = 0;
  for (std::int32_t j = 1; j <= top && kept == 0; ++j) {
    if (merged[j]) kept = j;
  }
  // New label of each old one: the merged ones become kept (no removed label lies below it),
  // the rest drop by the number of removed labels below them.
  std::uint8_t next[256];
  next[0] = 0;
  std::int32_t removedBelow = 0;
  for (std::int32_t j = 1; j < 256; ++j) {
    const bool removed = j <= top && merged[j] && j != kept;
    next[j] = static_cast<std::uint8_t>(removed ? kept : j - removedBelow);
    if (removed) ++removedBelow;
  }
  std::int32_t write = 0;
  for (std::int32_t j = 1; j <= count_; ++j) {
    if (j <= top && merged[j] && j != kept) continue;
    thresholds_[write++] = thresholds_[j - 1];
  }
  count_ = write;
  thresholds_[kept - 1] = t;
  for (int j = 0; j < 256; ++j) map_[j] = next[map_[j]];
  return kept;
}

std::int32_t LabelBook::MergeNewRegion(const bool reached[256], double g) {
  const std::int32_t top = std::min(count_, 255);
  bool merged[256] = {};
  bool any = false;
  double t = g;
  for (std::int32_t j = 1; j <= top; ++j) {
    if (!reached[j]) continue;
    merged[j] = any = true;
    t = std::min(t, thresholds_[j - 1]);
  }
  if (any) return Merge(merged, t);
  if (count_ >= kMaxRegions) return 0;
  thresholds_[count_++] = g;
  return count_;
}

std::int32_t LabelBook::MergeGrownRegion(std::int32_t L, const bool reached[256], double t) {
  const std::int32_t top = std::min(count_, 255);
  bool merged[256] = {};
  bool any = false;
  double least = t;
  for (std::int32_t j = 1; j <= top; ++j) {
    if (!reached[j] || j == L) continue;
    merged[j] = any = true;
    least = std::min(least, thresholds_[j - 1]);
  }
  if (!any) {
    SetThreshold(L, t);
    return L;
  }
  // The grown region's own old threshold gives way to t, which is below it.
  merged[L] = true;
  return Merge(merged, least);
}

void LabelBook::RemoveRegion(std::int32_t L) {
  std::uint8_t next[256];
  for (std::int32_t j = 0; j < 256; ++j) {
    next[j] = static_cast<std::uint8_t>(j < L ? j : j == L ? 0 : j - 1);
  }
  std::copy(thresholds_ + L, thresholds_ + count_, thresholds_ + L - 1);
  --count_;
  for (int j = 0; j < 256; ++j) map_[j] = next[map_[j]];
}

bool KeepsEveryLabel(const std::uint8_t* mapping) {
  for (std::int32_t j = 0; j < 256; ++j) {
    if (mapping[j] != j) return false;
  }
  return true;
}

void Relabel(std::uint8_t* labels, std::int64_t pixels, const std::uint8_t* mapping) {
  for (std::int64_t p = 0; p < pixels; ++p) labels[p] = mapping[labels[p]];
}

}  // namespace zel::tf
