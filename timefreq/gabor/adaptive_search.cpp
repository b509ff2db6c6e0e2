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
  keys_ = Buffer<double>::Zeroed(static_cast<std::size_t>(entries));
  stale_ = Buffer<std::uint8_t>::Zeroed(static_cast<std::size_t>(entries));
  leaves_ = PowerOfTwoAtLeast(entries);
  tree_ = Buffer<std::int32_t>::Allocate(2 * static_cast<std::uint64_t>(leaves_));
  changes_ = Buffer<double>::Allocate(static_cast<std::uint64_t>(N0) + len);
  extensionBuilt_ = false;
  bins_ = Buffer<std::int32_t>::Zeroed(static_cast<std::size_t>(entries));
  windows_ = Buffer<double>::Allocate(static_cast<std::size_t>(windowSamples));
  const std::size_t parts = complex ? 2 : 1;
  extended_ = Buffer<double>::Zeroed(
      parts * (std::size_t{static_cast<std::uint32_t>(N0)} + static_cast<std::size_t>(len)));
  work_ = Buffer<double>::Allocate(4 * static_cast<std::uint64_t>(N0));
  if (!values_ || !keys_ || !stale_ || !tree_ || !changes_ || !bins_ || !windows_ || !extended_ ||
      !work_) {
    return kNoMemory;
  }
  // All entries 0: the first of them wins every node until transforms fill the table.
  for (std::int64_t i = 0; i < leaves_; ++i) {
    tree_[static_cast<std::size_t>(leaves_ + i)] = i < entries ? static_cast<std::int32_t>(i) : -1;
  }
  for (std::int64_t i = leaves_ - 1; i >= 1; --i) {
    tree_[static_cast<std::size_t>(i)] =
        Better(tree_[static_cast<std::size_t>(2 * i)], tree_[static_cast<std::size_t>(2 * i + 1)]);
  }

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

namespace {

// |a - b| of one extended sample: a real, or the modulus of a complex pair.
double SampleChange(const double* a, const double* b, bool complex) {
  return complex ? std::hypot(a[0] - b[0], a[1] - b[1]) : std::abs(a[0] - b[0]);
}

}  // namespace

Status ChirpletSearchTable::Update(const double* residual, std::int64_t first, std::int64_t last) {
  const std::size_t parts = complex_ ? 2 : 1;
  const std::int32_t E = N0_ / 2;
  double* left = extended_.data();
  double* signal = left + parts * static_cast<std::size_t>(E);
  double* right = signal + parts * static_cast<std::size_t>(len_);
  first = std::max<std::int64_t>(first, 0);
  last = std::min<std::int64_t>(last, len_ - 1);
  double* out = changes_.data();
  changed_[0] = changed_[1] = changed_[2] = Change{};

  // The zero extension is made once; any other mode follows the residual, and only the samples
  // that really changed count towards the bounds.
  if (mode_ != ExtZero || !extensionBuilt_) {
    double* newLeft = work_.data();  // the transform's scratch, free between transforms
    double* newRight = newLeft + parts * static_cast<std::size_t>(E);
    const Status s = complex_ ? ExtendBoundariesComplex(residual, len_, mode_, E, newLeft, newRight)
                              : ExtendBoundaries(residual, len_, mode_, E, newLeft, newRight);
    if (s != kOk) return s;
    const auto record = [&](Change& c, std::int64_t start, double* stored, const double* made) {
      c = Change{start, E, out};
      for (std::int64_t n = 0; n < E; ++n) {
        out[n] = SampleChange(made + parts * n, stored + parts * n, complex_);
      }
      out += E;
      std::memcpy(stored, made, parts * static_cast<std::size_t>(E) * sizeof(double));
    };
    record(changed_[0], 0, left, newLeft);
    record(changed_[2], std::int64_t{E} + len_, right, newRight);
    extensionBuilt_ = true;
  }
  if (first <= last) {
    changed_[1] = Change{E + first, last - first + 1, out};
    for (std::int64_t n = first; n <= last; ++n) {
      out[n - first] = SampleChange(residual + parts * n, signal + parts * n, complex_);
    }
    std::memcpy(signal + parts * first, residual + parts * first,
                parts * static_cast<std::size_t>(last - first + 1) * sizeof(double));
  }
  return kOk;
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
  keys_[static_cast<std::size_t>(level.offset + j)] = best;
  stale_[static_cast<std::size_t>(level.offset + j)] = 0;
  return kOk;
}

std::int32_t ChirpletSearchTable::Better(std::int32_t a, std::int32_t b) const {
  if (a < 0) return b;
  if (b < 0) return a;
  const double ka = keys_[static_cast<std::size_t>(a)], kb = keys_[static_cast<std::size_t>(b)];
  return ka > kb || (ka == kb && a < b) ? a : b;
}

void ChirpletSearchTable::FixTree(std::int64_t first, std::int64_t last) {
  // Each row of the tree above the changed leaves, recomputed once per node.
  for (std::int64_t a = (leaves_ + first) / 2, b = (leaves_ + last) / 2; a >= 1; a /= 2, b /= 2) {
    for (std::int64_t i = a; i <= b; ++i) {
      tree_[static_cast<std::size_t>(i)] = Better(tree_[static_cast<std::size_t>(2 * i)],
                                                  tree_[static_cast<std::size_t>(2 * i + 1)]);
    }
  }
}

double ChirpletSearchTable::ChangeBound(const Level& level, std::int64_t j) const {
  const std::int64_t N = level.N;
  const std::int64_t frame = (N0_ - N) / 2 + j * level.h;  // extended index of window sample 0
  double bound = 0;
  for (const Change& c : changed_) {
    const std::int64_t lo = std::max(frame, c.start), hi = std::min(frame + N, c.start + c.count);
    if (lo >= hi) continue;
    // sum w[n] |change[n]| over the overlap; its rounding is far below the caller's margin.
    const double* w = level.window + (lo - frame);
    const double* d = c.change + (lo - c.start);
    double sum = 0;
    for (std::int64_t i = 0; i < hi - lo; ++i) sum += w[i] * d[i];
    bound += sum;
  }
  return bound;
}

void ChirpletSearchTable::OverlappingPositions(const Level& level, double f, double g,
                                               std::int64_t* lo, std::int64_t* hi) const {
  // Positions j with floor(max(f - N/2, 0)/h) <= j < ceil(min(len, g + N/2)/h).
  const double half = 0.5 * level.N;
  *lo = FloorIndex(std::max(f - half, 0.0) / level.h, 0, level.count);
  *hi = CeilIndex(std::min(static_cast<double>(len_), g + half) / level.h, 0, level.count);
}

void ChirpletSearchTable::Invalidate(double f, double g) {
  for (std::int32_t l = 0; l < levelCount_; ++l) {
    const Level& level = levels_[l];
    std::int64_t lo, hi;
    OverlappingPositions(level, f, g, &lo, &hi);
    for (std::int64_t j = lo; j < hi; ++j) {
      const double D = ChangeBound(level, j);
      if (D == 0) continue;  // the frame is unchanged: its entry stays exact
      const std::size_t e = static_cast<std::size_t>(level.offset + j);
      // Rounding of the transforms is far below the relative margin of 1e-9; a change that is
      // not finite (or NaN) can only be settled by transforming.
      const double root = (std::sqrt(keys_[e]) + D) * (1 + 1e-9);
      keys_[e] = std::isfinite(root) ? root * root : HUGE_VAL;
      stale_[e] = 1;
    }
    if (lo < hi) FixTree(level.offset + lo, level.offset + hi - 1);
  }
}

Status ChirpletSearchTable::Resolve() {
  for (;;) {
    const std::int32_t top = tree_[1];
    if (top < 0 || stale_[static_cast<std::size_t>(top)] == 0) return kOk;
    std::int32_t l = levelCount_ - 1;
    while (levels_[l].offset > top) --l;
    const Status s = TransformPosition(levels_[l], top - levels_[l].offset);
    FixTree(top, top);
    if (s != kOk) return s;
  }
}

Status ChirpletSearchTable::Refresh(double f, double g) {
  for (std::int32_t l = 0; l < levelCount_; ++l) {
    const Level& level = levels_[l];
    std::int64_t lo, hi;
    OverlappingPositions(level, f, g, &lo, &hi);
    for (std::int64_t j = lo; j < hi; ++j) {
      const Status s = TransformPosition(level, j);
      if (j + 1 == hi || s != kOk) FixTree(level.offset + lo, level.offset + j);
      if (s != kOk) return s;
    }
  }
  return kOk;
}

Chirplet ChirpletSearchTable::InitialAtom() const {
  const double twoPi = 2 * std::numbers::pi;
  const std::int32_t top = levelCount_ > 0 ? tree_[1] : -1;
  if (top < 0 || !(values_[static_cast<std::size_t>(top)] > 0)) {
    return Chirplet{twoPi / (static_cast<double>(N0_) * h0_), 0.0, 0.0, 0.0};
  }
  std::int32_t l = levelCount_ - 1;
  while (levels_[l].offset > top) --l;
  const Level& level = levels_[l];
  const std::int64_t j = top - level.offset;
  const std::int32_t k = bins_[static_cast<std::size_t>(top)];
  return Chirplet{twoPi / (static_cast<double>(level.N) * level.h),
                  static_cast<double>(j * level.h), twoPi * k / level.N, 0.0};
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
