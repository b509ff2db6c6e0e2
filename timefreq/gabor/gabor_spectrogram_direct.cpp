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
#include "core/source/power_of_two.h"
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

// e^(i pi a/M) for a = 0 ... 2M - 1. The quarter turns are exact (1, i, -1, -i), so that a
// turn with a zero part lets the engine skip the plane it would multiply.
void FillTurns(Complex* table, std::int64_t M) {
  constexpr Complex kQuarter[4] = {{1.0, 0.0}, {0.0, 1.0}, {-1.0, 0.0}, {0.0, -1.0}};
  for (std::int64_t a = 0; a < 2 * M; ++a) {
    table[a] =
        2 * a % M == 0
            ? kQuarter[2 * a / M]
            : std::polar(1.0, std::numbers::pi * static_cast<double>(a) / static_cast<double>(M));
  }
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

// The portable loops: plain code over the split planes, which the compiler vectorises as the
// target allows.
template <bool kAdd>
void ConjugateProducts(ConstSplit x, ConstSplit y, ConstSplit h, Split out, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) {
    // conj(a + ib)(c + id) = (ac + bd) + i(ad - bc), then times h
    const double qr = x.re[t] * y.re[t] + x.im[t] * y.im[t];
    const double qi = x.re[t] * y.im[t] - x.im[t] * y.re[t];
    const double pr = qr * h.re[t] - qi * h.im[t], pi = qr * h.im[t] + qi * h.re[t];
    out.re[t] = kAdd ? out.re[t] + pr : pr;
    out.im[t] = kAdd ? out.im[t] + pi : pi;
  }
}

double TapSum(const TapSet& taps, const double* at) {
  double sum = 0.0;
  for (std::size_t j = 0; j < taps.count; ++j) sum += taps.w[j] * at[taps.offset[j]];
  return sum;
}

void CombineTurned(const TapSet& taps, ConstSplit base, ConstSplit h, Split out, std::size_t n,
                   bool add) {
  for (std::size_t t = 0; t < n; ++t) {
    const double sr = TapSum(taps, base.re + t), si = TapSum(taps, base.im + t);
    const double re = sr * h.re[t] - si * h.im[t], im = sr * h.im[t] + si * h.re[t];
    out.re[t] = add ? out.re[t] + re : re;
    out.im[t] = add ? out.im[t] + im : im;
  }
}

void Combine(const TapSet& taps, ConstSplit base, Split out, std::size_t n, std::size_t stride) {
  for (std::size_t t = 0; t < n; ++t) {
    out.re[t * stride] = TapSum(taps, base.re + t);
    out.im[t * stride] = TapSum(taps, base.im + t);
  }
}

void MultiplyAdd(ConstSplit v, ConstSplit h, Split out, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) {
    out.re[t] += v.re[t] * h.re[t] - v.im[t] * h.im[t];
    out.im[t] += v.re[t] * h.im[t] + v.im[t] * h.re[t];
  }
}

template <bool kAdd>
void RealProducts(ConstSplit x, ConstSplit y, ConstSplit h, double* out, std::size_t n) {
  for (std::size_t t = 0; t < n; ++t) {
    const double qr = x.re[t] * y.re[t] + x.im[t] * y.im[t];
    const double qi = x.re[t] * y.im[t] - x.im[t] * y.re[t];
    const double pr = qr * h.re[t] - qi * h.im[t];
    out[t] = kAdd ? out[t] + pr : pr;
  }
}

void CombineReal(const TapSet& taps, const double* base, const double* h, double* out,
                 std::size_t n, bool add) {
  for (std::size_t t = 0; t < n; ++t) {
    const double v = TapSum(taps, base + t) * h[t];
    out[t] = add ? out[t] + v : v;
  }
}

void RealPartInto(const TapSet& taps, ConstSplit base, double tr, double ti, double* to,
                  std::size_t n) {
  // a plane whose factor is zero (the turn is real or imaginary) is not read
  if (tr != 0.0) {
    for (std::size_t t = 0; t < n; ++t) to[t] += tr * TapSum(taps, base.re + t);
  }
  if (ti != 0.0) {
    for (std::size_t t = 0; t < n; ++t) to[t] -= ti * TapSum(taps, base.im + t);
  }
}

constexpr DirectKernels kPortable{
    ConjugateProducts<false>, ConjugateProducts<true>, CombineTurned, Combine,     MultiplyAdd,
    RealProducts<false>,      RealProducts<true>,      CombineReal,   RealPartInto};

constexpr std::int32_t kMembers = 8;  // pairs per frequency convolution, at most

// The pairs of one frequency convolution (of one class) and its tables: the frequency taps of
// every group of output bins, each output bin's phase, and each member's runs and entry phases.
struct PairGroup {
  std::int32_t members = 0;
  std::int32_t i[kMembers] = {}, u[kMembers] = {}, runs[kMembers] = {};
  std::int64_t extendedFirst = 0;
  std::int32_t extendedCount = 0, binGroups = 0;
  bool fused = false;          // output bins one apart: turned as they are made (AddGroupRows)
  double* binPhase = nullptr;  // countFine real parts, then as many imaginary parts
  std::int32_t* groupFirst = nullptr;  // countFine each
  std::int32_t* groupLength = nullptr;
  TapSet* groupSet = nullptr;    // countFine
  double* freqWeight = nullptr;  // countFine binTaps each
  std::ptrdiff_t* freqOffset = nullptr;
  std::int32_t* runStart = nullptr;  // kMembers (E + 1)
  std::int32_t* runBin = nullptr;    // kMembers E each
  std::int32_t* runPartner = nullptr;
  double* phase = nullptr;  // kMembers E real parts, then as many imaginary parts
};

// The pairs that share one time convolution: bin distances u0 + a multiple of the period, time
// distances of parity p. Their accumulated rows live in a window that slides down the rows.
struct PairClass {
  std::int32_t u0 = 0, p = 0, firstGroup = 0, groups = 0;
  std::uint64_t perStep = 0;  // the time phase's step per refined output time
  std::int64_t base = 0;      // the first padded row the window holds
  std::int32_t done = 0;      // output rows finished
  bool realOnly = false;      // only the real plane of the accumulator is made and read
  double* window = nullptr;   // rows of countFine real parts, then as many imaginary parts
};

class DirectEngine {
 public:
  DirectEngine(GaborRows C, const GaborBand& b, double weight, const DirectKernels& kernels)
      : C_(C), b_(b), weight_(weight), k_(kernels) {}

  [[nodiscard]] bool Allocate() {
    const auto N = static_cast<std::size_t>(b_.N);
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
    binTaps_ = freqLength / static_cast<std::size_t>(b_.fUp) + 1;
    // The class accumulators' rows carry `pad_` zero rows before and after, as far as the time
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
    windowRows_ = kBlock + 3 * static_cast<std::size_t>(pad_);
    // The coefficient rows a block reads, split into planes: from half the largest time
    // distance before the block to the largest after it, in a ring of a power of two rows, so
    // that a row's place is its index masked.
    ringRows_ = static_cast<std::size_t>(NextPowerOfTwo(
        std::min<std::int64_t>(b_.R, kBlock + 2 * static_cast<std::int64_t>(b_.hi) + 2)));
    splitLength_ = N + 2 * kMargin;
    ring_ = Buffer<double>::Allocate(std::uint64_t{ringRows_} * 2 * splitLength_);
    // (room for whole four-value vectors: see MemberPhases)
    extendedMax_ = (extended + 3) & ~std::size_t{3};
    extended_ = Buffer<double>::Allocate(2 * std::uint64_t{extendedMax_});
    binSum_ = Buffer<double>::Allocate(2 * count);
    timeSet_ = Buffer<TapSet>::Allocate(2 * tUp);
    timeWeight_ = Buffer<double>::Allocate(2 * tUp * phaseTaps);
    timeOffset_ = Buffer<std::ptrdiff_t>::Allocate(2 * tUp * phaseTaps);
    binTurns_ = Buffer<Complex>::Allocate(2 * N);
    fineTurns_ = Buffer<Complex>::Allocate(2 * fine);
    timeTurns_ = Buffer<Complex>::Allocate(2 * N * tUp);
    freqKernel_ = Buffer<double>::Allocate(freqLength);
    return ring_ && extended_ && binSum_ && timeSet_ && timeWeight_ && timeOffset_ && binTurns_ &&
           fineTurns_ && timeTurns_ && freqKernel_;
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
      TimeTapsOf(p);
    }
  }

  // The whole band into the image. The classes go in batches whose tables and windows stay
  // within kBatchBytes; within a batch the rows go in blocks of kBlock, every class through each
  // block in turn, so that the coefficient rows of a block serve all the pairs from the cache,
  // and each class convolves its accumulated rows along time while they are still there.
  [[nodiscard]] bool Run(std::int64_t period, std::int64_t binPeriod, double* image) {
    std::int32_t classCount = 0, groupCount = 0;
    Enumerate(period, binPeriod, nullptr, nullptr, &classCount, &groupCount);
    if (classCount == 0) return true;  // the band holds no pairs
    classes_ = Buffer<PairClass>::Allocate(static_cast<std::size_t>(classCount));
    pairGroups_ = Buffer<PairGroup>::Allocate(static_cast<std::size_t>(groupCount));
    if (!classes_ || !pairGroups_) return false;
    Enumerate(period, binPeriod, classes_.data(), pairGroups_.data(), &classCount, &groupCount);
    const auto count = static_cast<std::size_t>(b_.countFine);
    const std::size_t E = extendedMax_;
    const std::size_t groupPlanes = 2 * count + 2 * kMembers * E;
    const std::size_t groupInts = 2 * count + kMembers * (E + 1) + 2 * kMembers * E;
    const std::size_t groupTaps = count * binTaps_;
    const std::size_t groupBytes = groupPlanes * sizeof(double) + groupInts * sizeof(std::int32_t) +
                                   count * sizeof(TapSet) +
                                   groupTaps * (sizeof(double) + sizeof(std::ptrdiff_t));
    const std::size_t windowDoubles = windowRows_ * 2 * count;
    const std::size_t classBytes = windowDoubles * sizeof(double);
    // the largest batch, for the storage every batch shares
    std::int32_t maxClasses = 0, maxGroups = 0;
    for (std::int32_t first = 0; first < classCount;) {
      const std::int32_t end = BatchEnd(first, classCount, groupBytes, classBytes);
      maxClasses = std::max(maxClasses, end - first);
      std::int32_t groups = 0;
      for (std::int32_t c = first; c < end; ++c) groups += classes_[c].groups;
      maxGroups = std::max(maxGroups, groups);
      first = end;
    }
    const auto G = static_cast<std::size_t>(maxGroups);
    planePool_ = Buffer<double>::Allocate(std::uint64_t{G} * groupPlanes);
    intPool_ = Buffer<std::int32_t>::Allocate(std::uint64_t{G} * groupInts);
    tapPool_ = Buffer<TapSet>::Allocate(std::uint64_t{G} * count);
    weightPool_ = Buffer<double>::Allocate(std::uint64_t{G} * groupTaps);
    offsetPool_ = Buffer<std::ptrdiff_t>::Allocate(std::uint64_t{G} * groupTaps);
    windowPool_ = Buffer<double>::Allocate(std::uint64_t{static_cast<std::size_t>(maxClasses)} *
                                           windowDoubles);
    touched_ = Buffer<bool>::Allocate(std::uint64_t{static_cast<std::size_t>(maxClasses)} * kBlock);
    if (!touched_ || !planePool_ || !intPool_ || !tapPool_ || !weightPool_ || !offsetPool_ ||
        !windowPool_) {
      return false;
    }
    for (std::int32_t first = 0; first < classCount;) {
      const std::int32_t end = BatchEnd(first, classCount, groupBytes, classBytes);
      std::size_t slot = 0;
      for (std::int32_t c = first; c < end; ++c) {
        PairClass& k = classes_[c];
        k.window = windowPool_.data() + static_cast<std::size_t>(c - first) * windowDoubles;
        k.base = 0;
        k.done = 0;
        // e^(2 pi i u t' dM/(N tUp)) = e^(i pi a/(N tUp)) with a = 2 u dM t' mod 2 N tUp
        k.perStep = MulMod(
            Residue(2 * static_cast<std::int64_t>(k.u0), static_cast<std::int64_t>(modulus_)),
            static_cast<std::uint64_t>(b_.dM), modulus_);
        std::fill(k.window, k.window + static_cast<std::size_t>(pad_) * 2 * count, 0.0);
        for (std::int32_t g = k.firstGroup; g < k.firstGroup + k.groups; ++g, ++slot) {
          PairGroup& group = pairGroups_[g];
          group.binPhase = planePool_.data() + slot * groupPlanes;
          group.phase = group.binPhase + 2 * count;
          group.groupFirst = intPool_.data() + slot * groupInts;
          group.groupLength = group.groupFirst + count;
          group.runStart = group.groupLength + count;
          group.runBin = group.runStart + kMembers * (E + 1);
          group.runPartner = group.runBin + kMembers * E;
          group.groupSet = tapPool_.data() + slot * count;
          group.freqWeight = weightPool_.data() + slot * groupTaps;
          group.freqOffset = offsetPool_.data() + slot * groupTaps;
          BuildGroup(group);
        }
        // Where every time turn of the class and every bin phase of its groups is real, only
        // the real parts of the accumulator reach the image: the imaginary ones are never made.
        // The turns of the time phase are e^(i pi a/(N tUp)) at multiples a of perStep, all
        // real (and exactly so) when perStep is a multiple of N tUp.
        k.realOnly = k.perStep % (modulus_ / 2) == 0;
        for (std::int32_t g = k.firstGroup; k.realOnly && g < k.firstGroup + k.groups; ++g) {
          const PairGroup& group = pairGroups_[g];
          k.realOnly = group.fused || group.binGroups == 0;
          for (std::size_t z = 0; k.realOnly && group.binGroups > 0 && z < count; ++z) {
            k.realOnly = group.binPhase[count + z] == 0.0;
          }
        }
      }
      Span(first, end);
      split_ = 0;
      for (std::int32_t a0 = 0; a0 < b_.R; a0 += kBlock) {
        const std::int32_t a1 = std::min(b_.R, a0 + kBlock);
        SplitRows(std::min<std::int64_t>(b_.R, static_cast<std::int64_t>(a1) + b_.hi));
        Block(first, end, a0, a1, image);
      }
      first = end;
    }
    return true;
  }

 private:
  // The end of the batch of classes that starts at first: as many as fit kBatchBytes, one at
  // least.
  std::int32_t BatchEnd(std::int32_t first, std::int32_t classCount, std::size_t groupBytes,
                        std::size_t classBytes) const {
    std::size_t bytes = 0;
    std::int32_t end = first;
    while (end < classCount) {
      const std::size_t more =
          classBytes + static_cast<std::size_t>(classes_[end].groups) * groupBytes;
      if (end > first && bytes + more > kBatchBytes) break;
      bytes += more;
      ++end;
    }
    return end;
  }

  // The classes of the band and the groups of each: the pairs whose bin distance is u0 + a
  // multiple of the period and whose time distance has parity p form a class: their time
  // kernels agree up to whole-step shifts and their time phases e^(2 pi i u t/N) agree on every
  // output time, so they are gathered and convolved along time once. Within the class, the
  // pairs whose frequency kernels agree up to whole-bin shifts (u of one parity) and whose
  // frequency phases e^(-i dM i omega) agree on every output bin (i modulo binPeriod) share one
  // frequency convolution as well: their products are summed first. With null outputs, only
  // counts.
  void Enumerate(std::int64_t period, std::int64_t binPeriod, PairClass* classes, PairGroup* groups,
                 std::int32_t* classCount, std::int32_t* groupCount) const {
    const std::int32_t hi = b_.hi;
    // steps of i and u within one group: i keeps its parity and residue, u its residue and parity
    const std::int64_t iStep = binPeriod % 2 == 0 ? binPeriod : 2 * binPeriod;
    const std::int64_t uStep = period % 2 == 0 ? period : 2 * period;
    std::int32_t nc = 0, ng = 0;
    for (std::int32_t u0 = -hi; u0 <= hi; ++u0) {
      if (u0 - period >= -hi) continue;  // in the class of u0 - period
      for (std::int32_t p = 0; p < 2; ++p) {
        const std::int32_t start = ng;
        for (std::int64_t i0 = p; i0 <= hi && i0 < p + iStep; i0 += 2) {
          for (std::int64_t v0 = u0; v0 <= hi && v0 < u0 + uStep; v0 += period) {
            std::int32_t members = 0;
            for (std::int64_t v = v0; v <= hi; v += uStep) {
              const auto u = static_cast<std::int32_t>(v);
              for (std::int64_t w = i0; w <= hi; w += iStep) {
                const auto i = static_cast<std::int32_t>(w);
                const std::int32_t d = i + (u < 0 ? -u : u);
                if (d < b_.lo || d > hi || (i == 0 && u < 0)) continue;
                if (groups != nullptr) {
                  groups[ng].i[members] = i;
                  groups[ng].u[members] = u;
                  groups[ng].members = members + 1;
                }
                if (++members == kMembers) {
                  ++ng;
                  members = 0;
                }
              }
            }
            if (members > 0) ++ng;
          }
        }
        if (ng == start) continue;  // the class holds no pairs of the band
        if (classes != nullptr) {
          classes[nc].u0 = u0;
          classes[nc].p = p;
          classes[nc].firstGroup = start;
          classes[nc].groups = ng - start;
        }
        ++nc;
      }
    }
    *classCount = nc;
    *groupCount = ng;
  }

  // The tables of a group whose members are set.
  void BuildGroup(PairGroup& g) {
    const std::int32_t count = b_.countFine;
    const std::int64_t fine2 = 2 * static_cast<std::int64_t>(b_.N) * b_.fUp;
    FrequencyKernel(g.u[0]);
    FrequencyTapsOf(g);
    if (g.binGroups == 0) return;  // no kernel point within reach
    // e^(-i dM i omega) at omega = 2 pi z/(N fUp) for each output bin
    const std::uint64_t twoDi =
        MulMod(2 * static_cast<std::uint64_t>(b_.dM), static_cast<std::uint64_t>(g.i[0]),
               static_cast<std::uint64_t>(fine2));
    for (std::int32_t c = 0; c < count; ++c) {
      const Complex phase = std::conj(fineTurns_[MulMod(twoDi, static_cast<std::uint64_t>(bins_[c]),
                                                        static_cast<std::uint64_t>(fine2))]);
      g.binPhase[c] = phase.real();
      g.binPhase[count + c] = phase.imag();
    }
    for (std::int32_t j = 0; j < g.members; ++j) MemberPhases(g, j);
  }

  // The rows a0 ... a1 - 1 of the classes first ... end - 1, row by row: every group of every
  // class adds its row into its class's window, so that the coefficient rows the row reads
  // serve all of them from the nearest cache. Then each class clears the rows none reached and
  // convolves the output rows whose sources are all there along time into the image.
  void Block(std::int32_t first, std::int32_t end, std::int32_t a0, std::int32_t a1,
             double* image) {
    const std::size_t row = 2 * static_cast<std::size_t>(b_.countFine);
    const std::int64_t pad = pad_;
    for (std::int32_t c = first; c < end; ++c) {
      PairClass& k = classes_[c];
      // Room for the block's rows and the zero rows after the last: the rows still to be read
      // (from the first unfinished output row on, which reads no row before itself) move to
      // the front.
      if (a1 + 2 * pad > k.base + static_cast<std::int64_t>(windowRows_)) {
        const std::int64_t keep = a0 + pad - k.done;
        std::memmove(k.window, k.window + static_cast<std::size_t>(k.done - k.base) * row,
                     static_cast<std::size_t>(keep) * row * sizeof(double));
        k.base = k.done;
      }
    }
    // rows of the block each class has written so far
    bool* touched = touched_.data();
    std::fill(touched, touched + static_cast<std::size_t>(end - first) * kBlock, false);
    for (std::int32_t a = a0; a < a1; ++a) {
      for (std::int32_t c = first; c < end; ++c) {
        const PairClass& k = classes_[c];
        bool* written = touched + static_cast<std::size_t>(c - first) * kBlock + (a - a0);
        for (std::int32_t g = k.firstGroup; g < k.firstGroup + k.groups; ++g) {
          AddGroupRows(pairGroups_[g], k, a, a + 1, written);
        }
      }
    }
    for (std::int32_t c = first; c < end; ++c) {
      PairClass& k = classes_[c];
      const bool* written = touched + static_cast<std::size_t>(c - first) * kBlock;
      for (std::int32_t a = a0; a < a1; ++a) {
        if (written[a - a0]) continue;
        double* cleared = Row(k, a);
        std::fill(cleared, cleared + row, 0.0);
      }
      if (a1 == b_.R) {
        double* after = Row(k, b_.R);
        std::fill(after, after + static_cast<std::size_t>(pad) * row, 0.0);
      }
      // output row r reads the accumulated rows up to r - (its smallest j)
      const std::int64_t ready = a1 == b_.R ? b_.R : std::min<std::int64_t>(b_.R, a1 + minJ_[k.p]);
      if (ready > k.done) {
        ConvolveRows(k, k.done, static_cast<std::int32_t>(ready), image);
        k.done = static_cast<std::int32_t>(ready);
      }
    }
  }

  // Row a (-pad_ <= a < R + pad_) of a class's accumulator in its window.
  double* Row(const PairClass& k, std::int64_t a) const {
    return k.window +
           static_cast<std::size_t>(a + pad_ - k.base) * 2 * static_cast<std::size_t>(b_.countFine);
  }

  // The coefficient rows up to end (exclusive) split into planes in the ring: each plane has
  // room for bins -kMargin ... N + kMargin - 1 (modulo N), so that a run of products can cross
  // bin 0 without a break, and holds those the batch's runs read, spanLo_ ... spanHi_ - 1.
  // Packed rows are unpacked on the way.
  void SplitRows(std::int64_t end) {
    const std::int32_t N = b_.N, h = N / 2;
    const std::size_t L = splitLength_;
    const std::int64_t lo = spanLo_, hi = spanHi_;
    const auto kLo = static_cast<std::int32_t>(std::max<std::int64_t>(lo, 0));
    const auto kHi = static_cast<std::int32_t>(std::min<std::int64_t>(hi, N));
    for (; split_ < end; ++split_) {
      double* re = ring_.data() + (static_cast<std::size_t>(split_) & (ringRows_ - 1)) * 2 * L;
      double* reBins = re + kMargin;
      double* imBins = re + L + kMargin;
      const std::size_t at = static_cast<std::size_t>(split_) * N;
      const Complex* z = C_.complex != nullptr ? C_.complex + at : nullptr;
      const double* x = C_.packed != nullptr ? C_.packed + at : nullptr;
      // bin k (0 <= k < N) of the row: the packed rows hold the real parts of bins 0 ... h,
      // then the imaginary parts of bins h - 1 ... 1 (see UnpackHermitianRow); the bins above
      // h are the conjugates of those below
      const auto bin = [&](std::int32_t k) {
        if (C_.complex != nullptr) return z[k];
        if (k == 0 || (N % 2 == 0 && k == h)) return Complex(x[k], 0.0);
        return k < h ? Complex(x[k], x[N - k]) : Complex(x[N - k], -x[k]);
      };
      if (C_.complex != nullptr) {
        for (std::int32_t k = kLo; k < kHi; ++k) {
          reBins[k] = z[k].real();
          imBins[k] = z[k].imag();
        }
      } else {
        for (std::int32_t k = std::max(kLo, 1); k < std::min(kHi, (N + 1) / 2); ++k) {
          reBins[k] = x[k];
          imBins[k] = x[N - k];
        }
        for (std::int32_t k = std::max(kLo, (N + 1) / 2); k < kHi; ++k) {
          reBins[k] = x[N - k];
          imBins[k] = -x[k];
        }
        for (const std::int32_t k : {0, h}) {  // the bins without an imaginary part
          if (k >= kLo && k < kHi) {
            reBins[k] = x[k];
            imBins[k] = 0.0;
          }
        }
      }
      // the margins repeat the bins modulo N (a power of two: the mask is the residue, of
      // negative bins as well)
      const auto margin = [&](std::int64_t k) {
        const Complex v = bin(static_cast<std::int32_t>(k & (N - 1)));
        reBins[k] = v.real();
        imBins[k] = v.imag();
      };
      for (std::int64_t k = lo; k < std::min<std::int64_t>(hi, 0); ++k) margin(k);
      for (std::int64_t k = std::max<std::int64_t>(lo, N); k < hi; ++k) margin(k);
    }
  }

  // The bins the runs of the batch's groups read: spanLo_ ... spanHi_ - 1.
  void Span(std::int32_t first, std::int32_t end) {
    const std::size_t E = extendedMax_;
    spanLo_ = 0;
    spanHi_ = 0;
    bool any = false;
    for (std::int32_t c = first; c < end; ++c) {
      const PairClass& k = classes_[c];
      for (std::int32_t g = k.firstGroup; g < k.firstGroup + k.groups; ++g) {
        const PairGroup& group = pairGroups_[g];
        if (group.binGroups == 0) continue;
        for (std::int32_t j = 0; j < group.members; ++j) {
          const std::int32_t* start = group.runStart + j * (E + 1);
          for (std::int32_t run = 0; run < group.runs[j]; ++run) {
            const std::int64_t length = start[run + 1] - start[run];
            const std::int64_t a = group.runBin[j * E + run], b = group.runPartner[j * E + run];
            spanLo_ = any ? std::min({spanLo_, a, b}) : std::min(a, b);
            spanHi_ = any ? std::max({spanHi_, a + length, b + length})
                          : std::max(a + length, b + length);
            any = true;
          }
        }
      }
    }
  }

  // Bin 0 of coefficient row m's real plane in the ring; the imaginary plane follows at
  // splitLength_.
  const double* SplitRow(std::int64_t m) const {
    return ring_.data() + (static_cast<std::size_t>(m) & (ringRows_ - 1)) * 2 * splitLength_ +
           kMargin;
  }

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

  // The real frequency kernel of u.
  void FrequencyKernel(std::int32_t u) {
    const FrequencyTaps f = FrequencyRange(b_, u);
    for (std::int64_t l = f.first; l <= f.last; ++l) {
      freqKernel_[static_cast<std::size_t>(l - f.first)] = FrequencyWeight(b_, u, l);
    }
    freq_ = f;
  }

  // Output bins go in groups that share a run and a residue of z modulo fUp: the group's bins
  // are fUp apart and every tap of the group reads consecutive entries of the extended row of
  // products (entry e holds bin (e + extendedFirst) mod N).
  void FrequencyTapsOf(PairGroup& g) {
    const std::int32_t fUp = b_.fUp, count = b_.countFine;
    g.binGroups = 0;
    g.fused = fUp == 1;
    if (freq_.last < freq_.first) return;
    g.extendedFirst = FloorDiv(zMin_ - freq_.last, fUp);
    g.extendedCount =
        static_cast<std::int32_t>(FloorDiv(zMax_ - freq_.first, fUp) - g.extendedFirst + 1);
    std::int32_t taps = 0;
    for (std::int32_t run = 0; run < count;) {
      std::int32_t end = run + 1;
      while (end < count && bins_[end] == bins_[end - 1] + 1) ++end;
      for (std::int32_t c = run; c < std::min(end, run + fUp); ++c) {
        const std::int64_t z = bins_[c];
        g.groupFirst[g.binGroups] = c;
        g.groupLength[g.binGroups] = (end - c + fUp - 1) / fUp;
        const std::int32_t groupStart = taps;
        for (std::int64_t l =
                 freq_.first + static_cast<std::int64_t>(Residue(z - freq_.first, fUp));
             l <= freq_.last; l += fUp) {
          g.freqWeight[taps] = freqKernel_[static_cast<std::size_t>(l - freq_.first)];
          g.freqOffset[taps] = (z - l) / fUp - g.extendedFirst;
          ++taps;
        }
        const double* w = g.freqWeight + groupStart;
        const auto length = static_cast<std::size_t>(taps - groupStart);
        g.groupSet[g.binGroups] =
            TapSet{w, g.freqOffset + groupStart, length, MirroredWeights(w, length),
                   ConsecutiveOffsets(g.freqOffset + groupStart, length)};
        ++g.binGroups;
      }
      run = end;
    }
  }

  // The group's members, row by row: their products summed, each shifted by its whole bins
  // against the first member's kernel, convolved along frequency and times each output bin's
  // phase, added into the rows a0 ... a1 - 1 of the class accumulator (the products of row m of
  // member j go to row m + (i - p)/2). A row is stored by the first group that reaches it and
  // added to by the others.
  void AddGroupRows(const PairGroup& g, const PairClass& k, std::int32_t a0, std::int32_t a1,
                    bool* touched) {
    if (g.binGroups == 0) return;  // no kernel point within reach
    const std::int32_t R = b_.R, count = b_.countFine, p = k.p;
    const std::size_t E = extendedMax_;
    const auto L = static_cast<std::ptrdiff_t>(splitLength_);
    double* ext = extended_.data();
    const ConstSplit extended{ext, ext + E};
    for (std::int32_t a = a0; a < a1; ++a) {
      bool first = true;
      for (std::int32_t j = 0; j < g.members; ++j) {
        const std::int32_t i = g.i[j], m = a - (i - p) / 2;
        if (m < 0 || m >= R - i) continue;
        // conj(C[m][k]) C[m+i][k+u] e^(i pi dM i (2k + u)/N)
        const double* x = SplitRow(m);
        const double* y = SplitRow(m + i);
        const std::int32_t* start = g.runStart + j * (E + 1);
        const std::int32_t* bin = g.runBin + j * E;
        const std::int32_t* partner = g.runPartner + j * E;
        const double* phase = g.phase + j * E;
        for (std::int32_t run = 0; run < g.runs[j]; ++run) {
          const std::int32_t e0 = start[run], length = start[run + 1] - e0;
          const ConstSplit xs{x + bin[run], x + L + bin[run]};
          const ConstSplit ys{y + partner[run], y + L + partner[run]};
          const ConstSplit hs{phase + e0, phase + kMembers * E + e0};
          if (k.realOnly) {
            (first ? k_.productsReal : k_.productsRealAdd)(xs, ys, hs, ext + e0,
                                                           static_cast<std::size_t>(length));
          } else {
            (first ? k_.products : k_.productsAdd)(xs, ys, hs, Split{ext + e0, ext + E + e0},
                                                   static_cast<std::size_t>(length));
          }
        }
        first = false;
      }
      if (first) continue;  // no pair has this row
      double* target = Row(k, a);
      const bool add = touched[a - a0];
      touched[a - a0] = true;
      if (g.fused) {
        // every group a run of consecutive output bins: the sums are turned by their bins'
        // phases and stored or added as they are made
        for (std::int32_t bg = 0; bg < g.binGroups; ++bg) {
          const std::int32_t c = g.groupFirst[bg];
          if (k.realOnly) {
            k_.combineReal(g.groupSet[bg], ext, g.binPhase + c, target + c,
                           static_cast<std::size_t>(g.groupLength[bg]), add);
            continue;
          }
          k_.combineTurned(g.groupSet[bg], extended,
                           ConstSplit{g.binPhase + c, g.binPhase + count + c},
                           Split{target + c, target + count + c},
                           static_cast<std::size_t>(g.groupLength[bg]), add);
        }
        continue;
      }
      if (!add) std::fill(target, target + 2 * static_cast<std::size_t>(count), 0.0);
      double* sum = binSum_.data();
      for (std::int32_t bg = 0; bg < g.binGroups; ++bg) {
        const std::int32_t c = g.groupFirst[bg];
        k_.combine(g.groupSet[bg], extended, Split{sum + c, sum + count + c},
                   static_cast<std::size_t>(g.groupLength[bg]), static_cast<std::size_t>(b_.fUp));
      }
      k_.multiplyAdd(ConstSplit{sum, sum + count}, ConstSplit{g.binPhase, g.binPhase + count},
                     Split{target, target + count}, static_cast<std::size_t>(count));
    }
  }

  // The runs and entry phases of member j. Entry e holds its product at bin k = e +
  // extendedFirst - s, s = (u - u_first)/2 the whole bins its kernel lies from the first
  // member's, with e^(i pi dM i (2k + u)/N); zero for a pair that crosses the Nyquist bin, which
  // leaves its product out. The (0, 0) term has no partner of the other sign: it is halved
  // against the doubling of every real part. The entries go in runs over which both bins k and
  // k + u step by one on the split rows, which repeat kMargin bins past either end: a run breaks
  // only where one of them would leave those.
  void MemberPhases(PairGroup& g, std::int32_t j) {
    const std::int32_t N = b_.N, i = g.i[j], u = g.u[j];
    const std::int64_t n2 = 2 * static_cast<std::int64_t>(N);
    const std::int64_t first = g.extendedFirst - (u - g.u[0]) / 2;
    const double weight = i == 0 && u == 0 ? 0.5 : 1.0;
    const std::size_t E = extendedMax_;
    std::int32_t* start = g.runStart + j * (E + 1);
    std::int32_t* bin = g.runBin + j * E;
    std::int32_t* partner = g.runPartner + j * E;
    double* phase = g.phase + j * E;
    const std::uint64_t di = MulMod(static_cast<std::uint64_t>(b_.dM),
                                    static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(n2));
    std::int32_t runs = 0;
    // the places of the run's current entry on the split rows, bins -kMargin ... N + kMargin - 1
    std::int64_t at = 0, partnerAt = 0;
    const std::int64_t end = N + kMargin;
    for (std::int32_t e = 0; e < g.extendedCount; ++e) {
      const auto k = static_cast<std::int32_t>(Residue(first + e, N));
      if (e == 0 || at + 1 >= end || partnerAt + 1 >= end) {
        at = static_cast<std::int64_t>(Residue(first + e + kMargin, N)) - kMargin;
        partnerAt = at + u;
        if (partnerAt < -kMargin || partnerAt >= end) {
          partnerAt = static_cast<std::int64_t>(Residue(partnerAt + kMargin, N)) - kMargin;
        }
        start[runs] = e;
        bin[runs] = static_cast<std::int32_t>(at);
        partner[runs] = static_cast<std::int32_t>(partnerAt);
        ++runs;
      } else {
        ++at;
        ++partnerAt;
      }
      const Complex value =
          PassesNyquist(k, u, N / 2)
              ? weight * binTurns_[MulMod(di, Residue(2 * static_cast<std::int64_t>(k) + u, n2),
                                          static_cast<std::uint64_t>(n2))]
              : Complex(0.0, 0.0);
      phase[e] = value.real();
      phase[kMembers * E + e] = value.imag();
    }
    // The last run goes on, with zero phases, to a whole number of four-value vectors where the
    // split rows reach: the products past the row are made but never read, and no run ends in
    // single values.
    std::int32_t last = g.extendedCount;
    const std::int32_t whole = (g.extendedCount + 3) & ~3;
    if (at + (whole - g.extendedCount) < end && partnerAt + (whole - g.extendedCount) < end) {
      for (; last < whole; ++last) {
        phase[last] = 0.0;
        phase[kMembers * E + last] = 0.0;
      }
    }
    start[runs] = last;
    g.runs[j] = runs;
  }

  // The time taps of parity p for each refined phase q.
  void TimeTapsOf(std::int32_t p) {
    const std::int32_t tUp = b_.tUp, count = b_.countFine;
    const TimeTaps taps = TimeRange(b_, p);
    const double* kernel = timeKernel_[p].data();
    // kernel index n = q + tUp j reaches row r from row r - j (a padding row past the ends)
    minJ_[p] = 0;
    for (std::int32_t q = 0; q < tUp; ++q) {
      std::int32_t n = 0;
      const std::size_t at = (static_cast<std::size_t>(p) * tUp + q) * phaseTaps_;
      const std::int64_t jFirst = CeilDiv(taps.first - q, tUp);
      minJ_[p] = std::min(minJ_[p], jFirst);
      for (std::int64_t j = jFirst; q + tUp * j <= taps.last; ++j) {
        timeWeight_[at + n] = kernel[static_cast<std::size_t>(q + tUp * j - taps.first)];
        timeOffset_[at + n] = -j * 2 * static_cast<std::ptrdiff_t>(count);
        ++n;
      }
      const double* w = timeWeight_.data() + at;
      timeSet_[static_cast<std::size_t>(p) * tUp + q] =
          TapSet{w, timeOffset_.data() + at, static_cast<std::size_t>(n),
                 MirroredWeights(w, static_cast<std::size_t>(n)),
                 ConsecutiveOffsets(timeOffset_.data() + at, static_cast<std::size_t>(n))};
    }
    modulus_ = 2 * static_cast<std::uint64_t>(b_.N) * static_cast<std::uint64_t>(tUp);
  }

  // The output rows r0 ... r1 - 1 of a class: the accumulator convolved along time with the
  // real kernel, times e^(2 pi i u t/N) at the output time t = t' dM/tUp, real part into the
  // image.
  void ConvolveRows(const PairClass& k, std::int32_t r0, std::int32_t r1, double* image) {
    const std::int32_t tUp = b_.tUp, count = b_.countFine;
    const double scale = weight_ * 4.0 * b_.dM * static_cast<double>(b_.dM) /
                         (static_cast<double>(b_.N) * b_.N * b_.N * b_.fUp);
    const TapSet* taps = timeSet_.data() + static_cast<std::size_t>(k.p) * tUp;
    const auto n = static_cast<std::size_t>(count);
    // the time phase of output row r and refined phase q: timeTurns_[a], a = perStep (r tUp + q)
    const std::uint64_t perStep = k.perStep;
    std::uint64_t a = MulMod(perStep, static_cast<std::uint64_t>(r0) * tUp, modulus_);
    for (std::int32_t r = r0; r < r1; ++r) {
      const double* row = Row(k, r);
      for (std::int32_t q = 0; q < tUp; ++q) {
        const Complex turn = timeTurns_[a];
        k_.realPart(taps[q], ConstSplit{row, row + n}, scale * turn.real(), scale * turn.imag(),
                    image + (static_cast<std::size_t>(r) * tUp + q) * n, n);
        a += perStep;
        if (a >= modulus_) a -= modulus_;
      }
    }
  }

  GaborRows C_;
  GaborBand b_;
  double weight_;
  const DirectKernels& k_;
  FrequencyTaps freq_;
  std::int64_t pad_ = 0, zMin_ = 0, zMax_ = 0;
  static constexpr std::int32_t kBlock = 64;  // rows of the class accumulators per block
  static constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
  std::size_t extendedMax_ = 0, binTaps_ = 0, phaseTaps_ = 0, windowRows_ = 0, ringRows_ = 0;
  std::int64_t spanLo_ = 0, spanHi_ = 0;       // bins of the split rows the runs read
  std::int64_t split_ = 0;                     // coefficient rows split so far
  std::size_t splitLength_ = 0;                // values of one plane of a split row
  static constexpr std::int64_t kMargin = 16;  // bins a split row repeats past either end
  std::int64_t minJ_[2] = {};
  std::uint64_t modulus_ = 1;
  Buffer<PairClass> classes_;
  Buffer<PairGroup> pairGroups_;
  Buffer<bool> touched_;
  Buffer<double> planePool_, windowPool_, ring_;
  Buffer<std::int32_t> intPool_;
  Buffer<TapSet> tapPool_;
  Buffer<double> weightPool_;
  Buffer<std::ptrdiff_t> offsetPool_;
  Buffer<double> extended_, binSum_;
  Buffer<std::int64_t> bins_;
  Buffer<TapSet> timeSet_;
  Buffer<double> timeWeight_;
  Buffer<std::ptrdiff_t> timeOffset_;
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

Status DirectGaborBand(GaborRows C, const GaborBand& band, double weight, double* image) {
  const DirectKernels* wide = HasFourLanes(ActiveVectorLevel()) ? WideDirectKernels() : nullptr;
  DirectEngine engine(C, band, weight, wide != nullptr ? *wide : PortableDirectKernels());
  if (!engine.Allocate()) return kNoMemory;
  engine.Prepare();
  // The time phase e^(2 pi i u t' dM/(N tUp)) repeats in u with this period.
  const std::int64_t turn = static_cast<std::int64_t>(band.N) * band.tUp;
  const std::int64_t period = turn / std::gcd(turn, static_cast<std::int64_t>(band.dM));
  // The frequency phase e^(-2 pi i dM i z/(N fUp)) repeats in i with this one.
  const std::int64_t fine = static_cast<std::int64_t>(band.N) * band.fUp;
  const std::int64_t binPeriod = fine / std::gcd(fine, static_cast<std::int64_t>(band.dM));
  return engine.Run(period, binPeriod, image) ? kOk : kNoMemory;
}

}  // namespace zel::tf
