// The Rader stage for primes p >= 53: with a primitive root gamma, the DFT outputs X[gamma^k]
// are x[0] plus a cyclic convolution of length p-1 of the inputs x[gamma^-t] with the roots
// e^(-2 pi i gamma^t/p), done with two forward transforms of the cached (p-1)-plan:
//
//   U = FFT(u),  V = conj(U * S),  v = FFT(V),  X[gamma^k] = x[0] + conj(v[k])
//
// where S is the spectrum of the roots with the 1/(p-1) of the inverse folded in.
#include "fft/plan.h"

namespace zel::fft {
namespace {

// The smallest a whose powers first return to 1 at exponent p-1; 1 if none (p not prime).
std::int64_t PrimitiveRoot(std::int64_t p) {
  for (std::int64_t a = 2; a < p; ++a) {
    std::int64_t power = a;
    std::int64_t exponent = 1;
    while (power != 1 && exponent < p - 1) {
      power = power * a % p;
      ++exponent;
    }
    if (power == 1 && exponent == p - 1) return a;
  }
  return 1;
}

}  // namespace

Status BuildRaderStage(FFTStage* stage, std::int32_t p) noexcept {
  const std::int32_t n = p - 1;
  stage->raderPlan = AcquireFFTPlanLocked(n);
  if (!stage->raderPlan) return kNoMemory;
  const std::int64_t gamma = PrimitiveRoot(p);

  stage->raderGather = Buffer<std::int32_t>::Allocate(std::size_t(p));
  if (!stage->raderGather) return kNoMemory;
  stage->raderScatter = Buffer<std::int32_t>::Allocate(std::size_t(p));
  if (!stage->raderScatter) return kNoMemory;
  std::int32_t* scatter = stage->raderScatter.data();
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

  stage->raderSpectrumRe = Buffer<double>::Allocate(std::size_t(n));
  if (!stage->raderSpectrumRe) return kNoMemory;
  stage->raderSpectrumIm = Buffer<double>::Allocate(std::size_t(n));
  if (!stage->raderSpectrumIm) return kNoMemory;
  auto work = Buffer<double>::Allocate(4 * std::size_t(n));
  if (!work) return kNoMemory;
  double* rootCos = work.data();  // e^(-2 pi i (t+1)/p), t = 0..p-2
  double* rootSin = rootCos + n;
  double* bRe = rootSin + n;
  double* bIm = bRe + n;
  FillUnitCircle(1, p, n, rootCos, rootSin, 1);
  const double scale = 1.0 / n;
  for (std::int32_t j = 0; j < n; ++j) {
    const std::int32_t t = scatter[j + 1] - 1;  // gamma^j - 1
    bRe[j] = rootCos[t] * scale;
    bIm[j] = rootSin[t] * scale;
  }
  return ComplexFFT(stage->raderPlan, bRe, bIm, stage->raderSpectrumRe.data(),
                    stage->raderSpectrumIm.data(), 1, 1, n);
}

Status RaderComplexDFT(const FFTStage& stage, std::int32_t p, const double* inRe,
                       const double* inIm, std::ptrdiff_t is, double* outRe, double* outIm,
                       std::ptrdiff_t os, double* scratch) noexcept {
  const std::int32_t n = p - 1;
  const std::int32_t* gather = stage.raderGather.data();
  const std::int32_t* scatter = stage.raderScatter.data();
  const double* spectrumRe = stage.raderSpectrumRe.data();
  const double* spectrumIm = stage.raderSpectrumIm.data();
  double* uRe = scratch;
  double* uIm = uRe + n;
  double* bigURe = uIm + n;
  double* bigUIm = bigURe + n;
  double totalRe = inRe[0];
  double totalIm = inIm[0];
  for (std::int32_t t = 0; t < n; ++t) {
    const std::ptrdiff_t at = gather[t + 1] * is;
    uRe[t] = inRe[at];
    uIm[t] = inIm[at];
    totalRe += uRe[t];
    totalIm += uIm[t];
  }
  Status status = ComplexFFT(stage.raderPlan, uRe, uIm, bigURe, bigUIm, 1, 1, n);
  if (status != kOk) return status;
  for (std::int32_t k = 0; k < n; ++k) {  // V = conj(U * S)
    const double re = bigURe[k] * spectrumRe[k] - bigUIm[k] * spectrumIm[k];
    const double im = bigURe[k] * spectrumIm[k] + bigUIm[k] * spectrumRe[k];
    bigURe[k] = re;
    bigUIm[k] = -im;
  }
  status = ComplexFFT(stage.raderPlan, bigURe, bigUIm, uRe, uIm, 1, 1, n);
  if (status != kOk) return status;
  const double x0Re = inRe[0];
  const double x0Im = inIm[0];
  outRe[0] = totalRe;
  outIm[0] = totalIm;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::ptrdiff_t at = scatter[k + 1] * os;
    outRe[at] = x0Re + uRe[k];
    outIm[at] = x0Im - uIm[k];
  }
  return kOk;
}

// Real input: u is real, so U comes from the real transform (halfcomplex, expanded below); of
// the outputs only the bins gamma^k <= p/2 are stored, Re at gamma^k and Im at p - gamma^k.
Status RaderRealDFT(const FFTStage& stage, std::int32_t p, const double* in, std::ptrdiff_t is,
                    double* out, std::ptrdiff_t os, double* scratch) noexcept {
  const std::int32_t n = p - 1;  // even
  const std::int32_t* gather = stage.raderGather.data();
  const std::int32_t* scatter = stage.raderScatter.data();
  const double* spectrumRe = stage.raderSpectrumRe.data();
  const double* spectrumIm = stage.raderSpectrumIm.data();
  double* u = scratch;
  double* halfcomplex = u + n;
  double* vRe = halfcomplex + n;
  double* vIm = vRe + n;
  double total = in[0];
  for (std::int32_t t = 0; t < n; ++t) {
    u[t] = in[gather[t + 1] * is];
    total += u[t];
  }
  Status status = RealFFT(stage.raderPlan, u, halfcomplex, 1, 1, n);
  if (status != kOk) return status;
  // V[k] = conj(U[k] S[k]) with U[k] read from the halfcomplex block (U[n-k] = conj U[k]).
  for (std::int32_t k = 0; k < n; ++k) {
    double uRe, uIm;
    if (k == 0 || 2 * k == n) {
      uRe = halfcomplex[k];
      uIm = 0;
    } else if (2 * k < n) {
      uRe = halfcomplex[k];
      uIm = halfcomplex[n - k];
    } else {
      uRe = halfcomplex[n - k];
      uIm = -halfcomplex[k];
    }
    vRe[k] = uRe * spectrumRe[k] - uIm * spectrumIm[k];
    vIm[k] = -(uRe * spectrumIm[k] + uIm * spectrumRe[k]);
  }
  double* wRe = scratch;  // u and the halfcomplex block are spent
  double* wIm = scratch + n;
  status = ComplexFFT(stage.raderPlan, vRe, vIm, wRe, wIm, 1, 1, n);
  if (status != kOk) return status;
  const double x0 = in[0];
  out[0] = total;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t bin = scatter[k + 1];
    if (2 * bin > p) continue;
    out[bin * os] = x0 + wRe[k];
    out[(p - bin) * os] = -wIm[k];
  }
  return kOk;
}

}  // namespace zel::fft
