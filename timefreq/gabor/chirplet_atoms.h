// Gaussian chirplets, the atoms of the adaptive decomposition. An atom of parameters
// (alpha, t0, omega0, beta) is, for d = n - t0,
//
//   g[n] = (alpha/pi)^(1/4) * exp(-alpha d^2 / 2) * exp(i (omega0 + beta d / 2) d)
//
// a unit-energy Gaussian envelope of variance 1/alpha whose instantaneous frequency is
// omega0 + beta d. Beyond 9 standard deviations the envelope is below exp(-40.5), under the
// rounding of any sample it is added to, so atoms are only ever generated over that support.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fft/fft.h"
#include "timefreq/host/codes.h"

namespace zel::tf {

// Four doubles per atom, in the order of the host's parameter records.
struct Chirplet {
  double alpha;   // 1/sigma^2, in 1/samples^2
  double t0;      // time centre, in samples
  double omega0;  // frequency at t0, in radians per sample
  double beta;    // chirp rate, in radians per sample^2
};

// Supports reach this many standard deviations either side of the centre.
inline constexpr double kSupportDeviations = 9.0;

// True when the parameters can place an atom: all finite and alpha > 0.
bool IsPlaceable(const Chirplet& atom);

// The atom sampled at n = 0 .. m-1 of a buffer whose index 0 is signal index `origin`:
// out[2n], out[2n+1] = re, im of g[origin + n].
void MakeChirplet(const Chirplet& atom, double origin, std::int64_t m, double* out);

// An inclusive range of signal indices; empty when first > last.
struct SampleRange {
  std::int64_t first = 0;
  std::int64_t last = -1;
  bool empty() const { return first > last; }
  std::int64_t size() const { return empty() ? 0 : last - first + 1; }
};

// floor / ceil / trunc of v as an index clamped into [lo, hi] (NaN gives lo): bounds computed in
// doubles from the host's parameters never overflow an integer.
std::int64_t FloorIndex(double v, std::int64_t lo, std::int64_t hi);
std::int64_t CeilIndex(double v, std::int64_t lo, std::int64_t hi);
std::int64_t TruncIndex(double v, std::int64_t lo, std::int64_t hi);

// Supports of the three places that generate atoms, each as its own rule:
// the real transform: w = min(len - 1, 9/sqrt(alpha)), from trunc(t0 - w) to ceil(t0 + w), not
// clipped to the signal (the atom's own buffer starts at `first`); empty when it misses [0, len).
SampleRange RealTransformSupport(const Chirplet& atom, std::int64_t len);
// the real expansion: v = floor(9/sqrt(alpha) + 0.5), at most len - 1, from floor(t0 - v) to
// floor(t0 + v), not clipped; empty when it misses [0, len).
SampleRange RealExpansionSupport(const Chirplet& atom, std::int64_t len);
// the complex transform and expansion: from max(0, trunc(t0 - 9/sqrt(alpha))) to
// min(ceil(t0 + 9/sqrt(alpha)) + 1, len) - 1, inside [0, len).
SampleRange ComplexSupport(const Chirplet& atom, std::int64_t len);

// True when omega0 mod 2 pi lies in [0, pi): the atom is read as a positive frequency.
bool IsPositiveFrequency(double omega0);

// The real waveform of a complex sequence z (P a power of two, interleaved re/im, P values):
// the Hermitian spectrum equal to Z = FFT(z) on the kept half (bins 0 .. P/2, with Z[0] and
// Z[P/2] taken as real parts) when positive, else the conjugated mirror of the other half
// (bins 1 .. P/2-1 from conj Z[P - k]), inverted to P reals written to x. For z concentrated in
// the kept half this is 2 Re z. scratch holds 3P doubles; the plan has length P.
[[nodiscard]] Status SpectralRealPart(const fft::FFTPlan* plan, const double* z, std::int32_t P,
                                      bool positive, double* x, double* scratch);

// Plans of power-of-two lengths, acquired on first use and held until the end of a call.
class PowerOfTwoPlans {
 public:
  PowerOfTwoPlans() = default;
  ~PowerOfTwoPlans();
  PowerOfTwoPlans(const PowerOfTwoPlans&) = delete;
  PowerOfTwoPlans& operator=(const PowerOfTwoPlans&) = delete;
  // The plan of length n (a power of two below 2^31); null when memory runs out.
  const fft::FFTPlan* Get(std::int64_t n);

 private:
  fft::FFTPlan* plans_[32] = {};
};

// The smallest power of two >= n (1 for n <= 1).
std::int64_t PowerOfTwoAtLeast(std::int64_t n);

}  // namespace zel::tf
