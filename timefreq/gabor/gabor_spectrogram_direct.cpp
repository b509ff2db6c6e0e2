// The direct band engine of the Gabor spectrogram (see gabor_spectrogram_direct.h). Per pair
// distance (i, u): the products of the bins that some kept output bin reaches, one real
// frequency convolution per kept output bin, and the bin's phase; per class of pairs (u, parity
// of i): one real time convolution per kept bin and refined time phase, the time phase, and the
// real part into the image. All phases come from tables of e^(i pi a/M) at integer a, reduced
// exactly, so no phase drifts along the rows or columns.
#include "timefreq/gabor/gabor_spectrogram_direct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/source/memory/allocation.h"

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

// out[t] = sum over j < taps of w[j] src[j][t], for t < n complex values and real weights. The
// taps go four at a time through each output, so that every output value is loaded and stored
// once per four taps; each complex value is one pair of doubles, one vector operation.
template <int K, bool kAssign>
void AddGroup(const double* w, const Complex* const* src, Complex* out, std::size_t n) {
  // The weights and sources in locals: the compiler then keeps them in registers and pairs the
  // real and imaginary parts into one vector.
  const double w0 = w[0], w1 = K > 1 ? w[1] : 0.0, w2 = K > 2 ? w[2] : 0.0, w3 = K > 3 ? w[3] : 0.0;
  const double* __restrict s0 = reinterpret_cast<const double*>(src[0]);
  const double* __restrict s1 = reinterpret_cast<const double*>(src[K > 1 ? 1 : 0]);
  const double* __restrict s2 = reinterpret_cast<const double*>(src[K > 2 ? 2 : 0]);
  const double* __restrict s3 = reinterpret_cast<const double*>(src[K > 3 ? 3 : 0]);
  double* __restrict o = reinterpret_cast<double*>(out);
  for (std::size_t t = 0; t < 2 * n; t += 2) {
    double re = w0 * s0[t], im = w0 * s0[t + 1];
    if constexpr (K > 1) {
      re += w1 * s1[t];
      im += w1 * s1[t + 1];
    }
    if constexpr (K > 2) {
      re += w2 * s2[t];
      im += w2 * s2[t + 1];
    }
    if constexpr (K > 3) {
      re += w3 * s3[t];
      im += w3 * s3[t + 1];
    }
    if constexpr (kAssign) {
      o[t] = re;
      o[t + 1] = im;
    } else {
      o[t] += re;
      o[t + 1] += im;
    }
  }
}
void Combine(const double* w, const Complex* const* src, std::size_t taps, Complex* out,
             std::size_t n) {
  if (taps == 0) {
    std::fill(out, out + n, Complex(0.0, 0.0));
    return;
  }
  // the first group writes, the others add
  std::size_t j = std::min<std::size_t>(taps, 4);
  switch (j) {
    case 4:
      AddGroup<4, true>(w, src, out, n);
      break;
    case 3:
      AddGroup<3, true>(w, src, out, n);
      break;
    case 2:
      AddGroup<2, true>(w, src, out, n);
      break;
    default:
      AddGroup<1, true>(w, src, out, n);
      break;
  }
  for (; j + 4 <= taps; j += 4) AddGroup<4, false>(w + j, src + j, out, n);
  switch (taps - j) {
    case 3:
      AddGroup<3, false>(w + j, src + j, out, n);
      break;
    case 2:
      AddGroup<2, false>(w + j, src + j, out, n);
      break;
    case 1:
      AddGroup<1, false>(w + j, src + j, out, n);
      break;
    default:
      break;
  }
}

// The real frequency kernel of the signed bin distance u: exp(-s2 phi^2) at phi = w l - pi u/N
// (w = 2 pi/(N fUp)) for the l = first ... last whose phi lies within 9 standard deviations.
struct FrequencyTaps {
  std::int64_t first = 0, last = -1;
};
FrequencyTaps FrequencyRange(const GaborBand& b, std::int32_t u) {
  const double w = 2.0 * std::numbers::pi / (static_cast<double>(b.N) * b.fUp);
  const double centre = u * std::numbers::pi / b.N, reach = 9.0 / std::sqrt(2.0 * b.s2);
  return {static_cast<std::int64_t>(std::ceil((centre - reach) / w)),
          static_cast<std::int64_t>(std::floor((centre + reach) / w))};
}

// The real time kernel exp(-tau^2/s2) at tau = n dM/tUp - p dM/2 for the parity p of i, for the
// n whose tau lies within 9 standard deviations. The whole steps of i/2 are applied as shifts of
// the rows, which leaves kernel and range exactly as they are for i = p.
struct TimeTaps {
  std::int64_t first = 0, last = -1;
};
TimeTaps TimeRange(const GaborBand& b, std::int32_t p) {
  const double step = static_cast<double>(b.dM) / b.tUp, centre = p * static_cast<double>(b.dM) / 2;
  const double reach = 9.0 * std::sqrt(b.s2 / 2.0);
  return {static_cast<std::int64_t>(std::ceil((centre - reach) / step)),
          static_cast<std::int64_t>(std::floor((centre + reach) / step))};
}

class DirectEngine {
 public:
  DirectEngine(const Complex* C, const GaborBand& b) : C_(C), b_(b) {}

  [[nodiscard]] bool Allocate() {
    const auto R = static_cast<std::size_t>(b_.R), N = static_cast<std::size_t>(b_.N);
    const auto count = static_cast<std::size_t>(b_.countFine);
    const auto fine = N * static_cast<std::size_t>(b_.fUp);
    const auto turnsT = N * static_cast<std::size_t>(b_.tUp);
    std::size_t freqLength = 0;
    for (std::int32_t u = -b_.hi; u <= b_.hi; ++u) {
      const FrequencyTaps f = FrequencyRange(b_, u);
      freqLength = std::max(freqLength, static_cast<std::size_t>(f.last - f.first + 1));
    }
    // taps of one output bin: the kernel points of its residue modulo fUp
    const std::size_t binTaps = freqLength / static_cast<std::size_t>(b_.fUp) + 1;
    // The class accumulator's rows carry `pad_` zero rows before and after, as far as the time
    // kernel reaches, so that every time tap runs over all R output rows.
    std::size_t timeTaps = 1;
    pad_ = 0;
    for (std::int32_t p = 0; p < 2; ++p) {
      const TimeTaps t = TimeRange(b_, p);
      timeTaps = std::max(timeTaps, static_cast<std::size_t>(t.last - t.first + 1));
      pad_ = std::max(pad_, std::max(-t.first, t.last) / b_.tUp + 1);
      timeKernel_[p] = Buffer<double>::Allocate(static_cast<std::size_t>(t.last - t.first + 1));
      if (!timeKernel_[p]) return false;
    }
    classSum_ = Buffer<Complex>::Zeroed(count * (R + 2 * static_cast<std::size_t>(pad_)));
    products_ = Buffer<Complex>::Allocate(N);
    timeSum_ = Buffer<Complex>::Allocate(count);
    binPhase_ = Buffer<Complex>::Allocate(count);
    bins_ = Buffer<std::int64_t>::Allocate(count);
    tapStart_ = Buffer<std::int32_t>::Allocate(count + 1);
    tapBin_ = Buffer<std::int32_t>::Allocate(count * binTaps);
    tapWeight_ = Buffer<double>::Allocate(count * binTaps);
    usedBins_ = Buffer<std::int32_t>::Allocate(N);
    partners_ = Buffer<std::int32_t>::Allocate(N);
    usedPhase_ = Buffer<Complex>::Allocate(N);
    used_ = Buffer<std::uint8_t>::Allocate(N);
    timeWeights_ = Buffer<double>::Allocate(timeTaps);
    timeSources_ = Buffer<const Complex*>::Allocate(timeTaps);
    binTurns_ = Buffer<Complex>::Allocate(2 * N);
    fineTurns_ = Buffer<Complex>::Allocate(2 * fine);
    timeTurns_ = Buffer<Complex>::Allocate(2 * turnsT);
    freqKernel_ = Buffer<double>::Allocate(freqLength);
    return classSum_ && products_ && timeSum_ && binPhase_ && bins_ && tapStart_ && tapBin_ &&
           tapWeight_ && usedBins_ && partners_ && usedPhase_ && used_ && timeWeights_ && timeSources_ && binTurns_ &&
           fineTurns_ && timeTurns_ && freqKernel_;
  }

  void Prepare() {
    const std::int32_t N = b_.N;
    const std::int64_t fine = static_cast<std::int64_t>(N) * b_.fUp, half = fine / 2;
    for (std::int32_t c = 0; c < b_.countFine; ++c) {
      std::int64_t at = b_.firstFine + c;
      // Centred rows start at the most negative frequency: the halves are exchanged (an odd
      // axis keeps its last bin in place).
      if (b_.centred && at < 2 * half) at = at < half ? at + half : at - half;
      bins_[c] = at;
    }
    FillTurns(binTurns_.data(), N);
    FillTurns(fineTurns_.data(), fine);
    FillTurns(timeTurns_.data(), static_cast<std::int64_t>(N) * b_.tUp);
    for (std::int32_t p = 0; p < 2; ++p) {
      const TimeTaps t = TimeRange(b_, p);
      const std::int64_t dM = b_.dM, tUp = b_.tUp;
      for (std::int64_t n = t.first; n <= t.last; ++n) {
        // tau with an exact integer numerator: (2 dM n - p dM tUp) / (2 tUp)
        const double tau = static_cast<double>(2 * dM * n - p * dM * tUp) / (2.0 * tUp);
        timeKernel_[p][static_cast<std::size_t>(n - t.first)] = std::exp(-tau * tau / b_.s2);
      }
    }
  }

  // The real frequency kernel of u, shared by both parities.
  void FrequencyKernel(std::int32_t u) {
    const FrequencyTaps f = FrequencyRange(b_, u);
    const double w = 2.0 * std::numbers::pi / (static_cast<double>(b_.N) * b_.fUp);
    const double centre = u * std::numbers::pi / b_.N;
    for (std::int64_t l = f.first; l <= f.last; ++l) {
      const double phi = w * static_cast<double>(l) - centre;
      freqKernel_[static_cast<std::size_t>(l - f.first)] = std::exp(-b_.s2 * phi * phi);
    }
    freq_ = f;
  }

  // The pairs of bin distance u and time distances of parity p in the band, gathered and
  // convolved along time into the image.
  void AddClass(std::int32_t u, std::int32_t p, double* image) {
    bool first = true;
    for (std::int32_t i = p; i <= b_.hi; i += 2) {
      const std::int32_t d = i + (u < 0 ? -u : u);
      if (d < b_.lo || d > b_.hi || (i == 0 && u < 0)) continue;
      AddPair(i, u, (i - p) / 2, first);
      first = false;
    }
    if (!first) ConvolveTime(u, p, image);
  }

 private:
  // The taps of every kept output bin for the bin distance u: the bins k its kernel reaches
  // that pass the Nyquist rule, with their weights; and the list of those bins.
  void FrequencyTapsOf(std::int32_t u) {
    const std::int32_t N = b_.N, fUp = b_.fUp;
    std::fill(used_.begin(), used_.end(), std::uint8_t{0});
    std::int32_t at = 0;
    for (std::int32_t c = 0; c < b_.countFine; ++c) {
      tapStart_[c] = at;
      const std::int64_t z = bins_[c];
      for (std::int64_t l = freq_.first + static_cast<std::int64_t>(Residue(z - freq_.first, fUp));
           l <= freq_.last; l += fUp) {
        const auto k = static_cast<std::int32_t>(Residue((z - l) / fUp, N));
        if (!PassesNyquist(k, u, N / 2)) continue;
        tapBin_[at] = k;
        tapWeight_[at] = freqKernel_[static_cast<std::size_t>(l - freq_.first)];
        ++at;
        used_[k] = 1;
      }
    }
    tapStart_[b_.countFine] = at;
    usedCount_ = 0;
    for (std::int32_t k = 0; k < N; ++k) {
      if (used_[k]) usedBins_[usedCount_++] = k;
    }
  }

  // The products of the pair distance (i, u), row by row, convolved along frequency and times
  // each output bin's phase, into the class accumulator `shift` rows later (written when
  // `first`, else added).
  void AddPair(std::int32_t i, std::int32_t u, std::int32_t shift, bool first) {
    const std::int32_t R = b_.R, N = b_.N, count = b_.countFine, rows = R - i;
    const std::int64_t n2 = 2 * static_cast<std::int64_t>(N);
    const std::int64_t fine2 = 2 * static_cast<std::int64_t>(N) * b_.fUp;
    FrequencyTapsOf(u);
    // The (0, 0) term has no partner of the other sign: it is halved against the doubling of
    // every real part. e^(-i dM i omega) at omega = 2 pi z/(N fUp) for each output bin.
    const double weight = i == 0 && u == 0 ? 0.5 : 1.0;
    const std::uint64_t twoDi =
        MulMod(2 * static_cast<std::uint64_t>(b_.dM), static_cast<std::uint64_t>(i),
               static_cast<std::uint64_t>(fine2));
    for (std::int32_t c = 0; c < count; ++c) {
      binPhase_[c] = weight * std::conj(fineTurns_[MulMod(twoDi, static_cast<std::uint64_t>(bins_[c]),
                                                         static_cast<std::uint64_t>(fine2))]);
    }
    // e^(i pi dM i (2k + u)/N) for each used bin k
    const std::uint64_t di = MulMod(static_cast<std::uint64_t>(b_.dM),
                                    static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(n2));
    Complex* rowStart = classSum_.data() + static_cast<std::size_t>(pad_) * count;
    if (first) {  // the rows that no product reaches
      std::fill(rowStart, rowStart + static_cast<std::size_t>(shift) * count, Complex(0.0, 0.0));
      std::fill(rowStart + static_cast<std::size_t>(shift + rows) * count,
                rowStart + static_cast<std::size_t>(R) * count, Complex(0.0, 0.0));
    }
    for (std::int32_t e = 0; e < usedCount_; ++e) {
      const std::int32_t k = usedBins_[e];
      partners_[e] = (k + u) & (N - 1);  // N is a power of two
      usedPhase_[e] = binTurns_[MulMod(di, Residue(2 * static_cast<std::int64_t>(k) + u, n2),
                                       static_cast<std::uint64_t>(n2))];
    }
    auto* p = reinterpret_cast<double*>(products_.data());
    const auto* chi = reinterpret_cast<const double*>(usedPhase_.data());
    for (std::int32_t m = 0; m < rows; ++m) {
      // conj(C[m][k]) C[m+i][k+u] e^(i pi dM i (2k + u)/N)
      const auto* x = reinterpret_cast<const double*>(C_ + static_cast<std::size_t>(m) * N);
      const auto* y = reinterpret_cast<const double*>(C_ + static_cast<std::size_t>(m + i) * N);
      for (std::int32_t e = 0; e < usedCount_; ++e) {
        const std::int32_t k = usedBins_[e], k2 = partners_[e];
        const double cr = x[2 * k] * y[2 * k2] + x[2 * k + 1] * y[2 * k2 + 1];
        const double ci = x[2 * k] * y[2 * k2 + 1] - x[2 * k + 1] * y[2 * k2];
        p[2 * k] = cr * chi[2 * e] - ci * chi[2 * e + 1];
        p[2 * k + 1] = cr * chi[2 * e + 1] + ci * chi[2 * e];
      }
      auto* out = reinterpret_cast<double*>(rowStart + static_cast<std::size_t>(m + shift) * count);
      const auto* phases = reinterpret_cast<const double*>(binPhase_.data());
      for (std::int32_t c = 0; c < count; ++c) {
        double re = 0.0, im = 0.0;
        for (std::int32_t t = tapStart_[c]; t < tapStart_[c + 1]; ++t) {
          const double w = tapWeight_[t];
          const std::int32_t k = tapBin_[t];
          re += w * p[2 * k];
          im += w * p[2 * k + 1];
        }
        const double pr = phases[2 * c], pi = phases[2 * c + 1];
        if (first) {
          out[2 * c] = pr * re - pi * im;
          out[2 * c + 1] = pr * im + pi * re;
        } else {
          out[2 * c] += pr * re - pi * im;
          out[2 * c + 1] += pr * im + pi * re;
        }
      }
    }
  }

  // The class accumulator convolved along time with the real kernel of parity p, times
  // e^(2 pi i u t/N) at the output time t = t' dM/tUp, real part into the image.
  void ConvolveTime(std::int32_t u, std::int32_t p, double* image) {
    const std::int32_t R = b_.R, tUp = b_.tUp, count = b_.countFine;
    const TimeTaps taps = TimeRange(b_, p);
    const double* kernel = timeKernel_[p].data();
    const double scale = 4.0 * b_.dM * static_cast<double>(b_.dM) /
                         (static_cast<double>(b_.N) * b_.N * b_.N * b_.fUp);
    // e^(2 pi i u t' dM/(N tUp)) = e^(i pi a/(N tUp)) with a = 2 u dM t' mod 2 N tUp
    const auto modulus = 2 * static_cast<std::uint64_t>(b_.N) * static_cast<std::uint64_t>(tUp);
    const std::uint64_t perStep =
        MulMod(Residue(2 * static_cast<std::int64_t>(u), static_cast<std::int64_t>(modulus)),
               static_cast<std::uint64_t>(b_.dM), modulus);
    const Complex* rowStart = classSum_.data() + static_cast<std::size_t>(pad_) * count;
    Complex* Y = timeSum_.data();
    std::uint64_t a = 0;
    for (std::int32_t r = 0; r < R; ++r) {
      for (std::int32_t q = 0; q < tUp; ++q) {
        // kernel index n = q + tUp j reaches row r from row r - j (a padding row past the ends)
        std::size_t n = 0;
        for (std::int64_t j = CeilDiv(taps.first - q, tUp); q + tUp * j <= taps.last; ++j) {
          timeWeights_[n] = kernel[static_cast<std::size_t>(q + tUp * j - taps.first)];
          timeSources_[n] = rowStart + (r - j) * static_cast<std::ptrdiff_t>(count);
          ++n;
        }
        Combine(timeWeights_.data(), timeSources_.data(), n, Y, static_cast<std::size_t>(count));
        const Complex turn = timeTurns_[a];
        const double tr = scale * turn.real(), ti = scale * turn.imag();
        double* to = image + (static_cast<std::size_t>(r) * tUp + q) * count;
        const auto* from = reinterpret_cast<const double*>(Y);
        for (std::int32_t c = 0; c < count; ++c) to[c] += tr * from[2 * c] - ti * from[2 * c + 1];
        a += perStep;
        if (a >= modulus) a -= modulus;
      }
    }
  }

  const Complex* C_;
  GaborBand b_;
  FrequencyTaps freq_;
  std::int64_t pad_ = 0;
  std::int32_t usedCount_ = 0;
  Buffer<Complex> classSum_, products_, timeSum_, binPhase_, usedPhase_;
  Buffer<std::int64_t> bins_;
  Buffer<std::int32_t> tapStart_, tapBin_, usedBins_, partners_;
  Buffer<double> tapWeight_, timeWeights_;
  Buffer<const Complex*> timeSources_;
  Buffer<std::uint8_t> used_;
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

Status DirectGaborBand(const Complex* C, const GaborBand& band, double* image) {
  DirectEngine engine(C, band);
  if (!engine.Allocate()) return kNoMemory;
  engine.Prepare();
  for (std::int32_t u = -band.hi; u <= band.hi; ++u) {
    engine.FrequencyKernel(u);
    for (std::int32_t p = 0; p < 2; ++p) engine.AddClass(u, p, image);
  }
  return kOk;
}

}  // namespace zel::tf
