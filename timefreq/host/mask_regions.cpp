#include "timefreq/host/mask_regions.h"

#include <algorithm>

namespace zel::tf {

// GCC vectorises the blocks at -O2, where a plain loop over all n would stay scalar; each block
// ends with folding its vector of greatest labels into one, which a long block amortises.
constexpr std::int64_t kBlock = 1024;
// The passes over a whole mask read it from memory in order; each block also asks for the one
// this far ahead, while there is one: the processor's own fetching does not cross into the next
// 4 KiB page, and a mask row is about a page.
constexpr std::int64_t kPassAhead = 8192;

std::uint8_t CopyLabels(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src,
                        std::int64_t n) {
  std::uint8_t top = 0;
  std::int64_t p = 0;
  for (; p + kBlock <= n; p += kBlock) {
    for (std::int64_t k = 0; p + kPassAhead + kBlock <= n && k < kBlock; k += 64) {
      __builtin_prefetch(src + p + kPassAhead + k);
      __builtin_prefetch(dst + p + kPassAhead + k, 1);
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
    for (std::int64_t k = 0; p + kPassAhead + kBlock <= n && k < kBlock; k += 64) {
      __builtin_prefetch(labels + p + kPassAhead + k);
    }
    for (std::int64_t k = 0; k < kBlock; ++k) top = std::max(top, labels[p + k]);
  }
  for (; p < n; ++p) top = std::max(top, labels[p]);
  return top;
}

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
