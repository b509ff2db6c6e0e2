// Building a plan: factorise the length (large radices with kernels first, then odd primes),
// order the factors so the smallest is the outermost stage, and fill every table the executors
// read, so that a transform only looks things up.
#include <cmath>
#include <utility>

#include "fft/plan.h"

namespace zel::fft {
namespace {

// The table recurrence runs in extended precision and restarts from directly computed values
// every kAnchorInterval steps, so that a long table (2^15 columns at n = 2^20, or a Rader table
// of 10^4 roots) does not drift.
constexpr std::int64_t kAnchorInterval = 64;

std::int32_t KindOfPrime(std::int64_t prime) {
  return prime <= kGenericMaxPrime ? kGenericFactor : kRaderFactor;
}

// The twiddles of stage l: e^(-2 pi i r j/g) at (j-1)*(p-1) + (r-1).
[[nodiscard]] Status BuildTwiddles(FFTStage* stage, std::int64_t p, std::int64_t g) {
  const std::int64_t m = g / p;
  const std::size_t count = std::size_t(p - 1) * std::size_t(m - 1);
  stage->twiddleCos = Buffer<double>::Allocate(count);
  if (!stage->twiddleCos) return kNoMemory;
  stage->twiddleSin = Buffer<double>::Allocate(count);
  if (!stage->twiddleSin) return kNoMemory;
  for (std::int64_t r = 1; r < p; ++r) {
    FillUnitCircle(r, g, m - 1, stage->twiddleCos.data() + (r - 1),
                   stage->twiddleSin.data() + (r - 1), p - 1);
  }
  return kOk;
}

// The twiddles of stage l moved into the four-lane layout its kernels read.
[[nodiscard]] Status LayOutForFourLanes(FFTStage* stage, std::int64_t p, std::int64_t g) {
  const std::int64_t m = g / p;
  const std::size_t count = FourLaneTwiddleCount(p, m);
  Buffer<double> cosines = Buffer<double>::Allocate(count);
  if (!cosines) return kNoMemory;
  Buffer<double> sines = Buffer<double>::Allocate(count);
  if (!sines) return kNoMemory;
  LayOutFourLaneTwiddles(stage->twiddleCos.data(), cosines.data(), p, m, 1.0);
  LayOutFourLaneTwiddles(stage->twiddleSin.data(), sines.data(), p, m, 0.0);
  stage->twiddleCos = std::move(cosines);
  stage->twiddleSin = std::move(sines);
  return kOk;
}

// Takes the radices of kRadixPreference that `allowed` admits out of a, largest preferred first,
// appending at most `limit` of them to radices; returns how many it appended.
template <class Allowed>
int TakeRadices(std::int64_t* a, Allowed&& allowed, int limit, std::int32_t* radices) {
  int count = 0;
  for (std::int32_t radix : kRadixPreference) {
    if (*a == 1) break;
    if (!allowed(radix)) continue;
    while (*a % radix == 0 && count < limit) {
      radices[count++] = radix;
      *a /= radix;
    }
  }
  return count;
}

// Exchange sort, ascending; kinds travel with their factors.
void SortFactors(std::int32_t* factors, std::int32_t* kinds, int count) {
  for (int i = 0; i < count; ++i) {
    for (int j = i + 1; j < count; ++j) {
      if (factors[j] < factors[i]) {
        std::swap(factors[i], factors[j]);
        std::swap(kinds[i], kinds[j]);
      }
    }
  }
}

// On four lanes, the radices 14 and 18 have two-lane kernels only: a length with them is
// factorised again over the radices that have four-lane ones, when that takes no more passes
// (1008, the Rader convolution of 1009: 18 * 14 * 4 becomes 16 * 9 * 7).
void PreferFourLaneRadices(FFTPlan* plan, const KernelTables& tables) {
  if (!tables.fourLaneTwiddles[4]) return;  // a level without four-lane kernels
  std::int64_t smooth = 1;
  int kernelCount = 0;
  bool twoLaneOnly = false;
  for (int i = 0; i < plan->factorCount; ++i) {
    if (plan->kinds[i] != kKernelFactor) continue;
    smooth *= plan->factors[i];
    ++kernelCount;
    twoLaneOnly = twoLaneOnly || !tables.fourLaneTwiddles[plan->factors[i]];
  }
  if (!twoLaneOnly) return;
  std::int32_t radices[kMaxFactors];
  const int count = TakeRadices(
      &smooth, [&](std::int32_t radix) { return tables.fourLaneTwiddles[radix]; }, kernelCount,
      radices);
  if (smooth != 1) return;  // a prime with two-lane kernels only (17, 19, ...), or more passes
  int kept = 0;
  for (int i = 0; i < plan->factorCount; ++i) {
    if (plan->kinds[i] == kKernelFactor) continue;
    plan->factors[kept] = plan->factors[i];
    plan->kinds[kept] = plan->kinds[i];
    ++kept;
  }
  for (int i = 0; i < count; ++i) {
    plan->factors[kept + i] = radices[i];
    plan->kinds[kept + i] = kKernelFactor;
  }
  plan->factorCount = kept + count;
  SortFactors(plan->factors, plan->kinds, plan->factorCount);
}

// On four lanes, a 10 and a 32 become 4, 5 and 16: with AVX2's sixteen vector registers the
// four-lane bodies of 10 and 32 spill, and one more pass over the smaller radices costs less
// (3200 and 20160, the Rader convolution of 10007, gain an eighth). The AVX-512VL copy keeps
// the rule; it was not measured apart there.
void SplitTenAndThirtyTwo(FFTPlan* plan, const KernelTables& tables) {
  if (!tables.fourLaneTwiddles[4] || !tables.fourLaneTwiddles[5] || !tables.fourLaneTwiddles[16]) {
    return;
  }
  int ten = -1, thirtyTwo = -1;
  for (int i = 0; i < plan->factorCount; ++i) {
    if (plan->kinds[i] != kKernelFactor) continue;
    if (plan->factors[i] == 10 && ten < 0) ten = i;
    if (plan->factors[i] == 32 && thirtyTwo < 0) thirtyTwo = i;
  }
  if (ten < 0 || thirtyTwo < 0 || plan->factorCount + 1 > kMaxFactors) return;
  plan->factors[ten] = 5;
  plan->factors[thirtyTwo] = 16;
  plan->factors[plan->factorCount] = 4;
  plan->kinds[plan->factorCount] = kKernelFactor;
  ++plan->factorCount;
  SortFactors(plan->factors, plan->kinds, plan->factorCount);
}

// On four lanes, a top factor of 8 or 16 over at least 256 points per subproblem becomes 4 on
// top of 2 or 4: batches of four subproblems fill the lanes of the leaves exactly, where eight or
// sixteen leave the cache at these sizes (8192 and 16384 gain a tenth).
void SplitTopFactor(FFTPlan* plan, const KernelTables& tables) {
  const int count = plan->factorCount;
  const std::int32_t top = plan->factors[0];
  if (count < 3 || count + 1 > kMaxFactors || (top != 8 && top != 16) || plan->length / top < 256 ||
      !tables.fourLaneTwiddles[4] || !tables.fourLaneTwiddles[top / 4]) {
    return;
  }
  for (int i = count; i > 1; --i) {
    plan->factors[i] = plan->factors[i - 1];
    plan->kinds[i] = plan->kinds[i - 1];
  }
  plan->factors[0] = 4;
  plan->factors[1] = top / 4;
  plan->kinds[1] = kKernelFactor;
  plan->factorCount = count + 1;
}

// On four lanes, 2^15 and 2^16 run as 8 and 4 or 8 over a 32 * 32 pair, not as 32 over it (with
// a 2 between): the 1024-point subproblems stay in the cache, and the small top factors make
// cheap passes over the whole array (a fifth to a quarter faster).
void SplitPowerOfTwoTop(FFTPlan* plan, const KernelTables& tables) {
  const std::int32_t n = plan->length;
  if ((n != (1 << 15) && n != (1 << 16)) || !tables.fourLaneTwiddles[4] ||
      !tables.fourLaneTwiddles[8] || !tables.fourLaneTwiddles[32]) {
    return;
  }
  const std::int32_t factors[] = {8, n / (8 * 32 * 32), 32, 32};
  for (int i = 0; i < 4; ++i) {
    plan->factors[i] = factors[i];
    plan->kinds[i] = kKernelFactor;
  }
  plan->factorCount = 4;
}

// The ascending factorisation rearranged for the executors and the kernels of `tables`.
void ArrangeFactors(FFTPlan* plan, const KernelTables& tables) {
  PreferFourLaneRadices(plan, tables);
  SplitTenAndThirtyTwo(plan, tables);
  // The leaf runs factors[count-2] transforms of the last factor at once, four at a time on four
  // lanes: 2 * 32 (n = 64) would leave it two, 4 * 16 gives it four.
  if (plan->factorCount == 2 && plan->factors[0] == 2 && plan->factors[1] == 32 &&
      tables.fourLaneTwiddles[4] && tables.fourLaneTwiddles[16]) {
    plan->factors[0] = 4;
    plan->factors[1] = 16;
  }
  // The executors run the top level's subproblems in batches, four lanes wide, when its factor
  // is 4 or more (see BatchWidth): a smaller top factor changes places with the next one that
  // is not the leaf.
  if (plan->factorCount >= 3 && plan->factors[0] < 4) {
    std::swap(plan->factors[0], plan->factors[1]);
    std::swap(plan->kinds[0], plan->kinds[1]);
  }
  SplitTopFactor(plan, tables);
  SplitPowerOfTwoTop(plan, tables);
}

// Powers of two whose real transform runs as the complex transform of half the length (see
// FFTPlan::halfPlan), where that measured faster than the halfcomplex stages: from 2^14 to 2^19
// on four lanes (below, the real kernels' passes are the faster; at 2^20 the complex transform's
// split arrays leave the cache where the real stages' do not), and from 256 up on two lanes
// (a fifth to two fifths faster there).
constexpr std::int32_t kHalfLengthFourLaneMin = 1 << 14;
constexpr std::int32_t kHalfLengthFourLaneMax = 1 << 19;
constexpr std::int32_t kHalfLengthTwoLaneMin = 256;

bool RunsRealOnHalfLength(std::int32_t n, const KernelTables& tables) {
  if ((n & (n - 1)) != 0) return false;
  if (tables.fourLaneTwiddles[4]) {
    return n >= kHalfLengthFourLaneMin && n <= kHalfLengthFourLaneMax;
  }
  return n >= kHalfLengthTwoLaneMin;
}

// The cached plan of n/2 (at the level being built, like the Rader sub-plans), the twiddles that
// separate the two half-length spectra and the separation of the plan's level.
[[nodiscard]] Status BuildHalfLengthRealTransform(FFTPlan* plan) {
  const std::int32_t n = plan->length;
  plan->halfPlan = AcquireFFTPlanLocked(n / 2);
  if (!plan->halfPlan) return kNoMemory;
  const std::int32_t count = n / 4 - 1;
  plan->halfTwiddleCos = Buffer<double>::Allocate(count);
  if (!plan->halfTwiddleCos) return kNoMemory;
  plan->halfTwiddleSin = Buffer<double>::Allocate(count);
  if (!plan->halfTwiddleSin) return kNoMemory;
  FillUnitCircle(1, n, count, plan->halfTwiddleCos.data(), plan->halfTwiddleSin.data(), 1);
  const SeparateHalfSpectra wide = WideSeparateHalfSpectra();
  plan->separateHalfSpectra =
      HasFourLanes(plan->level) && wide ? wide : PortableSeparateHalfSpectra();
  return kOk;
}

}  // namespace

int FactoriseLength(std::int32_t n, std::int32_t* factors, std::int32_t* kinds) noexcept {
  std::int64_t a = n;
  int count = TakeRadices(
      &a, [](std::int32_t) { return true; }, kMaxFactors, factors);
  for (int i = 0; i < count; ++i) kinds[i] = kKernelFactor;
  auto append = [&](std::int64_t factor, std::int32_t kind) {
    factors[count] = std::int32_t(factor);
    kinds[count] = kind;
    ++count;
    a /= factor;
  };
  // Only primes from 23 upward can be left: trial division by odd numbers finds them in order.
  if (a > 8) {
    for (std::int64_t d = 3; d * d <= a; d += 2) {
      while (a % d == 0) append(d, KindOfPrime(d));
    }
  }
  if (a > 1) append(a, KindOfPrime(a));
  SortFactors(factors, kinds, count);
  return count;
}

namespace {

// Rotation by theta = 2 pi r/g: with alpha = 2 sin^2(theta/2) and beta = sin(theta),
//   c_j = c_(j-1) - (alpha c_(j-1) + beta s_(j-1))
//   s_j = s_(j-1) - (alpha s_(j-1) - beta c_(j-1))
// which loses less than the plain rotation because alpha is small for small angles.
template <class Real>
void FillUnitCircleAs(std::int64_t r, std::int64_t g, std::int64_t count, Real* cosOut,
                      Real* sinOut, std::ptrdiff_t stride) {
  // sin(theta/2) is the sine of 2 pi r/(2g).
  ExtendedReal unused, halfSine, beta;
  RootOfUnity(r % g, 2 * g, &unused, &halfSine);
  RootOfUnity(r % g, g, &unused, &beta);
  const ExtendedReal alpha = 2 * halfSine * halfSine;
  ExtendedReal c = 1;
  ExtendedReal s = 0;
  for (std::int64_t j = 1; j <= count; ++j) {
    if ((j - 1) % kAnchorInterval == 0) {
      // r*j < 2^62: exact, and reduced mod g before it becomes an angle.
      RootOfUnity((r * j) % g, g, &c, &s);
    } else {
      const ExtendedReal nextC = c - (alpha * c + beta * s);
      const ExtendedReal nextS = s - (alpha * s - beta * c);
      c = nextC;
      s = nextS;
    }
    cosOut[(j - 1) * stride] = static_cast<Real>(c);
    sinOut[(j - 1) * stride] = static_cast<Real>(-s);
  }
}

}  // namespace

void FillUnitCircle(std::int64_t r, std::int64_t g, std::int64_t count, double* cosOut,
                    double* sinOut, std::ptrdiff_t stride) noexcept {
  FillUnitCircleAs(r, g, count, cosOut, sinOut, stride);
}

void FillUnitCircle(std::int64_t r, std::int64_t g, std::int64_t count, ExtendedReal* cosOut,
                    ExtendedReal* sinOut, std::ptrdiff_t stride) noexcept {
  FillUnitCircleAs(r, g, count, cosOut, sinOut, stride);
}

FFTPlan* BuildFFTPlan(std::int32_t n, VectorLevel level) noexcept {
  if (n <= 0) return nullptr;
  FFTPlan* plan = New<FFTPlan>();
  if (!plan) return nullptr;
  plan->length = n;
  plan->level = level;
  plan->factorCount = FactoriseLength(n, plan->factors, plan->kinds);
  const KernelTables& tables = KernelTablesFor(level);
  ArrangeFactors(plan, tables);
  const int count = plan->factorCount;
  for (int i = 0; i < count; ++i) {
    if (plan->kinds[i] != kKernelFactor) continue;
    const std::int32_t radix = plan->factors[i];
    plan->realKernel[i] = tables.real[radix];
    plan->realTwiddleKernel[i] = tables.realTwiddle[radix];
    plan->complexKernel[i] = tables.complex[radix];
    plan->complexTwiddleKernel[i] = tables.complexTwiddle[radix];
  }
  for (int i = 0; i < count; ++i) {
    plan->stages[i] = New<FFTStage>();
    if (!plan->stages[i]) {
      FreeFFTPlan(plan);
      return nullptr;
    }
  }
  std::int64_t g = n;  // the length stage i combines
  for (int i = 0; i + 1 < count; ++i) {
    const bool fourLane =
        plan->kinds[i] == kKernelFactor && tables.fourLaneTwiddles[plan->factors[i]];
    if (BuildTwiddles(plan->stages[i], plan->factors[i], g) != kOk ||
        (fourLane && LayOutForFourLanes(plan->stages[i], plan->factors[i], g) != kOk)) {
      FreeFFTPlan(plan);
      return nullptr;
    }
    g /= plan->factors[i];
  }
  for (int i = 0; i < count; ++i) {
    Status status = kOk;
    if (plan->kinds[i] == kGenericFactor) {
      status = BuildGenericStage(plan->stages[i], plan->factors[i], level);
    } else if (plan->kinds[i] == kRaderFactor) {
      status = BuildRaderStage(plan->stages[i], plan->factors[i]);
    }
    if (status != kOk) {
      FreeFFTPlan(plan);
      return nullptr;
    }
  }
  if (RunsRealOnHalfLength(n, tables) && BuildHalfLengthRealTransform(plan) != kOk) {
    FreeFFTPlan(plan);
    return nullptr;
  }
  return plan;
}

void FreeFFTPlan(FFTPlan* plan) noexcept {
  if (!plan) return;
  if (plan->halfPlan) ReleaseFFTPlanLocked(plan->halfPlan);
  for (int i = 0; i < plan->factorCount; ++i) {
    FFTStage* stage = plan->stages[i];
    if (!stage) continue;
    if (stage->raderPlan) ReleaseFFTPlanLocked(stage->raderPlan);
    Delete(stage);
  }
  Delete(plan);
}

}  // namespace zel::fft
