// The Rader stage for primes p >= 53: with a primitive root gamma, the DFT outputs X[gamma^k]
// are x[0] plus a cyclic convolution of length N = p-1 of the inputs x[gamma^-t] with the roots
// e^(-2 pi i gamma^t/p), done with two forward transforms of a cached plan of length L:
//
//   U = FFT(u),  V = conj(U * S),  v = FFT(V),  X[gamma^k] = x[0] + conj(v[k])
//
// where S is the spectrum of the roots with the 1/L of the inverse folded in, computed in
// extended precision (extended_dft.cpp) so that it carries one rounding only. Normally L = N.
// When N itself has a prime factor >= 53, its plan would run Rader's algorithm again, and every
// such level roughly doubles the rounding error (5.8e-15 at p = 2039, four levels deep); then
// the convolution is zero-padded to the smallest L >= 2N-1 whose factors all have kernels, the
// roots wrapped around so that the cyclic convolution of length L equals the one of length N:
//
//   u:  u[0] .. u[N-1]  0 ....................... 0
//   b:  b[0] .. b[N-1]  0 ... 0  b[1] ....... b[N-1]      (b[N-j] at L-j, j = 1..N-1)
#include "fft/plan.h"

namespace zel::fft {
namespace {

std::int64_t PowerMod(std::int64_t base, std::int64_t exponent, std::int64_t modulus) {
  std::int64_t result = 1;
  base %= modulus;
  while (exponent > 0) {  // products stay below 2^62 for moduli below 2^31
    if (exponent & 1) result = result * base % modulus;
    base = base * base % modulus;
    exponent >>= 1;
  }
  return result;
}

// The smallest a whose powers first return to 1 at exponent p-1 (a primitive root); 1 if
// there is none (p not prime). The order of a divides p-1 and is p-1 exactly when
// a^((p-1)/q) != 1 for every prime q dividing p-1, which decides each candidate in
// O(log p) steps per prime q rather than by walking up to p-1 powers.
std::int64_t PrimitiveRoot(std::int64_t p) {
  std::int64_t primes[32];
  int primeCount = 0;
  std::int64_t rest = p - 1;
  for (std::int64_t d = 2; d * d <= rest; ++d) {
    if (rest % d != 0) continue;
    primes[primeCount++] = d;
    while (rest % d == 0) rest /= d;
  }
  if (rest > 1) primes[primeCount++] = rest;
  for (std::int64_t a = 2; a < p; ++a) {
    if (PowerMod(a, p - 1, p) != 1) return 1;  // Fermat: p is not prime
    bool primitive = true;
    for (int i = 0; i < primeCount && primitive; ++i) {
      primitive = PowerMod(a, (p - 1) / primes[i], p) != 1;
    }
    if (primitive) return a;
  }
  return 1;
}

// True when no factor of n is of a kind beyond maxKind.
bool FactorKindsAtMost(std::int32_t n, std::int32_t maxKind) {
  std::int32_t factors[kMaxFactors], kinds[kMaxFactors];
  const int count = FactoriseLength(n, factors, kinds);
  for (int i = 0; i < count; ++i) {
    if (kinds[i] > maxKind) return false;
  }
  return true;
}

// True when n has no prime factor above 7. A padded convolution takes such a length: the
// radices 2 to 7 and their products have four-lane kernels and few roundings per point, and
// 7 lets it stay close to 2p-3 (20160 = 2^6 3^2 5 7 for p = 10007, where 5 alone needs 20250 and
// five passes instead of four).
bool SevenSmooth(std::int64_t n) {
  for (const std::int64_t f : {2, 3, 5, 7}) {
    while (n % f == 0) n /= f;
  }
  return n == 1;
}

}  // namespace

std::int32_t RaderConvolutionLength(std::int32_t p) noexcept {
  const std::int32_t n = p - 1;
  if (FactorKindsAtMost(n, kGenericFactor)) return n;
  for (std::int64_t length = 2 * std::int64_t(n) - 1; length <= INT32_MAX; ++length) {
    if (SevenSmooth(length)) return std::int32_t(length);
  }
  return n;  // beyond 32-bit lengths: chained Rader convolutions after all
}

Status BuildRaderStage(FFTStage* stage, std::int32_t p) noexcept {
  const std::int32_t n = p - 1;
  const std::int32_t length = RaderConvolutionLength(p);
  stage->raderPlan = AcquireFFTPlanLocked(length);
  if (!stage->raderPlan) return kNoMemory;
  const std::int64_t gamma = PrimitiveRoot(p);

  stage->raderGather = Buffer<std::int32_t>::Allocate(std::size_t(p));
  if (!stage->raderGather) return kNoMemory;
  auto scatterTable = Buffer<std::int32_t>::Allocate(std::size_t(p));
  if (!scatterTable) return kNoMemory;
  std::int32_t* scatter = scatterTable.data();
  std::int32_t* gather = stage->raderGather.data();
  scatter[0] = 0;
  std::int64_t power = 1;  // gamma^(j-1) mod p
  for (std::int32_t j = 1; j < p; ++j) {
    scatter[j] = std::int32_t(power);
    power = power * gamma % p;
  }
  gather[0] = 0;
  gather[1] = 1;
  for (std::int32_t j = 2; j < p; ++j) gather[j] = scatter[p - j + 1];  // gamma^(p-j)
  stage->raderScatterInverse = Buffer<std::int32_t>::Allocate(std::size_t(p));
  if (!stage->raderScatterInverse) return kNoMemory;
  stage->raderScatterInverse[0] = 0;  // bin 0 is the total, not a convolution output
  for (std::int32_t j = 1; j < p; ++j) stage->raderScatterInverse[scatter[j]] = j - 1;

  stage->raderSpectrumRe = Buffer<double>::Allocate(std::size_t(length));
  if (!stage->raderSpectrumRe) return kNoMemory;
  stage->raderSpectrumIm = Buffer<double>::Allocate(std::size_t(length));
  if (!stage->raderSpectrumIm) return kNoMemory;
  // b in extended precision, for the extended-precision spectrum where that applies.
  auto work = Buffer<ExtendedReal>::Zeroed(2 * std::uint64_t(n) + 2 * std::uint64_t(length));
  if (!work) return kNoMemory;
  ExtendedReal* rootCos = work.data();  // e^(-2 pi i (t+1)/p), t = 0..p-2
  ExtendedReal* rootSin = rootCos + n;
  ExtendedReal* bRe = rootSin + n;  // the wrapped roots, zero between the two copies
  ExtendedReal* bIm = bRe + length;
  FillUnitCircle(1, p, n, rootCos, rootSin, 1);
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t t = scatter[j + 1] - 1;  // gamma^j - 1
    bRe[j] = rootCos[t] / length;
    bIm[j] = rootSin[t] / length;
  }
  if (length > n) {
    for (std::int32_t j = 1; j < n; ++j) {
      bRe[length - j] = bRe[n - j];
      bIm[length - j] = bIm[n - j];
    }
  }
  if (ExtendedDFTApplies(length)) {
    return ExtendedDFT(bRe, bIm, length, stage->raderSpectrumRe.data(),
                       stage->raderSpectrumIm.data());
  }
  // Very long convolutions: the spectrum by the plan itself, in double.
  auto rounded = Buffer<double>::Allocate(2 * std::uint64_t(length));
  if (!rounded) return kNoMemory;
  for (std::int32_t j = 0; j < length; ++j) {
    rounded[j] = static_cast<double>(bRe[j]);
    rounded[length + j] = static_cast<double>(bIm[j]);
  }
  return ComplexFFT(stage->raderPlan, rounded.data(), rounded.data() + length,
                    stage->raderSpectrumRe.data(), stage->raderSpectrumIm.data(), 1, 1, length);
}

Status RaderComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                       const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                       std::ptrdiff_t os, double* scratch) noexcept {
  const std::int32_t n = p - 1;
  const std::int32_t length = stage.raderPlan->length;
  const std::int32_t* gather = stage.raderGather.data();
  const std::int32_t* binSource = stage.raderScatterInverse.data();
  const double* spectrumRe = stage.raderSpectrumRe.data();
  const double* spectrumIm = stage.raderSpectrumIm.data();
  double* uRe = scratch;
  double* uIm = uRe + length;
  double* bigURe = uIm + length;
  double* bigUIm = bigURe + length;
  for (std::int32_t t = 0; t < n; ++t) {
    const std::ptrdiff_t at = gather[t + 1] * is;
    uRe[t] = inRe[at];
    uIm[t] = inIm[at];
  }
  for (std::int32_t t = n; t < length; ++t) uRe[t] = uIm[t] = 0;
  Status status = ComplexFFT(stage.raderPlan, uRe, uIm, bigURe, bigUIm, 1, 1, length);
  if (status != kOk) return status;
  // U[0] is the sum of the gathered inputs, added pairwise by the transform: no serial sum.
  const double totalRe = inRe[0] + bigURe[0];
  const double totalIm = inIm[0] + bigUIm[0];
  for (std::int32_t k = 0; k < length; ++k) {  // V = conj(U * S)
    const double re = bigURe[k] * spectrumRe[k] - bigUIm[k] * spectrumIm[k];
    const double im = bigURe[k] * spectrumIm[k] + bigUIm[k] * spectrumRe[k];
    bigURe[k] = re;
    bigUIm[k] = -im;
  }
  status = ComplexFFT(stage.raderPlan, bigURe, bigUIm, uRe, uIm, 1, 1, length);
  if (status != kOk) return status;
  const double x0Re = inRe[0];
  const double x0Im = inIm[0];
  outRe[0] = totalRe;
  outIm[0] = totalIm;
  for (std::int32_t bin = 1; bin < p; ++bin) {
    const std::int32_t k = binSource[bin];
    outRe[bin * os] = x0Re + uRe[k];
    outIm[bin * os] = x0Im - uIm[k];
  }
  return kOk;
}

// Real input: u is real, so U comes from the real transform (halfcomplex, expanded below); of
// the outputs only the bins gamma^k <= p/2 are stored, Re at gamma^k and Im at p - gamma^k.
Status RaderRealDFT(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os, double* scratch) noexcept {
  const std::int32_t n = p - 1;
  const std::int32_t length = stage.raderPlan->length;
  const std::int32_t* gather = stage.raderGather.data();
  const std::int32_t* binSource = stage.raderScatterInverse.data();
  const double* spectrumRe = stage.raderSpectrumRe.data();
  const double* spectrumIm = stage.raderSpectrumIm.data();
  double* u = scratch;
  double* halfcomplex = u + length;
  double* vRe = halfcomplex + length;
  double* vIm = vRe + length;
  for (std::int32_t t = 0; t < n; ++t) u[t] = in[gather[t + 1] * is];
  for (std::int32_t t = n; t < length; ++t) u[t] = 0;
  Status status = RealFFT(stage.raderPlan, u, halfcomplex, 1, 1, length);
  if (status != kOk) return status;
  const double total = in[0] + halfcomplex[0];  // U[0], the sum of u
  // V[k] = conj(U[k] S[k]) with U[k] read from the halfcomplex block (U[L-k] = conj U[k]).
  for (std::int32_t k = 0; k < length; ++k) {
    double uRe, uIm;
    if (k == 0 || 2 * k == length) {
      uRe = halfcomplex[k];
      uIm = 0;
    } else if (2 * k < length) {
      uRe = halfcomplex[k];
      uIm = halfcomplex[length - k];
    } else {
      uRe = halfcomplex[length - k];
      uIm = -halfcomplex[k];
    }
    vRe[k] = uRe * spectrumRe[k] - uIm * spectrumIm[k];
    vIm[k] = -(uRe * spectrumIm[k] + uIm * spectrumRe[k]);
  }
  double* wRe = scratch;  // u and the halfcomplex block are spent
  double* wIm = scratch + length;
  status = ComplexFFT(stage.raderPlan, vRe, vIm, wRe, wIm, 1, 1, length);
  if (status != kOk) return status;
  const double x0 = in[0];
  out[0] = total;
  for (std::int32_t bin = 1; 2 * bin < p; ++bin) {
    const std::int32_t k = binSource[bin];
    out[bin * os] = x0 + wRe[k];
    out[(p - bin) * os] = -wIm[k];
  }
  return kOk;
}

}  // namespace zel::fft
