// Tables of the built-in wavelets, computed on first use from their definitions:
//   MexicanHat  psi(x) = 2 / (sqrt(3) pi^(1/4)) (1 - x^2) exp(-x^2 / 2)
//   Morlet      psi(x) = exp(-x^2 / 2) cos(5x)
//     on xi_k = -8 + 16k/1023 (delta = 16/1023); the stored grid holds xi_k in single precision.
//   Meyer       psi(x) = 1/8 sum_{m=6}^{21} A(pi m / 8) cos(pi m (x + 1/2) / 8)
//     on x_k = -8 + k/64 (delta = 1/64): the inverse Fourier series of the Meyer wavelet over the
//     period 16 of the grid, keeping the frequencies 2 pi m / 16 inside its band [2pi/3, 8pi/3].
#include "wavelet/builtin_wavelets.h"

#include <cmath>
#include <numbers>

namespace zel::wav {
namespace {

constexpr double kPi = std::numbers::pi;

double MexicanHatAt(double x) {
  const double norm = 2.0 / (std::sqrt(3.0) * std::pow(kPi, 0.25));
  return norm * (1.0 - x * x) * std::exp(-0.5 * x * x);
}

double MorletAt(double x) {
  return std::exp(-0.5 * x * x) * std::cos(5.0 * x);
}

// nu(t) = t^4 (35 - 84 t + 70 t^2 - 20 t^3): the smooth step from 0 to 1 of the Meyer window.
double MeyerStep(double t) {
  return t * t * t * t * (35.0 - 84.0 * t + 70.0 * t * t - 20.0 * t * t * t);
}

// |Fourier transform| of the Meyer wavelet: rises on [2pi/3, 4pi/3], falls on (4pi/3, 8pi/3].
double MeyerSpectrum(double w) {
  if (w >= 2.0 * kPi / 3.0 && w <= 4.0 * kPi / 3.0) {
    return std::sin(kPi / 2.0 * MeyerStep(3.0 * w / (2.0 * kPi) - 1.0));
  }
  if (w > 4.0 * kPi / 3.0 && w <= 8.0 * kPi / 3.0) {
    return std::cos(kPi / 2.0 * MeyerStep(3.0 * w / (4.0 * kPi) - 1.0));
  }
  return 0.0;
}

double MeyerAt(double x) {
  double sum = 0.0;
  for (int m = 6; m <= 21; ++m) {
    sum += MeyerSpectrum(kPi * m / 8.0) * std::cos(kPi * m * (x + 0.5) / 8.0);
  }
  return sum / 8.0;
}

struct Tables {
  double grid[3][kBuiltinTableLength];
  double integrated[3][kBuiltinTableLength];

  Tables() {
    constexpr int n = kBuiltinTableLength;
    for (int k = 0; k < n; ++k) {
      const double xi = -8.0 + 16.0 * k / (n - 1);
      const double rounded = static_cast<double>(static_cast<float>(xi));
      grid[MexicanHat][k] = rounded;
      grid[Morlet][k] = rounded;
      grid[Meyer][k] = -8.0 + k / 64.0;
    }
    const double fine = 16.0 / (n - 1);
    double hat = 0.0, morlet = 0.0, meyer = 0.0;
    for (int k = 0; k < n; ++k) {
      // The running sum includes its own sample.
      const double xi = -8.0 + 16.0 * k / (n - 1);
      hat += MexicanHatAt(xi) * fine;
      morlet += MorletAt(xi) * fine;
      meyer += MeyerAt(grid[Meyer][k]) / 64.0;
      integrated[MexicanHat][k] = hat;
      integrated[Morlet][k] = morlet;
      integrated[Meyer][k] = meyer;
    }
  }
};

}  // namespace

bool BuiltinWaveletTable(std::int32_t code, WaveletTable* table) {
  if (code != MexicanHat && code != Meyer && code != Morlet) return false;
  static const Tables tables;  // built by the first caller; others wait for it
  *table = WaveletTable{tables.grid[code], tables.integrated[code], kBuiltinTableLength};
  return true;
}

}  // namespace zel::wav
