// The moments of the mean instantaneous frequency, pair by pair: the row sums of each pair
// distance, modulated to the pair's time midpoint, are convolved with its time kernel by FFTs
// of a power-of-two length T, and the products accumulate in the spectral domain; one inverse
// transform per moment and time phase ends the work.
#include "timefreq/gabor/mean_frequency.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/source/memory/allocation.h"
#include "core/source/power_of_two.h"
#include "fft/scoped_plan.h"

namespace zel::tf {
namespace {

double* Re(Complex* z) {
  return reinterpret_cast<double*>(z);
}

std::int64_t Wrap(std::int64_t n, std::int64_t m) {
  n %= m;
  return n < 0 ? n + m : n;
}

// floor(a / 2), also for negative a.
std::int32_t HalfFloor(std::int32_t a) {
  return a >= 0 ? a / 2 : -((1 - a) / 2);
}

class MomentEngine {
 public:
  MomentEngine(const Complex* C, std::int32_t R, std::int32_t N, std::int32_t dM, double s2,
               std::int32_t tUp, std::int32_t T, const fft::FFTPlan* plan)
      : C_(C), R_(R), N_(N), dM_(dM), tUp_(tUp), T_(T), s2_(s2), plan_(plan) {}

  [[nodiscard]] bool Allocate() {
    const auto R = static_cast<std::size_t>(R_), T = static_cast<std::size_t>(T_);
    const auto tUp = static_cast<std::size_t>(tUp_);
    first_ = Buffer<Complex>::Zeroed(std::uint64_t{tUp} * T);
    zeroth_ = Buffer<Complex>::Zeroed(std::uint64_t{tUp} * T);
    m0_ = Buffer<Complex>::Allocate(R);
    m1_ = Buffer<Complex>::Allocate(R);
    kernel_ = Buffer<Complex>::Allocate(std::uint64_t{tUp} * T);
    phases_ = Buffer<Complex>::Allocate(std::uint64_t{tUp} * T);
    padded_ = Buffer<Complex>::Allocate(T);
    spectrum_ = Buffer<Complex>::Allocate(T);
    packed_ = Buffer<double>::Allocate(T);
    samples_ = Buffer<double>::Allocate(2 * T);
    return first_ && zeroth_ && m0_ && m1_ && kernel_ && phases_ && padded_ && spectrum_ &&
           packed_ && samples_;
  }

  // The terms at time distance j and signed bin distance i.
  [[nodiscard]] Status AddPairs(std::int32_t j, std::int32_t i) {
    RowSums(j, i);
    if (const Status s = TimeKernel(j, i); s != kOk) return s;
    const std::int32_t rows = R_ - j;
    if (i != 0) {
      if (const Status s = Accumulate(m1_.data(), rows, first_.data()); s != kOk) return s;
      return Accumulate(m0_.data(), rows, zeroth_.data());
    }
    // Same-bin pairs: the DC bin, which the row sums leave out, enters the zeroth moment with
    // half the kernel; at j = 0 every term is a same-coefficient term, halved once more.
    if (j == 0) HalveKernel();
    if (const Status s = Accumulate(m1_.data(), rows, first_.data()); s != kOk) return s;
    if (const Status s = Accumulate(m0_.data(), rows, zeroth_.data()); s != kOk) return s;
    HalveKernel();
    const double f =
        std::exp(-(static_cast<double>(dM_) * j) * (static_cast<double>(dM_) * j) / (4.0 * s2_));
    for (std::int32_t m = 0; m < rows; ++m) {
      const Complex* a = C_ + static_cast<std::size_t>(m) * N_;
      const Complex* b = C_ + static_cast<std::size_t>(m + j) * N_;
      const double d = f * (a[0] * std::conj(b[0])).real();
      m0_[m] = Complex(d, d);
    }
    return Accumulate(m0_.data(), rows, zeroth_.data());
  }

  // mif[k] = first moment / zeroth moment for k < tUp (R - 1).
  [[nodiscard]] Status Finish(double* mif) {
    const std::int64_t count = static_cast<std::int64_t>(tUp_) * (R_ - 1);
    // The zeroth moment goes into mif first, then each value becomes the quotient.
    auto firstMoment = Buffer<double>::Allocate(static_cast<std::size_t>(count));
    if (!firstMoment) return kNoMemory;
    for (std::int32_t q = 0; q < tUp_; ++q) {
      for (int moment = 0; moment < 2; ++moment) {
        const Complex* spectrum =
            (moment == 0 ? first_ : zeroth_).data() + static_cast<std::size_t>(q) * T_;
        PackHermitianRow(spectrum, packed_.data(), T_);
        double* out = samples_.data() + static_cast<std::size_t>(moment) * T_;
        if (const Status s = fft::InverseRealFFT(plan_, packed_.data(), out, 1, 1, T_); s != kOk) {
          return s;
        }
      }
      for (std::int64_t r = 0; r * tUp_ + q < count; ++r) {
        firstMoment[static_cast<std::size_t>(r * tUp_ + q)] = samples_[r];
        mif[r * tUp_ + q] = samples_[T_ + r];
      }
    }
    double largest = 0.0;
    for (std::int64_t k = 0; k < count; ++k) largest = std::max(largest, std::abs(mif[k]));
    const double floor = 1e-12 * largest;
    for (std::int64_t k = 0; k < count; ++k) {
      mif[k] = std::abs(mif[k]) > floor ? firstMoment[k] / mif[k]
                                        : std::numeric_limits<double>::quiet_NaN();
    }
    return kOk;
  }

 private:
  // M0[m] = sum_s z_s and M1[m] = sum_s z_s (w_s + i wj), z_s the products of the bins
  // 1 + h + s and 1 + h + s - i of rows m + j and m, w_s their midpoint frequency; both
  // modulated to the pair's time midpoint and weighted by the Gaussian of its time distance.
  void RowSums(std::int32_t j, std::int32_t i) {
    const double f =
        std::exp(-(static_cast<double>(dM_) * j) * (static_cast<double>(dM_) * j) / (4.0 * s2_));
    const double wj = -static_cast<double>(dM_) * j / (2.0 * s2_);
    const std::int32_t h = HalfFloor(i);
    const double v = (i % 2 != 0) ? 0.5 : 1.0;
    const std::int32_t K = N_ / 2 - 1 - std::abs(i) / 2;
    const double binWidth = 2.0 * std::numbers::pi / N_;
    const std::int64_t period = 2 * static_cast<std::int64_t>(N_);
    for (std::int32_t m = 0; m + j < R_; ++m) {
      Complex s0(0.0, 0.0), s1(0.0, 0.0);
      const Complex* a = C_ + static_cast<std::size_t>(m) * N_;
      const Complex* b = C_ + static_cast<std::size_t>(m + j) * N_;
      for (std::int32_t s = 0; s < K; ++s) {
        const Complex z = b[Wrap(1 + h + s, N_)] * std::conj(a[Wrap(1 + h + s - i, N_)]);
        s0 += z;
        s1 += z * Complex((v + s) * binWidth, wj);
      }
      // theta = 2 pi i dM (m + j/2)/N = pi (i dM (2m + j) mod 2N)/N
      const std::int64_t turn =
          Wrap(static_cast<std::int64_t>(i) * dM_ * (2 * static_cast<std::int64_t>(m) + j), period);
      const Complex phase = f * std::polar(1.0, std::numbers::pi * static_cast<double>(turn) / N_);
      m0_[m] = s0 * phase;
      m1_[m] = s1 * phase;
    }
  }

  // exp(-tau^2/s2) e^(2 pi i i tau/N) at tau = n dM/tUp - floor(j dM/2), folded modulo tUp T,
  // then the transform of each of its tUp phases.
  [[nodiscard]] Status TimeKernel(std::int32_t j, std::int32_t i) {
    const std::int64_t length = static_cast<std::int64_t>(tUp_) * T_;
    const double step = static_cast<double>(dM_) / tUp_;
    const std::int64_t c0 = static_cast<std::int64_t>(j) * dM_ / 2;
    const double reach = 9.0 * std::sqrt(s2_ / 2.0);
    Complex* kernel = kernel_.data();
    std::fill(kernel, kernel + length, Complex(0.0, 0.0));
    const auto first = static_cast<std::int64_t>(std::trunc((c0 - reach) / step)) - 1;
    const auto last = static_cast<std::int64_t>(std::trunc((c0 + reach) / step)) + 1;
    for (std::int64_t n = first; n <= last; ++n) {
      const double tau = static_cast<double>(n * dM_ - c0 * tUp_) / tUp_;
      kernel[Wrap(n, length)] +=
          std::exp(-tau * tau / s2_) * std::polar(1.0, 2.0 * std::numbers::pi * i * tau / N_);
    }
    for (std::int32_t q = 0; q < tUp_; ++q) {
      Complex* out = phases_.data() + static_cast<std::size_t>(q) * T_;
      if (const Status s = fft::ComplexFFT(plan_, Re(kernel) + 2 * q, Re(kernel) + 2 * q + 1,
                                           Re(out), Re(out) + 1, 2 * tUp_, 2, T_);
          s != kOk) {
        return s;
      }
    }
    return kOk;
  }

  void HalveKernel() {
    const std::size_t n = static_cast<std::size_t>(tUp_) * T_;
    for (std::size_t t = 0; t < n; ++t) phases_[t] *= 0.5;
  }

  // The sequence of length rows, zero-padded to T and transformed, times each kernel phase,
  // added to the matching phase of acc.
  [[nodiscard]] Status Accumulate(const Complex* sequence, std::int32_t rows, Complex* acc) {
    std::memcpy(static_cast<void*>(padded_.data()), sequence,
                static_cast<std::size_t>(rows) * sizeof(Complex));
    std::fill(padded_.data() + rows, padded_.data() + T_, Complex(0.0, 0.0));
    if (const Status s = fft::ComplexFFT(plan_, Re(padded_.data()), Re(padded_.data()) + 1,
                                         Re(spectrum_.data()), Re(spectrum_.data()) + 1, 2, 2, T_);
        s != kOk) {
      return s;
    }
    for (std::int32_t q = 0; q < tUp_; ++q) {
      const Complex* G = phases_.data() + static_cast<std::size_t>(q) * T_;
      Complex* a = acc + static_cast<std::size_t>(q) * T_;
      for (std::int32_t t = 0; t < T_; ++t) a[t] += spectrum_[t] * G[t];
    }
    return kOk;
  }

  const Complex* C_;
  std::int32_t R_, N_, dM_, tUp_, T_;
  double s2_;
  const fft::FFTPlan* plan_;
  Buffer<Complex> first_, zeroth_, m0_, m1_, kernel_, phases_, padded_, spectrum_;
  Buffer<double> packed_, samples_;
};

}  // namespace

Status GaborMeanFrequency(const Complex* C, std::int32_t R, std::int32_t N, std::int32_t dM,
                          double s2, std::int32_t D, std::int32_t tUp, double* mif) {
  if (R < 1 || !IsPowerOfTwo(N)) return kSignalTooShort;
  if (!(s2 > 0.0)) return kVarianceNotPositive;  // NaN as well
  if (!IsPowerOfTwo(dM)) return kBadWindowSettings;
  if (D < 0) return kNegativeGaborOrder;
  if (tUp < 1) return kResolutionNotPositive;
  const double span = std::ceil(12.0 * std::sqrt(2.0 * s2) / dM);
  if (!(R + span <= 0x1p30) || static_cast<std::int64_t>(tUp) * R > INT32_MAX) return kNoMemory;
  const auto T = static_cast<std::int32_t>(NextPowerOfTwo(R + static_cast<std::int64_t>(span)));
  D = std::min(D, std::min(N, R) - 1);
  fft::ScopedPlan plan(T);
  if (!plan) return kNoMemory;
  MomentEngine engine(C, R, N, dM, s2, tUp, T, plan.get());
  if (!engine.Allocate()) return kNoMemory;
  for (std::int32_t j = 0; j <= D; ++j) {
    const std::int32_t reach = D - j;
    for (std::int32_t i = j == 0 ? 0 : -reach; i <= reach; ++i) {
      if (const Status s = engine.AddPairs(j, i); s != kOk) return s;
    }
  }
  return engine.Finish(mif);
}

}  // namespace zel::tf
