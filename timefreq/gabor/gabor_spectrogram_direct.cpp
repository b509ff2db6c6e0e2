// The direct band engine of the Gabor spectrogram (see gabor_spectrogram_direct.h). Per pair
// distance (i, u) and coefficient row: the products of the bins that some kept output bin
// reaches; per group of pairs that share a frequency kernel and phase, and coefficient row: the
// sum of their products, one real frequency convolution for all kept output bins, and each bin's
// phase; per class of pairs (u modulo the period of the time phase, parity of i): one real time
// convolution per output row and refined time phase, the time phase, and the real part into the
// image. The inner loops come in a portable and a four-double variant
// (gabor_spectrogram_kernels.h). All phases come from tables of e^(i pi a/M) at integer a,
// reduced exactly, so no phase drifts along the rows or columns.
#include "timefreq/gabor/gabor_spectrogram_direct.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "core/source/cpu_features.h"
#include "core/source/memory/allocation.h"
#include "timefreq/gabor/gabor_spectrogram_kernels.h"

namespace zel::tf {
namespace {

// Non-negative residue of n modulo m.
std::uint64_t Residue(std::int64_t n, std::int64_t m) {
  n %= m;
  return static_cast<std::uint64_t>(n < 0 ? n + m : n);
}

// The smallest integer >= a/b, for b > 0.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// (a b) mod m for m < 2^62, by doubling so that no product overflows.
std::uint64_t MulMod(std::uint64_t a, std::uint64_t b, std::uint64_t m) {
  a %= m;
  std::uint64_t result = 0;
  for (; b > 0; b >>= 1) {
    if (b & 1) {
      result += a;
      if (result >= m) result -= m;
    }
    a += a;
    if (a >= m) a -= m;
  }
  return result;
}

// e^(i pi a/M) for a = 0 ... 2M - 1.
void FillTurns(Complex* table, std::int64_t M) {
  for (std::int64_t a = 0; a < 2 * M; ++a) {
    table[a] = std::polar(1.0, std::numbers::pi * static_cast<double>(a) / static_cast<double>(M));
  }
}

// Two doubles handled as one: a complex value as (re, im). The compiler maps it onto a vector
// register where there is one, onto two doubles elsewhere.
using Pair = double __attribute__((vector_size(16)));
Pair LoadPair(const Complex* z) {
  Pair v;
  std::memcpy(&v, z, sizeof v);
  return v;
}
void StorePair(Complex* z, Pair v) {
  std::memcpy(static_cast<void*>(z), &v, sizeof v);
}

struct PairTaps {
  template <int K, bool kMirrored, bool kMiddle, Into kInto>
  static void Add(const double* w, const Complex* base, const std::ptrdiff_t* lo,
                  const std::ptrdiff_t* hi, const Outputs& o) {
    Pair weight[K + 1];
    const Complex* a[K + 1];
    const Complex* b[K + 1];
    for (int j = 0; j < K; ++j) {
      weight[j] = Pair{w[j], w[j]};
      a[j] = base + lo[j];
      b[j] = kMirrored ? base + hi[-j] : base;
    }
    weight[K] = kMiddle ? Pair{w[K], w[K]} : Pair{0.0, 0.0};
    a[K] = kMiddle ? base + lo[K] : base;
    b[K] = base;
    for (std::size_t t = 0; t < o.n; ++t) {
      Pair sum = kMiddle ? weight[K] * LoadPair(a[K] + t) : Pair{0.0, 0.0};
      // unrolled, so that weights and sources stay in registers
#pragma GCC unroll 8
      for (int j = 0; j < K; ++j) {
        sum +=
            weight[j] * (kMirrored ? LoadPair(a[j] + t) + LoadPair(b[j] + t) : LoadPair(a[j] + t));
      }
      Complex* to = o.out + t * o.stride;
      if constexpr (kInto == Into::kStore) {
        StorePair(to, sum);
      } else if constexpr (kInto == Into::kAdd) {
        StorePair(to, LoadPair(to) + sum);
      } else {
        const Pair turned = Pair{sum[0], sum[0]} * LoadPair(o.h + t) +
                            Pair{sum[1], sum[1]} * LoadPair(o.turned + t);
        StorePair(to, kInto == Into::kTurnAdd ? LoadPair(to) + turned : turned);
      }
    }
  }
};

void Combine(const TapSet& taps, const Complex* base, Complex* out, std::size_t n,
             std::size_t stride) {
  CombineInPasses<PairTaps, Into::kStore>(taps, base, Outputs{out, n, stride, nullptr, nullptr});
}

void CombineRows(const TapSet& taps, const Complex* base, std::ptrdiff_t next, Complex* out0,
                 Complex* out1, std::size_t n) {
  Combine(taps, base, out0, n, 1);
  Combine(taps, base + next, out1, n, 1);
}

// The smallest integer <= a/b, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The real frequency kernel of the signed bin distance u: exp(-s2 phi^2) at phi = w l - pi u/N
// (w = 2 pi/(N fUp)) for the l = first ... last whose phi lies within 9 standard deviations. With
// x = 2l - u fUp, phi = pi x/(N fUp): an integer numerator, so that points mirrored about the
// centre get bit-identical weights and the range is symmetric.
struct FrequencyTaps {
  std::int64_t first = 0, last = -1;
};
FrequencyTaps FrequencyRange(const GaborBand& b, std::int32_t u) {
  const double reach = 9.0 / std::sqrt(2.0 * b.s2);
  const auto X = static_cast<std::int64_t>(std::floor(reach * b.N * b.fUp / std::numbers::pi));
  const std::int64_t centre = static_cast<std::int64_t>(u) * b.fUp;  // twice the centre
  return {CeilDiv(centre - X, 2), FloorDiv(centre + X, 2)};
}
double FrequencyWeight(const GaborBand& b, std::int32_t u, std::int64_t l) {
  const double phi = std::numbers::pi / (static_cast<double>(b.N) * b.fUp) *
                     static_cast<double>(2 * l - static_cast<std::int64_t>(u) * b.fUp);
  return std::exp(-b.s2 * phi * phi);
}

// The real time kernel exp(-tau^2/s2) at tau = n dM/tUp - p dM/2 = y dM/(2 tUp), y = 2n - p tUp,
// for the parity p of i and the n whose tau lies within 9 standard deviations (symmetric about
// the centre, as above). The whole steps of i/2 are applied as shifts of the rows, which leaves
// kernel and range exactly as they are for i = p.
struct TimeTaps {
  std::int64_t first = 0, last = -1;
};
TimeTaps TimeRange(const GaborBand& b, std::int32_t p) {
  const double reach = 9.0 * std::sqrt(b.s2 / 2.0);
  const auto Y = static_cast<std::int64_t>(std::floor(2.0 * reach * b.tUp / b.dM));
  const std::int64_t centre = static_cast<std::int64_t>(p) * b.tUp;  // twice the centre
  return {CeilDiv(centre - Y, 2), FloorDiv(centre + Y, 2)};
}
double TimeWeight(const GaborBand& b, std::int32_t p, std::int64_t n) {
  const double tau =
      static_cast<double>((2 * n - static_cast<std::int64_t>(p) * b.tUp) * b.dM) / (2.0 * b.tUp);
  return std::exp(-tau * tau / b.s2);
}

// out[t] (+)= conj(x[t]) y[t] h[t] for t < n, with turned[t] = i h[t]: a b = Re(a) b + Im(a)
// (i b).
template <bool kAdd>
void ConjugateProducts(const Complex* __restrict x, const Complex* __restrict y,
                       const Complex* __restrict h, const Complex* __restrict turned,
                       Complex* __restrict out, std::int32_t n) {
  for (std::int32_t t = 0; t < n; ++t) {
    const Pair a = LoadPair(x + t), b = LoadPair(y + t);
    // conj(a) b = Re(a) b - Im(a) (i b), with i b = (-Im b, Re b)
    const Pair q = Pair{a[0], a[0]} * b + Pair{a[1], a[1]} * Pair{b[1], -b[0]};
    const Pair product =
        Pair{q[0], q[0]} * LoadPair(h + t) + Pair{q[1], q[1]} * LoadPair(turned + t);
    StorePair(out + t, kAdd ? LoadPair(out + t) + product : product);
  }
}

// to[t] += Re((tr + i ti) y[t]) for t < n, two values at a time.
void RealPartInto(const Complex* __restrict y, double tr, double ti, double* __restrict to,
                  std::int32_t n) {
  const Pair r = Pair{tr, tr}, i = Pair{ti, ti};
  std::int32_t t = 0;
  for (; t + 2 <= n; t += 2) {
    const Pair a = LoadPair(y + t), b = LoadPair(y + t + 1);
    const Pair re = Pair{a[0], b[0]}, im = Pair{a[1], b[1]};
    Pair sum;
    std::memcpy(&sum, to + t, sizeof sum);
    sum += r * re - i * im;
    std::memcpy(to + t, &sum, sizeof sum);
  }
  for (; t < n; ++t) to[t] += tr * y[t].real() - ti * y[t].imag();
}

// out[t] += v[t] h[t] for t < n, with turned[t] = i h[t].
void MultiplyAdd(const Complex* __restrict v, const Complex* __restrict h,
                 const Complex* __restrict turned, Complex* __restrict out, std::int32_t n) {
  for (std::int32_t t = 0; t < n; ++t) {
    const Pair a = LoadPair(v + t);
    const Pair product =
        Pair{a[0], a[0]} * LoadPair(h + t) + Pair{a[1], a[1]} * LoadPair(turned + t);
    StorePair(out + t, LoadPair(out + t) + product);
  }
}

constexpr DirectKernels kPortable{Combine,
                                  CombineRows,
                                  CombineTurnedWith<PairTaps>,
                                  ConjugateProducts<false>,
                                  ConjugateProducts<true>,
                                  MultiplyAdd,
                                  RealPartInto};

class DirectEngine {
 public:
  DirectEngine(const Complex* C, const GaborBand& b, double weight, const DirectKernels& kernels)
      : C_(C), b_(b), weight_(weight), k_(kernels) {}

  [[nodiscard]] bool Allocate() {
    const auto R = static_cast<std::size_t>(b_.R), N = static_cast<std::size_t>(b_.N);
    const auto count = static_cast<std::size_t>(b_.countFine);
    const auto fine = N * static_cast<std::size_t>(b_.fUp);
    const auto tUp = static_cast<std::size_t>(b_.tUp);
    bins_ = Buffer<std::int64_t>::Allocate(count);
    if (!bins_) return false;
    Segments();
    std::size_t freqLength = 0, extended = 0;
    for (std::int32_t u = -b_.hi; u <= b_.hi; ++u) {
      const FrequencyTaps f = FrequencyRange(b_, u);
      if (f.last < f.first) continue;
      freqLength = std::max(freqLength, static_cast<std::size_t>(f.last - f.first + 1));
      extended = std::max(extended, static_cast<std::size_t>(FloorDiv(zMax_ - f.first, b_.fUp) -
                                                             FloorDiv(zMin_ - f.last, b_.fUp) + 1));
    }
    // taps of one output bin: the kernel points of its residue modulo fUp
    const std::size_t binTaps = freqLength / static_cast<std::size_t>(b_.fUp) + 1;
    // The class accumulator's rows carry `pad_` zero rows before and after, as far as the time
    // kernel reaches, so that every time tap runs over all R output rows.
    std::size_t phaseTaps = 1;
    pad_ = 0;
    for (std::int32_t p = 0; p < 2; ++p) {
      const TimeTaps t = TimeRange(b_, p);
      phaseTaps = std::max(phaseTaps, static_cast<std::size_t>(t.last - t.first + 1) / tUp + 2);
      pad_ = std::max(pad_, std::max(-t.first, t.last) / b_.tUp + 1);
      timeKernel_[p] = Buffer<double>::Allocate(static_cast<std::size_t>(t.last - t.first + 1));
      if (!timeKernel_[p]) return false;
    }
    phaseTaps_ = phaseTaps;
    // (only the padding is cleared here: each block clears its own rows)
    classSum_ = Buffer<Complex>::Allocate(count * (R + 2 * static_cast<std::uint64_t>(pad_)));
    if (!classSum_) return false;
    const std::size_t padding = static_cast<std::size_t>(pad_) * count;
    std::fill(classSum_.begin(), classSum_.begin() + padding, Complex(0.0, 0.0));
    std::fill(classSum_.end() - padding, classSum_.end(), Complex(0.0, 0.0));
    extended_ = Buffer<Complex>::Allocate(extended);
    runStart_ = Buffer<std::int32_t>::Allocate(kMembers * (extended + 1));
    runBin_ = Buffer<std::int32_t>::Allocate(kMembers * extended);
    runPartner_ = Buffer<std::int32_t>::Allocate(kMembers * extended);
    extendedPhase_ = Buffer<Complex>::Allocate(kMembers * extended);
    extendedPhaseTurned_ = Buffer<Complex>::Allocate(kMembers * extended);
    extendedMax_ = extended;
    binSum_ = Buffer<Complex>::Allocate(count);
    timeSum_ = Buffer<Complex>::Allocate(2 * count);
    binPhase_ = Buffer<Complex>::Allocate(count);
    binPhaseTurned_ = Buffer<Complex>::Allocate(count);
    groupFirst_ = Buffer<std::int32_t>::Allocate(count);
    groupLength_ = Buffer<std::int32_t>::Allocate(count);
    groupSet_ = Buffer<TapSet>::Allocate(count);
    freqWeight_ = Buffer<double>::Allocate(count * binTaps);
    freqOffset_ = Buffer<std::ptrdiff_t>::Allocate(count * binTaps);
    timeSet_ = Buffer<TapSet>::Allocate(tUp);
    timeWeight_ = Buffer<double>::Allocate(tUp * phaseTaps);
    timeOffset_ = Buffer<std::ptrdiff_t>::Allocate(tUp * phaseTaps);
    binTurns_ = Buffer<Complex>::Allocate(2 * N);
    fineTurns_ = Buffer<Complex>::Allocate(2 * fine);
    timeTurns_ = Buffer<Complex>::Allocate(2 * N * tUp);
    freqKernel_ = Buffer<double>::Allocate(freqLength);
    return classSum_ && extended_ && runStart_ && runBin_ && runPartner_ && extendedPhase_ &&
           extendedPhaseTurned_ && binSum_ && timeSum_ && binPhase_ && binPhaseTurned_ &&
           groupFirst_ && groupLength_ && groupSet_ && freqWeight_ && freqOffset_ && timeSet_ &&
           timeWeight_ && timeOffset_ && binTurns_ && fineTurns_ && timeTurns_ && freqKernel_;
  }

  void Prepare() {
    const std::int32_t N = b_.N;
    FillTurns(binTurns_.data(), N);
    FillTurns(fineTurns_.data(), static_cast<std::int64_t>(N) * b_.fUp);
    FillTurns(timeTurns_.data(), static_cast<std::int64_t>(N) * b_.tUp);
    for (std::int32_t p = 0; p < 2; ++p) {
      const TimeTaps t = TimeRange(b_, p);
      for (std::int64_t n = t.first; n <= t.last; ++n) {
        timeKernel_[p][static_cast<std::size_t>(n - t.first)] = TimeWeight(b_, p, n);
      }
    }
  }

  // The real frequency kernel of u and its taps for every kept output bin.
  void FrequencyKernel(std::int32_t u) {
    const FrequencyTaps f = FrequencyRange(b_, u);
    for (std::int64_t l = f.first; l <= f.last; ++l) {
      freqKernel_[static_cast<std::size_t>(l - f.first)] = FrequencyWeight(b_, u, l);
    }
    freq_ = f;
    FrequencyTapsOf();
  }

  // The pairs whose bin distance is u0 + a multiple of the period and whose time distance has
  // parity p: their time kernels agree up to whole-step shifts and their time phases
  // e^(2 pi i u t/N) agree on every output time, so they are gathered and convolved along time
  // once, into the image. The rows go in blocks, every pair of the class through each block in
  // turn, so that the coefficient rows of a block serve all the pairs from the cache and the
  // block's accumulated rows are convolved while they are still there.
  //
  // Within the class, the pairs whose frequency kernels agree up to whole-bin shifts (u of one
  // parity) and whose frequency phases e^(-i dM i omega) agree on every output bin (i modulo
  // binPeriod) share one frequency convolution as well: their products are summed first.
  void AddClass(std::int32_t u0, std::int64_t period, std::int64_t binPeriod, std::int32_t p,
                double* image) {
    const std::int32_t R = b_.R, count = b_.countFine, hi = b_.hi;
    // steps of i and u within one group: i keeps its parity and residue, u its residue and parity
    const std::int64_t iStep = binPeriod % 2 == 0 ? binPeriod : 2 * binPeriod;
    const std::int64_t uStep = period % 2 == 0 ? period : 2 * period;
    std::int32_t done = 0;  // output rows finished
    for (std::int32_t a0 = 0; a0 < R; a0 += kBlock) {
      const std::int32_t a1 = std::min(R, a0 + kBlock);
      // A row is stored by the first group that reaches it and added to by the others; rows that
      // none reaches are cleared after them.
      std::fill(touched_, touched_ + (a1 - a0), false);
      bool any = false;
      for (std::int64_t i0 = p; i0 <= hi && i0 < p + iStep; i0 += 2) {
        for (std::int64_t v0 = u0; v0 <= hi && v0 < u0 + uStep; v0 += period) {
          std::int32_t members = 0;
          for (std::int64_t v = v0; v <= hi; v += uStep) {
            const auto u = static_cast<std::int32_t>(v);
            for (std::int64_t w = i0; w <= hi; w += iStep) {
              const auto i = static_cast<std::int32_t>(w);
              const std::int32_t d = i + (u < 0 ? -u : u);
              if (d < b_.lo || d > hi || (i == 0 && u < 0)) continue;
              memberI_[members] = i;
              memberU_[members] = u;
              if (++members == kMembers) {
                AddGroupRows(members, p, a0, a1);
                members = 0;
              }
              any = true;
            }
          }
          if (members > 0) AddGroupRows(members, p, a0, a1);
        }
      }
      if (!any) return;  // the class holds no pairs of the band
      for (std::int32_t a = a0; a < a1; ++a) {
        if (touched_[a - a0]) continue;
        Complex* row = classSum_.data() + (static_cast<std::size_t>(pad_) + a) * count;
        std::fill(row, row + count, Complex(0.0, 0.0));
      }
      if (a0 == 0) PrepareTime(u0, p);
      // output row r reads the accumulated rows up to r - (its smallest j)
      const std::int64_t ready = a1 == R ? R : std::min<std::int64_t>(R, a1 + minJ_);
      if (ready > done) {
        ConvolveRows(done, static_cast<std::int32_t>(ready), image);
        done = static_cast<std::int32_t>(ready);
      }
    }
  }

 private:
  // The refined bin z of every kept output bin, and the runs of output bins whose z are
  // consecutive (the centred axis is exchanged in halves, so at most a few runs).
  void Segments() {
    const std::int64_t fine = static_cast<std::int64_t>(b_.N) * b_.fUp, half = fine / 2;
    zMin_ = fine;
    zMax_ = 0;
    for (std::int32_t c = 0; c < b_.countFine; ++c) {
      std::int64_t at = b_.firstFine + c;
      // Centred rows start at the most negative frequency: the halves are exchanged (an odd
      // axis keeps its last bin in place).
      if (b_.centred && at < 2 * half) at = at < half ? at + half : at - half;
      bins_[c] = at;
      zMin_ = std::min(zMin_, at);
      zMax_ = std::max(zMax_, at);
    }
  }

  // Output bins go in groups that share a run and a residue of z modulo fUp: the group's bins
  // are fUp apart and every tap of the group reads consecutive entries of the extended row of
  // products (entry e holds bin (e + extendedFirst_) mod N).
  void FrequencyTapsOf() {
    const std::int32_t fUp = b_.fUp, count = b_.countFine;
    groups_ = 0;
    fused_ = fUp == 1;
    if (freq_.last < freq_.first) return;
    extendedFirst_ = FloorDiv(zMin_ - freq_.last, fUp);
    extendedCount_ =
        static_cast<std::int32_t>(FloorDiv(zMax_ - freq_.first, fUp) - extendedFirst_ + 1);
    std::int32_t taps = 0;
    for (std::int32_t run = 0; run < count;) {
      std::int32_t end = run + 1;
      while (end < count && bins_[end] == bins_[end - 1] + 1) ++end;
      for (std::int32_t c = run; c < std::min(end, run + fUp); ++c) {
        const std::int64_t z = bins_[c];
        groupFirst_[groups_] = c;
        groupLength_[groups_] = (end - c + fUp - 1) / fUp;
        const std::int32_t groupStart = taps;
        for (std::int64_t l =
                 freq_.first + static_cast<std::int64_t>(Residue(z - freq_.first, fUp));
             l <= freq_.last; l += fUp) {
          freqWeight_[taps] = freqKernel_[static_cast<std::size_t>(l - freq_.first)];
          freqOffset_[taps] = (z - l) / fUp - extendedFirst_;
          ++taps;
        }
        const double* w = freqWeight_.data() + groupStart;
        const auto length = static_cast<std::size_t>(taps - groupStart);
        groupSet_[groups_] =
            TapSet{w, freqOffset_.data() + groupStart, length, MirroredWeights(w, length)};
        fused_ = fused_ && OnePass(groupSet_[groups_]);
        ++groups_;
      }
      run = end;
    }
  }

  // The pairs memberI_[j], memberU_[j] (j < members: u of one parity, i of one residue modulo
  // the frequency phase's period), row by row: their products summed, each shifted by its whole
  // bins against the first pair's kernel, convolved along frequency and times each output bin's
  // phase, added into the rows a0 ... a1 - 1 of the class accumulator (the products of row m of
  // pair j go to row m + (i - p)/2).
  void AddGroupRows(std::int32_t members, std::int32_t p, std::int32_t a0, std::int32_t a1) {
    const std::int32_t R = b_.R, N = b_.N, count = b_.countFine;
    const std::int64_t fine2 = 2 * static_cast<std::int64_t>(N) * b_.fUp;
    FrequencyKernel(memberU_[0]);
    if (groups_ == 0) return;  // no kernel point within reach
    // e^(-i dM i omega) at omega = 2 pi z/(N fUp) for each output bin
    const std::uint64_t twoDi =
        MulMod(2 * static_cast<std::uint64_t>(b_.dM), static_cast<std::uint64_t>(memberI_[0]),
               static_cast<std::uint64_t>(fine2));
    for (std::int32_t c = 0; c < count; ++c) {
      const Complex phase = std::conj(fineTurns_[MulMod(twoDi, static_cast<std::uint64_t>(bins_[c]),
                                                        static_cast<std::uint64_t>(fine2))]);
      binPhase_[c] = phase;
      binPhaseTurned_[c] = Complex(-phase.imag(), phase.real());
    }
    for (std::int32_t j = 0; j < members; ++j) MemberPhases(j);
    Complex* rowStart = classSum_.data() + static_cast<std::size_t>(pad_) * count;
    const std::size_t E = extendedMax_;
    for (std::int32_t a = a0; a < a1; ++a) {
      bool first = true;
      for (std::int32_t j = 0; j < members; ++j) {
        const std::int32_t i = memberI_[j], m = a - (i - p) / 2;
        if (m < 0 || m >= R - i) continue;
        // conj(C[m][k]) C[m+i][k+u] e^(i pi dM i (2k + u)/N)
        const Complex* x = C_ + static_cast<std::size_t>(m) * N;
        const Complex* y = C_ + static_cast<std::size_t>(m + i) * N;
        const std::int32_t* start = runStart_.data() + j * (E + 1);
        const std::int32_t* bin = runBin_.data() + j * E;
        const std::int32_t* partner = runPartner_.data() + j * E;
        const Complex* phase = extendedPhase_.data() + j * E;
        const Complex* turned = extendedPhaseTurned_.data() + j * E;
        for (std::int32_t run = 0; run < memberRuns_[j]; ++run) {
          const std::int32_t e0 = start[run], length = start[run + 1] - e0;
          (first ? k_.products : k_.productsAdd)(x + bin[run], y + partner[run], phase + e0,
                                                 turned + e0, extended_.data() + e0, length);
        }
        first = false;
      }
      if (first) continue;  // no pair has this row
      Complex* target = rowStart + static_cast<std::size_t>(a) * count;
      const bool add = touched_[a - a0];
      touched_[a - a0] = true;
      if (fused_) {
        // every group a run of consecutive output bins, its taps in one pass: the sums are
        // turned by their bins' phases and stored or added as they are made
        for (std::int32_t g = 0; g < groups_; ++g) {
          const std::int32_t c = groupFirst_[g];
          k_.combineTurned(groupSet_[g], extended_.data(), binPhase_.data() + c,
                           binPhaseTurned_.data() + c, target + c,
                           static_cast<std::size_t>(groupLength_[g]), add);
        }
        continue;
      }
      if (!add) std::fill(target, target + count, Complex(0.0, 0.0));
      for (std::int32_t g = 0; g < groups_; ++g) {
        k_.combine(groupSet_[g], extended_.data(), binSum_.data() + groupFirst_[g],
                   static_cast<std::size_t>(groupLength_[g]), static_cast<std::size_t>(b_.fUp));
      }
      k_.multiplyAdd(binSum_.data(), binPhase_.data(), binPhaseTurned_.data(), target, count);
    }
  }

  // The runs and entry phases of member j. Entry e holds its product at bin k = e +
  // extendedFirst_ - s, s = (u - u_first)/2 the whole bins its kernel lies from the first
  // member's, with e^(i pi dM i (2k + u)/N); zero for a pair that crosses the Nyquist bin, which
  // leaves its product out. The (0, 0) term has no partner of the other sign: it is halved
  // against the doubling of every real part. The entries go in runs over which both bins k and
  // k + u (modulo N) step by one.
  void MemberPhases(std::int32_t j) {
    const std::int32_t N = b_.N, i = memberI_[j], u = memberU_[j];
    const std::int64_t n2 = 2 * static_cast<std::int64_t>(N);
    const std::int64_t first = extendedFirst_ - (u - memberU_[0]) / 2;
    const double weight = i == 0 && u == 0 ? 0.5 : 1.0;
    const std::size_t E = extendedMax_;
    std::int32_t* start = runStart_.data() + j * (E + 1);
    std::int32_t* bin = runBin_.data() + j * E;
    std::int32_t* partner = runPartner_.data() + j * E;
    Complex* phase = extendedPhase_.data() + j * E;
    Complex* turned = extendedPhaseTurned_.data() + j * E;
    const std::uint64_t di = MulMod(static_cast<std::uint64_t>(b_.dM),
                                    static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(n2));
    std::int32_t runs = 0;
    for (std::int32_t e = 0; e < extendedCount_; ++e) {
      const auto k = static_cast<std::int32_t>(Residue(first + e, N));
      const std::int32_t k2 = (k + u) & (N - 1);  // N is a power of two
      if (e == 0 || k == 0 || k2 == 0) {
        start[runs] = e;
        bin[runs] = k;
        partner[runs] = k2;
        ++runs;
      }
      const Complex value =
          PassesNyquist(k, u, N / 2)
              ? weight * binTurns_[MulMod(di, Residue(2 * static_cast<std::int64_t>(k) + u, n2),
                                          static_cast<std::uint64_t>(n2))]
              : Complex(0.0, 0.0);
      phase[e] = value;
      turned[e] = Complex(-value.imag(), value.real());
    }
    start[runs] = extendedCount_;
    memberRuns_[j] = runs;
  }

  // The time taps of parity p for each refined phase q, and the time phase of the class.
  void PrepareTime(std::int32_t u, std::int32_t p) {
    const std::int32_t tUp = b_.tUp, count = b_.countFine;
    const TimeTaps taps = TimeRange(b_, p);
    const double* kernel = timeKernel_[p].data();
    // kernel index n = q + tUp j reaches row r from row r - j (a padding row past the ends)
    minJ_ = 0;
    for (std::int32_t q = 0; q < tUp; ++q) {
      std::int32_t n = 0;
      const std::size_t at = static_cast<std::size_t>(q) * phaseTaps_;
      const std::int64_t jFirst = CeilDiv(taps.first - q, tUp);
      minJ_ = std::min(minJ_, jFirst);
      for (std::int64_t j = jFirst; q + tUp * j <= taps.last; ++j) {
        timeWeight_[at + n] = kernel[static_cast<std::size_t>(q + tUp * j - taps.first)];
        timeOffset_[at + n] = -j * static_cast<std::ptrdiff_t>(count);
        ++n;
      }
      const double* w = timeWeight_.data() + at;
      timeSet_[q] = TapSet{w, timeOffset_.data() + at, static_cast<std::size_t>(n),
                           MirroredWeights(w, static_cast<std::size_t>(n))};
    }
    // e^(2 pi i u t' dM/(N tUp)) = e^(i pi a/(N tUp)) with a = 2 u dM t' mod 2 N tUp
    modulus_ = 2 * static_cast<std::uint64_t>(b_.N) * static_cast<std::uint64_t>(tUp);
    perStep_ =
        MulMod(Residue(2 * static_cast<std::int64_t>(u), static_cast<std::int64_t>(modulus_)),
               static_cast<std::uint64_t>(b_.dM), modulus_);
  }

  // The output rows r0 ... r1 - 1 of the class: the accumulator convolved along time with the
  // real kernel, times e^(2 pi i u t/N) at the output time t = t' dM/tUp, real part into the
  // image.
  void ConvolveRows(std::int32_t r0, std::int32_t r1, double* image) {
    const std::int32_t tUp = b_.tUp, count = b_.countFine;
    const double scale = weight_ * 4.0 * b_.dM * static_cast<double>(b_.dM) /
                         (static_cast<double>(b_.N) * b_.N * b_.N * b_.fUp);
    const Complex* rowStart = classSum_.data() + static_cast<std::size_t>(pad_) * count;
    Complex* Y[2] = {timeSum_.data(), timeSum_.data() + count};
    const auto n = static_cast<std::size_t>(count);
    // the time phase of output row r and refined phase q: timeTurns_[a], a = perStep_ (r tUp + q)
    const std::uint64_t perRow = MulMod(perStep_, static_cast<std::uint64_t>(tUp), modulus_);
    std::uint64_t a = MulMod(perStep_, static_cast<std::uint64_t>(r0) * tUp, modulus_);
    for (std::int32_t r = r0; r < r1; r += 2) {
      // two output rows at a time where there are two: they read the same rows but one
      const std::int32_t rows = r + 1 < r1 ? 2 : 1;
      const Complex* base = rowStart + static_cast<std::size_t>(r) * count;
      for (std::int32_t q = 0; q < tUp; ++q) {
        if (rows == 2) {
          k_.combineRows(timeSet_[q], base, count, Y[0], Y[1], n);
        } else {
          k_.combine(timeSet_[q], base, Y[0], n, 1);
        }
        std::uint64_t at = a + MulMod(perStep_, static_cast<std::uint64_t>(q), modulus_);
        if (at >= modulus_) at -= modulus_;
        for (std::int32_t d = 0; d < rows; ++d) {
          const Complex turn = timeTurns_[at];
          k_.realPart(Y[d], scale * turn.real(), scale * turn.imag(),
                      image + (static_cast<std::size_t>(r + d) * tUp + q) * count, count);
          at += perRow;
          if (at >= modulus_) at -= modulus_;
        }
      }
      for (std::int32_t d = 0; d < rows; ++d) {
        a += perRow;
        if (a >= modulus_) a -= modulus_;
      }
    }
  }

  const Complex* C_;
  GaborBand b_;
  double weight_;
  const DirectKernels& k_;
  FrequencyTaps freq_;
  std::int64_t pad_ = 0, zMin_ = 0, zMax_ = 0, extendedFirst_ = 0;
  static constexpr std::int32_t kMembers = 8;  // pairs per frequency convolution, at most
  static constexpr std::int32_t kBlock = 256;  // rows of the class accumulator per block
  bool touched_[kBlock] = {};                  // rows of the block written so far
  std::int32_t extendedCount_ = 0, groups_ = 0;
  std::size_t extendedMax_ = 0;
  std::int32_t memberI_[kMembers] = {}, memberU_[kMembers] = {}, memberRuns_[kMembers] = {};
  bool fused_ = false;  // see AddPairRows
  std::size_t phaseTaps_ = 0;
  std::int64_t minJ_ = 0;
  std::uint64_t modulus_ = 1, perStep_ = 0;
  Buffer<Complex> classSum_, extended_, extendedPhase_, extendedPhaseTurned_, binSum_, timeSum_;
  Buffer<Complex> binPhase_, binPhaseTurned_;
  Buffer<std::int64_t> bins_;
  Buffer<std::int32_t> runStart_, runBin_, runPartner_, groupFirst_, groupLength_;
  Buffer<TapSet> groupSet_, timeSet_;
  Buffer<double> freqWeight_, timeWeight_;
  Buffer<std::ptrdiff_t> freqOffset_, timeOffset_;
  Buffer<Complex> binTurns_, fineTurns_, timeTurns_;
  Buffer<double> freqKernel_, timeKernel_[2];
};

}  // namespace

bool PassesNyquist(std::int64_t k, std::int64_t u, std::int64_t h) {
  if (u <= 0) return (k >= h || k + u >= -h) && (k + u >= h || k <= h);
  return (k + u < h || k >= h) && (k <= h || k + u <= 3 * h);
}

bool DirectBandIsCheaper(const GaborBand& b, std::int64_t T) {
  // Operations per pair, counted as complex multiply-adds: a real tap on a complex value is
  // half of one, a transform of length n about n log2 n.
  const double R = b.R, N = b.N, count = b.countFine, tUp = b.tUp, fUp = b.fUp;
  const double fine = N * fUp, t = static_cast<double>(T);
  const double freqTaps = (9.0 / std::sqrt(2.0 * b.s2) * fine / std::numbers::pi + 2.0) / fUp;
  const double timeTaps = (18.0 * std::sqrt(b.s2 / 2.0) * tUp / b.dM + 5.0) / tUp;
  const double direct = 0.5 * R * count * (freqTaps + tUp * timeTaps) + R * N;
  const double transforms =
      R * (fUp + 1.0) * N * std::log2(N) + count * (t * std::log2(t) + tUp * t) + R * N;
  return direct <= transforms;
}

const DirectKernels& PortableDirectKernels() {
  return kPortable;
}

Status DirectGaborBand(const Complex* C, const GaborBand& band, double weight, double* image) {
  const DirectKernels* wide =
      ActiveVectorLevel() == VectorLevel::kAvx2Fma ? WideDirectKernels() : nullptr;
  DirectEngine engine(C, band, weight, wide != nullptr ? *wide : PortableDirectKernels());
  if (!engine.Allocate()) return kNoMemory;
  engine.Prepare();
  // The time phase e^(2 pi i u t' dM/(N tUp)) repeats in u with this period.
  const std::int64_t turn = static_cast<std::int64_t>(band.N) * band.tUp;
  const std::int64_t period = turn / std::gcd(turn, static_cast<std::int64_t>(band.dM));
  // The frequency phase e^(-2 pi i dM i z/(N fUp)) repeats in i with this one.
  const std::int64_t fine = static_cast<std::int64_t>(band.N) * band.fUp;
  const std::int64_t binPeriod = fine / std::gcd(fine, static_cast<std::int64_t>(band.dM));
  for (std::int32_t u0 = -band.hi; u0 <= band.hi; ++u0) {
    if (u0 - period >= -band.hi) continue;  // in the class of u0 - period
    for (std::int32_t p = 0; p < 2; ++p) engine.AddClass(u0, period, binPeriod, p, image);
  }
  return kOk;
}

}  // namespace zel::tf
