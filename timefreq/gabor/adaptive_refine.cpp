// Refinement of a proposed atom. For a Gaussian chirplet in the residual, log |<x, g>|^2 over
// the atom's time and frequency is a quadratic form, so three frequencies at each of two times
// determine it: per time a parabola in frequency (curvature k_s, peak omega*_s, peak height
// P_s), the ridge slope F between the two peaks, and from those the scale, chirp rate, time
// centre and frequency of the chirplet that would produce them.
//
//   time t0 - b:  E[-1][-1]  E[-1][0]  E[-1][+1]     frequencies omega0 - c, omega0, omega0 + c
//   time t0 + b:  E[+1][-1]  E[+1][0]  E[+1][+1]
#include <cmath>
#include <numbers>

#include "timefreq/gabor/adaptive_pursuit.h"

namespace zel::tf {

AtomProduct InnerProduct(const double* x, std::int64_t len, bool complex, const Chirplet& atom) {
  AtomProduct p;
  const SampleRange support = ComplexSupport(atom, len);
  if (support.empty()) return p;
  const double scale = std::sqrt(std::sqrt(atom.alpha / std::numbers::pi));  // (alpha/pi)^(1/4)
  for (std::int64_t n = support.first; n <= support.last; ++n) {
    const double d = static_cast<double>(n) - atom.t0;
    const double envelope = scale * std::exp(-0.5 * atom.alpha * d * d);
    const double phase = (atom.omega0 + 0.5 * atom.beta * d) * d;
    const double gr = envelope * std::cos(phase), gi = envelope * std::sin(phase);
    if (complex) {  // x conj(g)
      const double xr = x[2 * n], xi = x[2 * n + 1];
      p.re += xr * gr + xi * gi;
      p.im += xi * gr - xr * gi;
    } else {
      p.re += x[n] * gr;
      p.im -= x[n] * gi;
    }
  }
  return p;
}

namespace {

double Energy(const double* x, std::int64_t len, bool complex, const Chirplet& atom) {
  const AtomProduct p = InnerProduct(x, len, complex, atom);
  return p.re * p.re + p.im * p.im;
}

}  // namespace

Chirplet RefineChirplet(const double* x, std::int64_t len, bool complex, const Chirplet& found,
                        double b, double c, std::int32_t iterations, std::int32_t chirpMode) {
  if (iterations < 1 || std::abs(found.omega0) < 1e-8) return found;
  const double ae = found.alpha, t0 = found.t0, w0 = found.omega0;
  double S = found.beta;                     // chirp of the grid atoms
  double B = 0;                              // best grid energy so far
  double tb = t0, wb = w0, br = found.beta;  // its point and chirp
  for (std::int32_t round = 0;;) {
    double E[2][3];
    for (int si = 0; si < 2; ++si) {
      for (int q = 0; q < 3; ++q) {
        const Chirplet g{ae, t0 + (2 * si - 1) * b, w0 + (q - 1) * c, S};
        E[si][q] = Energy(x, len, complex, g);
      }
    }
    double k[2], wstar[2], P[2];
    for (int si = 0; si < 2; ++si) {
      const double Z = std::log(E[si][0] * E[si][2] / (E[si][1] * E[si][1]));
      const double A = std::log(E[si][0] / E[si][2]);
      k[si] = -Z / (4 * c * c);
      wstar[si] = w0 + c * A / (2 * Z);
      P[si] = (wstar[si] - w0) * (wstar[si] - w0) * k[si] + std::log(E[si][1]) / 2;
    }
    const double F = (wstar[1] - wstar[0]) / (2 * b);

    // The model update.
    double alpha, beta;
    if (std::abs(F) < 1e-8 || std::abs((S - F) / F) < 0.001 || chirpMode == 1) {
      beta = S;
      alpha = 1 / (k[0] + k[1]) - ae;
    } else {
      const double rho = ae / (F - S);
      beta = ae / (k[0] + k[1]) / (1 + rho * rho) / (F - S) + S;
      alpha = rho * (beta - F);
    }
    const double tNew = t0 + (P[0] - P[1]) * (1 / alpha + 1 / ae) / (-2 * b);
    const double wNew = wstar[0] + F * (tNew - (t0 - b));
    const bool valid = k[0] > 0 && k[1] > 0 && alpha > 0;

    // The best grid point, scanned row by row, the first maximum winning (NaN never wins).
    double J = -1;
    int bs = 0, bq = 0;
    for (int si = 0; si < 2; ++si) {
      for (int q = 0; q < 3; ++q) {
        if (E[si][q] > J) {
          J = E[si][q];
          bs = si;
          bq = q;
        }
      }
    }
    if (J > B) {
      B = J;
      br = S;
      tb = t0 + (2 * bs - 1) * b;
      wb = w0 + (bq - 1) * c;
    }
    if (valid) return Chirplet{alpha, tNew, wNew, beta};
    S = F;
    if (++round >= iterations) return Chirplet{ae, tb, wb, br};
  }
}

}  // namespace zel::tf
