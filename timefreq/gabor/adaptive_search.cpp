// The coarse search table: its levels, the windowed transforms that fill it, and the strongest
// entry that proposes the next atom.
#include "timefreq/gabor/adaptive_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/source/extension.h"

namespace zel::tf {

namespace {

bool IsPowerOfTwo32(std::int32_t n) {
  return n > 0 && (n & (n - 1)) == 0;
}

}  // namespace

ChirpletSearchTable::~ChirpletSearchTable() = default;

Status ChirpletSearchTable::Create(std::int32_t N0, std::int32_t len, bool complex,
                                   std::int32_t extensionMode) {
  const std::int32_t h0 = N0 / 8;
  if (!IsPowerOfTwo32(N0) || !IsPowerOfTwo32(h0)) return kNotPowerOfTwo;
  if (N0 < h0) return kBadWindowSettings;
  N0_ = N0;
  h0_ = h0;
  len_ = len;
  mode_ = extensionMode;
  complex_ = complex;

  // Level 0 has the variance N0 h0 / (2 pi); each halving of the window quarters it, so every
  // level has sigma^2 = N h / (2 pi) = 1/alpha of the atom it proposes.
  std::int64_t entries = 0, windowSamples = 0;
  levelCount_ = 0;
  for (std::int32_t N = N0, h = h0; h >= 2 && levelCount_ < kMaxLevels; N /= 2, h /= 2) {
    Level& level = levels_[levelCount_++];
    level.N = N;
    level.h = h;
    level.count = (std::int64_t{len} + h - 1) / h;
    level.offset = entries;
    entries += level.count;
    windowSamples += N;
  }
  values_ = Buffer<double>::Zeroed(static_cast<std::size_t>(entries));
  bins_ = Buffer<std::int32_t>::Zeroed(static_cast<std::size_t>(entries));
  windows_ = Buffer<double>::Allocate(static_cast<std::size_t>(windowSamples));
  const std::size_t parts = complex ? 2 : 1;
  extended_ = Buffer<double>::Zeroed(
      parts * (std::size_t{static_cast<std::uint32_t>(N0)} + static_cast<std::size_t>(len)));
  work_ = Buffer<double>::Allocate(4 * static_cast<std::uint64_t>(N0));
  if (!values_ || !bins_ || !windows_ || !extended_ || !work_) return kNoMemory;

  double* w = windows_.data();
  for (std::int32_t l = 0; l < levelCount_; ++l) {
    Level& level = levels_[l];
    level.window = w;
    const double variance = static_cast<double>(level.N) * level.h / (2 * std::numbers::pi);
    const double scale = 1.0 / std::sqrt(std::sqrt(std::numbers::pi * variance));
    const double centre = 0.5 * (level.N - 1);
    for (std::int32_t n = 0; n < level.N; ++n) {
      const double d = n - centre;
      w[n] = scale * std::exp(-d * d / (2 * variance));
    }
    w += level.N;
    level.plan = plans_.Get(level.N);
    if (level.plan == nullptr) return kNoMemory;
  }
  return kOk;
}

Status ChirpletSearchTable::Update(const double* residual, std::int64_t first, std::int64_t last) {
  const std::size_t parts = complex_ ? 2 : 1;
  const std::int32_t E = N0_ / 2;
  double* left = extended_.data();
  double* signal = left + parts * static_cast<std::size_t>(E);
  double* right = signal + parts * static_cast<std::size_t>(len_);
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, len_ - 1);
  if (first <= last) {
    std::memcpy(signal + parts * first, residual + parts * first,
                parts * static_cast<std::size_t>(last - first + 1) * sizeof(double));
  }
  return complex_ ? ExtendBoundariesComplex(residual, len_, mode_, E, left, right)
                  : ExtendBoundaries(residual, len_, mode_, E, left, right);
}

Status ChirpletSearchTable::TransformPosition(const Level& level, std::int64_t j) {
  const std::int32_t N = level.N;
  // The window is centred on signal index j h: its first sample is extended index
  // (N0 - N)/2 + j h, that is signal index j h - N/2.
  const std::int64_t start = (N0_ - N) / 2 + j * level.h;
  double best = 0.0;
  std::int32_t bestBin = 0;
  if (!complex_) {
    const double* x = extended_.data() + start;
    double* frame = work_.data();
    double* X = frame + N;
    for (std::int32_t n = 0; n < N; ++n) frame[n] = x[n] * level.window[n];
    if (const Status s = fft::RealFFT(level.plan, frame, X, 1, 1, N); s != kOk) return s;
    // Halfcomplex: bin 0 real, bin k in 1 .. N/2-1 at (X[k], X[N-k]).
    best = X[0] * X[0];
    if (std::isnan(best)) best = 0.0;
    for (std::int32_t k = 1; k < N / 2; ++k) {
      const double p = X[k] * X[k] + X[N - k] * X[N - k];
      if (p > best) {  // NaN never compares greater; the first maximum stays
        best = p;
        bestBin = k;
      }
    }
  } else {
    const double* x = extended_.data() + 2 * start;
    double* re = work_.data();
    double* im = re + N;
    double* Xre = im + N;
    double* Xim = Xre + N;
    for (std::int32_t n = 0; n < N; ++n) {
      re[n] = x[2 * n] * level.window[n];
      im[n] = x[2 * n + 1] * level.window[n];
    }
    if (const Status s = fft::ComplexFFT(level.plan, re, im, Xre, Xim, 1, 1, N); s != kOk) {
      return s;
    }
    best = Xre[0] * Xre[0] + Xim[0] * Xim[0];
    if (std::isnan(best)) best = 0.0;
    for (std::int32_t k = 1; k < N; ++k) {
      const double p = Xre[k] * Xre[k] + Xim[k] * Xim[k];
      if (p > best) {
        best = p;
        bestBin = k;
      }
    }
  }
  values_[static_cast<std::size_t>(level.offset + j)] = best;
  bins_[static_cast<std::size_t>(level.offset + j)] = bestBin;
  return kOk;
}

Status ChirpletSearchTable::Refresh(double f, double g) {
  for (std::int32_t l = 0; l < levelCount_; ++l) {
    const Level& level = levels_[l];
    const double half = 0.5 * level.N;
    // Positions j with floor(max(f - N/2, 0)/h) <= j < ceil(min(len, g + N/2)/h).
    const std::int64_t lo = FloorIndex(std::max(f - half, 0.0) / level.h, 0, level.count);
    const std::int64_t hi =
        CeilIndex(std::min(static_cast<double>(len_), g + half) / level.h, 0, level.count);
    for (std::int64_t j = lo; j < hi; ++j) {
      if (const Status s = TransformPosition(level, j); s != kOk) return s;
    }
  }
  return kOk;
}

Chirplet ChirpletSearchTable::InitialAtom() const {
  double best = 0.0;
  std::int32_t bestLevel = -1;
  std::int64_t bestPosition = 0;
  for (std::int32_t l = 0; l < levelCount_; ++l) {
    const double* v = values_.data() + levels_[l].offset;
    for (std::int64_t j = 0; j < levels_[l].count; ++j) {
      if (v[j] > best) {
        best = v[j];
        bestLevel = l;
        bestPosition = j;
      }
    }
  }
  const double twoPi = 2 * std::numbers::pi;
  if (bestLevel < 0) return Chirplet{twoPi / (static_cast<double>(N0_) * h0_), 0.0, 0.0, 0.0};
  const Level& level = levels_[bestLevel];
  const std::int32_t k = bins_[static_cast<std::size_t>(level.offset + bestPosition)];
  return Chirplet{twoPi / (static_cast<double>(level.N) * level.h),
                  static_cast<double>(bestPosition * level.h), twoPi * k / level.N, 0.0};
}

double ChirpletSearchTable::EntryValue(std::int32_t l, std::int64_t j) const {
  return values_[static_cast<std::size_t>(levels_[l].offset + j)];
}

std::int32_t ChirpletSearchTable::EntryBin(std::int32_t l, std::int64_t j) const {
  return bins_[static_cast<std::size_t>(levels_[l].offset + j)];
}

std::int64_t ChirpletSearchTable::positions(std::int32_t l) const {
  return levels_[l].count;
}

}  // namespace zel::tf
