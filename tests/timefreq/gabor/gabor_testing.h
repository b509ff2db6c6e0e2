// What the Gabor tests share: settings holding their window as a host array, and the
// one-dimensional transform's closed form evaluated in long double.
#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace zel::test {

struct GaborWindowSettings {
  HostArray window;
  GaborSettings record;
  GaborWindowSettings(const std::vector<double>& w, int32_t dM, int32_t N)
      : window(10, {static_cast<int32_t>(w.size())}) {
    std::copy(w.begin(), w.end(), window.data<double>());
    record = GaborSettings{window.handle(), dM, N};
  }
};

// C[m][k] = sum_{n<L} x~[(m dM - L/2 + n) mod e] g[n] e^(-2 pi i k (n + m dM)/N), with x~ the
// signal padded to e = dM ceil(len/dM) samples.
inline std::vector<std::complex<double>> GaborClosedForm(const std::vector<std::complex<double>>& x,
                                                         const std::vector<double>& g, int64_t dM,
                                                         int64_t N) {
  const int64_t len = x.size(), L = g.size(), R = (len + dM - 1) / dM, e = R * dM;
  std::vector<std::complex<double>> C(R * N);
  for (int64_t m = 0; m < R; ++m) {
    for (int64_t k = 0; k < N; ++k) {
      std::complex<long double> sum = 0;
      for (int64_t n = 0; n < L; ++n) {
        const int64_t at = (((m * dM - L / 2 + n) % e) + e) % e;
        if (at >= len) continue;
        const long double angle =
            -2 * std::numbers::pi_v<long double> * ((k * (n + m * dM)) % N) / N;
        sum += std::complex<long double>(x[at].real(), x[at].imag()) *
               static_cast<long double>(g[n]) * std::polar(1.0L, angle);
      }
      C[m * N + k] = {static_cast<double>(sum.real()), static_cast<double>(sum.imag())};
    }
  }
  return C;
}

}  // namespace zel::test
