// Test-side reference of the adaptive family, written from the definitions and independent of
// the library's code: chirplets sample by sample, the real part taken in the spectrum by a direct
// DFT, the supports of the real and complex transforms, and host arrays of atoms.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace zel::test {

using cd = std::complex<double>;
inline constexpr double kPi = std::numbers::pi;

struct Atom {
  ChirpletParams p;
  cd c;
};

// g at signal index n.
inline cd Chirp(const ChirpletParams& a, double n) {
  const double d = n - a.t0;
  return std::pow(a.alpha / kPi, 0.25) * std::exp(-a.alpha * d * d / 2) *
         std::exp(cd(0, (a.omega0 + a.beta * d / 2) * d));
}

// The real waveform of z (P values) by direct DFTs: a Hermitian spectrum from the kept half.
inline std::vector<double> DirectSpectralRealPart(const std::vector<cd>& z, bool positive) {
  const size_t P = z.size();
  std::vector<cd> Z(P), H(P);
  for (size_t k = 0; k < P; ++k) {
    for (size_t n = 0; n < P; ++n) Z[k] += z[n] * std::polar(1.0, -2 * kPi * double(k * n % P) / P);
  }
  H[0] = Z[0].real();
  for (size_t k = 1; 2 * k < P; ++k) {
    H[k] = positive ? Z[k] : std::conj(Z[P - k]);
    H[P - k] = std::conj(H[k]);
  }
  if (P % 2 == 0 && P > 1) H[P / 2] = Z[P / 2].real();
  std::vector<double> x(P);
  for (size_t n = 0; n < P; ++n) {
    cd s = 0;
    for (size_t k = 0; k < P; ++k) s += H[k] * std::polar(1.0, 2 * kPi * double(k * n % P) / P);
    x[n] = s.real() / double(P);
  }
  return x;
}

inline bool Positive(double omega0) {
  const double t = omega0 / (2 * kPi);
  return t - std::floor(t) < 0.5;
}

inline size_t PowerOfTwo(size_t m) {
  size_t p = 1;
  while (p < m) p *= 2;
  return p;
}

// One atom's real waveform over [first, last] (not clipped), added to y inside [0, len).
inline void AddRealWaveform(const Atom& a, int64_t first, int64_t last, std::vector<double>& y) {
  const auto len = static_cast<int64_t>(y.size());
  if (first > last || first >= len || last < 0) return;
  const auto m = static_cast<size_t>(last - first + 1);
  std::vector<cd> z(PowerOfTwo(m));
  for (size_t i = 0; i < m; ++i) z[i] = a.c * Chirp(a.p, double(first) + double(i));
  const auto x = DirectSpectralRealPart(z, Positive(a.p.omega0));
  for (size_t i = 0; i < m; ++i) {
    const int64_t n = first + int64_t(i);
    if (n >= 0 && n < len) y[n] += x[i];
  }
}

// The real transform's support: w = min(len - 1, 9/sqrt(alpha)), trunc(t0 - w) .. ceil(t0 + w).
inline void AddRealTransformAtom(const Atom& a, std::vector<double>& y) {
  const double w = std::min(double(y.size()) - 1, 9 / std::sqrt(a.p.alpha));
  AddRealWaveform(a, int64_t(std::trunc(a.p.t0 - w)), int64_t(std::ceil(a.p.t0 + w)), y);
}

// The real expansion's support: v = floor(9/sqrt(alpha) + 0.5) <= len - 1, floor(t0 -+ v).
inline void AddRealExpansionAtom(const Atom& a, std::vector<double>& y) {
  const double v = std::min(std::floor(9 / std::sqrt(a.p.alpha) + 0.5), double(y.size()) - 1);
  AddRealWaveform(a, int64_t(std::floor(a.p.t0 - v)), int64_t(std::floor(a.p.t0 + v)), y);
}

// The complex support: max(0, trunc(t0 - 9/sqrt(alpha))) .. min(ceil(t0 + 9/sqrt(alpha)) + 1,
// len) - 1; y holds len complex values.
inline void AddComplexAtom(const Atom& a, std::vector<cd>& y) {
  const auto len = static_cast<int64_t>(y.size());
  const double reach = 9 / std::sqrt(a.p.alpha);
  const int64_t first = std::max<int64_t>(0, int64_t(std::trunc(a.p.t0 - reach)));
  const int64_t last = std::min<int64_t>(int64_t(std::ceil(a.p.t0 + reach)) + 1, len) - 1;
  for (int64_t n = first; n <= last; ++n) y[n] += a.c * Chirp(a.p, double(n));
}

// The atoms of a transform's outputs.
inline std::vector<Atom> AtomsOf(const HostArray& parameters, const HostArray& coefficients) {
  std::vector<Atom> atoms(parameters.dim(0));
  const auto* p = parameters.data<ChirpletParams>();
  const auto* c = coefficients.data<cd>();
  for (size_t i = 0; i < atoms.size(); ++i) atoms[i] = Atom{p[i], c[i]};
  return atoms;
}

// Host arrays holding atoms: a ChirpletParams array (dimension = count) and the coefficients.
inline HostArray ParameterArray(const std::vector<Atom>& atoms) {
  HostArray a(10, {int32_t(4 * atoms.size())});
  auto* p = a.data<ChirpletParams>();
  for (size_t i = 0; i < atoms.size(); ++i) p[i] = atoms[i].p;
  *static_cast<int32_t*>(*a.handle()) = int32_t(atoms.size());
  return a;
}

inline HostArray CoefficientArray(const std::vector<Atom>& atoms) {
  HostArray a(13, {int32_t(atoms.size())});
  for (size_t i = 0; i < atoms.size(); ++i) a.data<cd>()[i] = atoms[i].c;
  return a;
}

// sum c g over all samples (no truncation), len complex values.
inline std::vector<cd> DirectComplexSum(const std::vector<Atom>& atoms, int32_t len) {
  std::vector<cd> y(len);
  for (const Atom& a : atoms) {
    for (int32_t n = 0; n < len; ++n) y[n] += a.c * Chirp(a.p, n);
  }
  return y;
}

}  // namespace zel::test
