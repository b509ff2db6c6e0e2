// The band engine of the Gabor spectrogram. For every pair distance (i, u) of the band it forms
// the coefficient products of that distance, convolves each row with the frequency kernel on
// the refined frequency axis, and adds the transform of each column, multiplied by the
// transformed time kernel, to a spectral accumulator; one inverse transform per refined column
// and time phase at the end turns the accumulator into the image. Every transform has a length
// of N or T, both powers of two. Bands whose kernels span few grid points go to the direct
// engine of gabor_spectrogram_direct.cpp instead.
#include "timefreq/gabor/gabor_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/source/memory/allocation.h"
#include "core/source/power_of_two.h"
#include "fft/scoped_plan.h"
#include "timefreq/gabor/gabor_spectrogram_direct.h"

namespace zel::tf {
namespace {

using fft::ComplexFFT;
using fft::InverseComplexFFT;

double* Re(Complex* z) {
  return reinterpret_cast<double*>(z);
}
const double* Re(const Complex* z) {
  return reinterpret_cast<const double*>(z);
}

// e^(i pi a/N) for an integer a, reduced modulo 2N first so that large products keep their
// accuracy.
Complex UnitPhase(std::int64_t a, std::int32_t N) {
  const std::int64_t period = 2 * static_cast<std::int64_t>(N);
  a %= period;
  if (a < 0) a += period;
  return std::polar(1.0, std::numbers::pi * static_cast<double>(a) / N);
}

// Products without the checks for infinite parts that std::complex's product carries, so that
// the loops over whole rows vectorise.

// acc[t] += a[t] * b[t] for t < n, on interleaved (re, im) pairs.
void MultiplyAdd(Complex* __restrict acc, const Complex* __restrict a, const Complex* __restrict b,
                 std::int32_t n) {
  auto* out = reinterpret_cast<double*>(acc);
  const auto* x = reinterpret_cast<const double*>(a);
  const auto* y = reinterpret_cast<const double*>(b);
  for (std::int32_t t = 0; t < n; ++t) {
    const double xr = x[2 * t], xi = x[2 * t + 1], yr = y[2 * t], yi = y[2 * t + 1];
    out[2 * t] += xr * yr - xi * yi;
    out[2 * t + 1] += xr * yi + xi * yr;
  }
}

// out[t] = a[t] * b[t] for t < n.
void Multiply(Complex* __restrict out, const Complex* __restrict a, const Complex* __restrict b,
              std::int32_t n) {
  auto* o = reinterpret_cast<double*>(out);
  const auto* x = reinterpret_cast<const double*>(a);
  const auto* y = reinterpret_cast<const double*>(b);
  for (std::int32_t t = 0; t < n; ++t) {
    const double xr = x[2 * t], xi = x[2 * t + 1], yr = y[2 * t], yi = y[2 * t + 1];
    o[2 * t] = xr * yr - xi * yi;
    o[2 * t + 1] = xr * yi + xi * yr;
  }
}

// Non-negative residue of n modulo m.
std::int64_t Wrap(std::int64_t n, std::int64_t m) {
  n %= m;
  return n < 0 ? n + m : n;
}

struct Geometry {
  std::int32_t R, N, dM, tUp, fUp, firstFine, countFine, T;
  bool centred;
  double s2;
};

class BandEngine {
 public:
  BandEngine(const Geometry& g, const fft::FFTPlan* planN, const fft::FFTPlan* planT)
      : g_(g), planN_(planN), planT_(planT) {}

  [[nodiscard]] bool Allocate() {
    const auto R = static_cast<std::size_t>(g_.R), N = static_cast<std::size_t>(g_.N);
    const auto T = static_cast<std::size_t>(g_.T), count = static_cast<std::size_t>(g_.countFine);
    const auto tUp = static_cast<std::size_t>(g_.tUp), fUp = static_cast<std::size_t>(g_.fUp);
    std::size_t accCount;
    if (!BytesFor(count * tUp, T, &accCount)) return false;
    acc_ = Buffer<Complex>::Zeroed(accCount);
    products_ = Buffer<Complex>::Allocate(std::uint64_t{R} * N);
    band_ = Buffer<Complex>::Allocate(std::uint64_t{count} *
                                      R);  // transposed: one refined column per row
    timeKernel_ = Buffer<Complex>::Allocate(std::uint64_t{tUp} * T);
    freqKernel_ = Buffer<Complex>::Allocate(std::uint64_t{N} * fUp);
    freqPhases_ = Buffer<Complex>::Allocate(std::uint64_t{fUp} * N);
    timePhases_ = Buffer<Complex>::Allocate(std::uint64_t{tUp} * T);
    rowSpectrum_ = Buffer<Complex>::Allocate(N);
    rowProduct_ = Buffer<Complex>::Allocate(N);
    refined_ = Buffer<Complex>::Allocate(std::uint64_t{N} * fUp);
    column_ = Buffer<Complex>::Zeroed(T);
    columnSpectrum_ = Buffer<Complex>::Allocate(T);
    packed_ = Buffer<double>::Allocate(T);
    samples_ = Buffer<double>::Allocate(T);
    bins_ = Buffer<std::int32_t>::Allocate(N);
    partners_ = Buffer<std::int32_t>::Allocate(N);
    lengths_ = Buffer<std::int32_t>::Allocate(N);
    return bins_ && partners_ && lengths_ && acc_ && products_ && band_ && timeKernel_ &&
           freqKernel_ && freqPhases_ && timePhases_ && rowSpectrum_ && rowProduct_ && refined_ &&
           column_ && columnSpectrum_ && packed_ && samples_;
  }

  // Adds the terms of the pairs at time distance i and signed bin distance u.
  [[nodiscard]] Status AddPairs(const Complex* C, std::int32_t i, std::int32_t u) {
    FormProducts(C, i, u);
    if (const Status s = FrequencyKernel(i, u); s != kOk) return s;
    if (const Status s = ConvolveFrequency(i); s != kOk) return s;
    if (const Status s = TimeKernel(i, u); s != kOk) return s;
    return ConvolveTime();
  }

  // The accumulated spectra back into the image (R tUp rows of countFine values).
  [[nodiscard]] Status Finish(double weight, double* image) {
    const std::int32_t T = g_.T, R = g_.R, tUp = g_.tUp, count = g_.countFine;
    const double scale = weight * 4.0 * g_.dM * static_cast<double>(g_.dM) /
                         (static_cast<double>(g_.N) * g_.N * g_.N * g_.fUp);
    for (std::int32_t c = 0; c < count; ++c) {
      for (std::int32_t q = 0; q < tUp; ++q) {
        const Complex* spectrum = acc_.data() + (static_cast<std::size_t>(c) * tUp + q) * T;
        // The Hermitian part of the spectrum transforms into the real part of its inverse.
        PackHermitianRow(spectrum, packed_.data(), T);
        if (const Status s = fft::InverseRealFFT(planT_, packed_.data(), samples_.data(), 1, 1, T);
            s != kOk) {
          return s;
        }
        for (std::int32_t r = 0; r < R; ++r) {
          image[(static_cast<std::size_t>(r) * tUp + q) * count + c] += scale * samples_[r];
        }
      }
    }
    return kOk;
  }

 private:
  void FormProducts(const Complex* C, std::int32_t i, std::int32_t u) {
    const std::int32_t R = g_.R, N = g_.N, h = N / 2;
    // The bins that pass, as runs of consecutive bins whose partners are consecutive too (at
    // most a few: the partner wraps once, the Nyquist rule cuts once or twice).
    std::int32_t runs = 0;
    for (std::int32_t k = 0; k < N; ++k) {
      if (!PassesNyquist(k, u, h)) continue;
      const std::int32_t partner = (k + u) & (N - 1);  // N is a power of two
      if (runs > 0 && bins_[runs - 1] + lengths_[runs - 1] == k &&
          partners_[runs - 1] + lengths_[runs - 1] == partner) {
        ++lengths_[runs - 1];
      } else {
        bins_[runs] = k;
        partners_[runs] = partner;
        lengths_[runs] = 1;
        ++runs;
      }
    }
    for (std::int32_t m = 0; m + i < R; ++m) {
      const Complex phase = UnitPhase(
          static_cast<std::int64_t>(g_.dM) * u * (2 * static_cast<std::int64_t>(m) + i), N);
      const double pr = phase.real(), pi = phase.imag();
      const auto* a = reinterpret_cast<const double*>(C + static_cast<std::size_t>(m) * N);
      const auto* b = reinterpret_cast<const double*>(C + static_cast<std::size_t>(m + i) * N);
      Complex* row = products_.data() + static_cast<std::size_t>(m) * N;
      std::fill(row, row + N, Complex(0.0, 0.0));
      auto* out = reinterpret_cast<double*>(row);
      for (std::int32_t run = 0; run < runs; ++run) {
        const double* x = a + 2 * static_cast<std::ptrdiff_t>(bins_[run]);
        const double* y = b + 2 * static_cast<std::ptrdiff_t>(partners_[run]);
        double* z = out + 2 * static_cast<std::ptrdiff_t>(bins_[run]);
        for (std::int32_t t = 0; t < lengths_[run]; ++t) {
          // conj(x) y, then times the phase
          const double cr = x[2 * t] * y[2 * t] + x[2 * t + 1] * y[2 * t + 1];
          const double ci = x[2 * t] * y[2 * t + 1] - x[2 * t + 1] * y[2 * t];
          z[2 * t] = cr * pr - ci * pi;
          z[2 * t + 1] = cr * pi + ci * pr;
        }
      }
    }
  }

  // exp(-s2 phi^2) e^(-i dM i phi) at phi = w l - pi u/N on the refined axis (w = 2 pi/(N fUp)),
  // folded modulo N fUp, then the transform of each of its fUp phases.
  [[nodiscard]] Status FrequencyKernel(std::int32_t i, std::int32_t u) {
    const std::int32_t N = g_.N, fUp = g_.fUp;
    const std::int64_t fine = static_cast<std::int64_t>(N) * fUp;
    const double w = 2.0 * std::numbers::pi / static_cast<double>(fine);
    const double centre = u * std::numbers::pi / N;
    const double reach = 9.0 / std::sqrt(2.0 * g_.s2);
    Complex* kernel = freqKernel_.data();
    std::fill(kernel, kernel + fine, Complex(0.0, 0.0));
    const auto first = static_cast<std::int64_t>(std::floor((centre - reach) / w));
    const auto last = static_cast<std::int64_t>(std::ceil((centre + reach) / w));
    for (std::int64_t l = first; l <= last; ++l) {
      const double phi = w * static_cast<double>(l) - centre;
      kernel[Wrap(l, fine)] +=
          std::exp(-g_.s2 * phi * phi) * std::polar(1.0, -static_cast<double>(g_.dM) * i * phi);
    }
    for (std::int32_t p = 0; p < fUp; ++p) {
      Complex* out = freqPhases_.data() + static_cast<std::size_t>(p) * N;
      if (const Status s = ComplexFFT(planN_, Re(kernel) + 2 * p, Re(kernel) + 2 * p + 1, Re(out),
                                      Re(out) + 1, 2 * fUp, 2, N);
          s != kOk) {
        return s;
      }
    }
    return kOk;
  }

  // Each row of products convolved with the frequency kernel onto the refined axis; the kept
  // bins go to the band matrix, stored column by column.
  [[nodiscard]] Status ConvolveFrequency(std::int32_t i) {
    const std::int32_t R = g_.R, N = g_.N, fUp = g_.fUp, count = g_.countFine;
    const std::int64_t fine = static_cast<std::int64_t>(N) * fUp, half = fine / 2;
    for (std::int32_t m = 0; m < R; ++m) {
      if (m + i >= R) {  // rows without a partner hold no products
        for (std::int32_t c = 0; c < count; ++c) {
          band_[static_cast<std::size_t>(c) * R + m] = Complex(0.0, 0.0);
        }
        continue;
      }
      const Complex* row = products_.data() + static_cast<std::size_t>(m) * N;
      if (const Status s = ComplexFFT(planN_, Re(row), Re(row) + 1, Re(rowSpectrum_.data()),
                                      Re(rowSpectrum_.data()) + 1, 2, 2, N);
          s != kOk) {
        return s;
      }
      for (std::int32_t p = 0; p < fUp; ++p) {
        const Complex* F = freqPhases_.data() + static_cast<std::size_t>(p) * N;
        Multiply(rowProduct_.data(), rowSpectrum_.data(), F, N);
        Complex* z = refined_.data();
        if (const Status s =
                InverseComplexFFT(planN_, Re(rowProduct_.data()), Re(rowProduct_.data()) + 1,
                                  Re(z) + 2 * p, Re(z) + 2 * p + 1, 2, 2 * fUp, N);
            s != kOk) {
          return s;
        }
      }
      for (std::int32_t c = 0; c < count; ++c) {
        std::int64_t at = g_.firstFine + c;
        // Centred rows start at the most negative frequency: the halves are exchanged (an odd
        // axis keeps its last bin in place).
        if (g_.centred && at < 2 * half) at = at < half ? at + half : at - half;
        band_[static_cast<std::size_t>(c) * R + m] = refined_[at];
      }
    }
    return kOk;
  }

  // exp(-tau^2/s2) e^(2 pi i u tau/N) at tau = n dM/tUp - i dM/2, folded modulo tUp T, then the
  // transform of each of its tUp phases; the (0, 0) term, which has no partner of the other
  // sign, is halved against the doubling of every real part.
  [[nodiscard]] Status TimeKernel(std::int32_t i, std::int32_t u) {
    const std::int32_t T = g_.T, tUp = g_.tUp, dM = g_.dM;
    const std::int64_t length = static_cast<std::int64_t>(tUp) * T;
    const double step = static_cast<double>(dM) / tUp, centre = i * static_cast<double>(dM) / 2;
    const double reach = 9.0 * std::sqrt(g_.s2 / 2.0);
    Complex* kernel = timeKernel_.data();
    std::fill(kernel, kernel + length, Complex(0.0, 0.0));
    const auto first = static_cast<std::int64_t>(std::trunc((centre - reach) / step)) - 1;
    const auto last = static_cast<std::int64_t>(std::trunc((centre + reach) / step)) + 1;
    for (std::int64_t n = first; n <= last; ++n) {
      // tau with an exact integer numerator: (2 dM n - i dM tUp) / (2 tUp)
      const double tau =
          static_cast<double>(2 * dM * n - static_cast<std::int64_t>(i) * dM * tUp) / (2.0 * tUp);
      kernel[Wrap(n, length)] +=
          std::exp(-tau * tau / g_.s2) * std::polar(1.0, 2.0 * std::numbers::pi * u * tau / g_.N);
    }
    const double weight = i == 0 && u == 0 ? 0.5 : 1.0;
    for (std::int32_t q = 0; q < tUp; ++q) {
      Complex* out = timePhases_.data() + static_cast<std::size_t>(q) * T;
      if (const Status s = ComplexFFT(planT_, Re(kernel) + 2 * q, Re(kernel) + 2 * q + 1, Re(out),
                                      Re(out) + 1, 2 * tUp, 2, T);
          s != kOk) {
        return s;
      }
      if (weight != 1.0) {
        for (std::int32_t t = 0; t < T; ++t) out[t] *= weight;
      }
    }
    return kOk;
  }

  [[nodiscard]] Status ConvolveTime() {
    const std::int32_t R = g_.R, T = g_.T, tUp = g_.tUp, count = g_.countFine;
    Complex* v = column_.data();  // its tail past R stays zero
    Complex* V = columnSpectrum_.data();
    for (std::int32_t c = 0; c < count; ++c) {
      std::memcpy(static_cast<void*>(v), band_.data() + static_cast<std::size_t>(c) * R,
                  static_cast<std::size_t>(R) * sizeof(Complex));
      if (const Status s = ComplexFFT(planT_, Re(v), Re(v) + 1, Re(V), Re(V) + 1, 2, 2, T);
          s != kOk) {
        return s;
      }
      for (std::int32_t q = 0; q < tUp; ++q) {
        const Complex* G = timePhases_.data() + static_cast<std::size_t>(q) * T;
        MultiplyAdd(acc_.data() + (static_cast<std::size_t>(c) * tUp + q) * T, V, G, T);
      }
    }
    return kOk;
  }

  Geometry g_;
  const fft::FFTPlan* planN_;
  const fft::FFTPlan* planT_;
  Buffer<Complex> acc_, products_, band_, timeKernel_, freqKernel_, freqPhases_, timePhases_;
  Buffer<Complex> rowSpectrum_, rowProduct_, refined_, column_, columnSpectrum_;
  Buffer<double> packed_, samples_;
  Buffer<std::int32_t> bins_, partners_, lengths_;
};

}  // namespace

Status GaborSpectrogramBand(GaborRows C, std::int32_t R, std::int32_t N, bool centred,
                            std::int32_t dM, double s2, std::int32_t Dlow, std::int32_t Dhigh,
                            std::int32_t tUp, std::int32_t fUp, std::int32_t firstFine,
                            std::int32_t countFine, double* image) {
  return AddGaborSpectrogramBand(C, R, N, centred, dM, s2, Dlow, Dhigh, tUp, fUp, firstFine,
                                 countFine, 1.0, true, image);
}

Status AddGaborSpectrogramBand(GaborRows C, std::int32_t R, std::int32_t N, bool centred,
                               std::int32_t dM, double s2, std::int32_t Dlow, std::int32_t Dhigh,
                               std::int32_t tUp, std::int32_t fUp, std::int32_t firstFine,
                               std::int32_t countFine, double weight, bool clear, double* image) {
  if (R < 1 || !IsPowerOfTwo(N)) return kSignalTooShort;
  if (!IsPowerOfTwo(dM)) return kBadWindowSettings;
  if (Dhigh < 0) return kNegativeGaborOrder;
  if (!(s2 > 0.0)) return kVarianceNotPositive;  // NaN as well
  // The frequency kernel spans 2 * 9/sqrt(2 s2) of the N fUp bins per 2 pi.
  if (tUp >= 1 && fUp >= 1 &&
      9.0 / std::sqrt(2.0 * s2) * N * static_cast<double>(fUp) / std::numbers::pi > 0x1p26) {
    return kVarianceNotPositive;
  }
  if (tUp < 1 || fUp < 1) return kResolutionNotPositive;
  const std::int64_t fine = static_cast<std::int64_t>(N) * fUp;
  if (firstFine < 0 || firstFine >= fine || countFine <= 0 || countFine > fine - firstFine) {
    return kBinRangeOutsideAxis;
  }
  const std::int64_t rowsFine = static_cast<std::int64_t>(R) * tUp;
  if (fine > INT32_MAX || rowsFine > INT32_MAX) return kNoMemory;
  if (clear) std::fill(image, image + static_cast<std::size_t>(rowsFine) * countFine, 0.0);

  const std::int32_t lo = std::max(Dlow, 0), hi = std::min(Dhigh, std::min(R, N) - 1);
  if (lo > hi) return kOk;  // a band wholly above the largest distance holds no pairs

  const double span = std::ceil(6.3 * std::sqrt(s2) / dM);
  if (!(R + span <= 0x1p30)) return kNoMemory;
  const auto T = static_cast<std::int32_t>(NextPowerOfTwo(R + static_cast<std::int64_t>(span)));
  const GaborBand band{R, N, dM, tUp, fUp, firstFine, countFine, lo, hi, centred, s2};
  if (DirectBandIsCheaper(band, T)) return DirectGaborBand(C, band, weight, image);
  fft::ScopedPlan planN(N), planT(T);
  if (!planN || !planT) return kNoMemory;
  // The transform engine reads complex rows: packed ones are unpacked first.
  Buffer<Complex> unpacked;
  const Complex* rows = C.complex;
  if (rows == nullptr) {
    unpacked = Buffer<Complex>::Allocate(static_cast<std::uint64_t>(R) * N);
    if (!unpacked) return kNoMemory;
    for (std::int32_t m = 0; m < R; ++m) {
      const std::size_t at = static_cast<std::size_t>(m) * N;
      UnpackHermitianRow(C.packed + at, unpacked.data() + at, N);
    }
    rows = unpacked.data();
  }
  BandEngine engine(Geometry{R, N, dM, tUp, fUp, firstFine, countFine, T, centred, s2}, planN.get(),
                    planT.get());
  if (!engine.Allocate()) return kNoMemory;

  for (std::int32_t i = 0; i <= hi; ++i) {
    for (std::int32_t j = std::max(lo - i, 0); j <= hi - i; ++j) {
      if (const Status s = engine.AddPairs(rows, i, j); s != kOk) return s;
      if (i > 0 && j > 0) {
        if (const Status s = engine.AddPairs(rows, i, -j); s != kOk) return s;
      }
    }
  }
  return engine.Finish(weight, image);
}

}  // namespace zel::tf
