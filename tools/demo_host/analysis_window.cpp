// Symmetric windows over m = 0 … L − 1 (x = m / (L − 1)): the cosine sums
//   w(x) = a0 − a1·cos(2πx) + a2·cos(4πx)
// (Hann 0.5/0.5, Hamming 0.54/0.46, Blackman 0.42/0.5/0.08) and a Gaussian whose standard
// deviation is a sixth of the length, so it falls to about 1% at the ends.
#include "tools/demo_host/analysis_window.h"

#include <cmath>
#include <numbers>

namespace demo {

std::vector<double> MakeWindow(WindowType type, int length) {
  if (length <= 0) return {};
  std::vector<double> window(static_cast<size_t>(length), 1.0);
  if (length == 1) return window;
  const double span = length - 1;
  for (int m = 0; m < length; ++m) {
    const double x = m / span;
    const double c1 = std::cos(2.0 * std::numbers::pi * x);
    const double c2 = std::cos(4.0 * std::numbers::pi * x);
    double w = 1.0;
    switch (type) {
      case WindowType::kHann:
        w = 0.5 - 0.5 * c1;
        break;
      case WindowType::kHamming:
        w = 0.54 - 0.46 * c1;
        break;
      case WindowType::kBlackman:
        w = 0.42 - 0.5 * c1 + 0.08 * c2;
        break;
      case WindowType::kRectangular:
        w = 1.0;
        break;
      case WindowType::kGaussian: {
        const double u = (m - span / 2.0) / (length / 6.0);
        w = std::exp(-0.5 * u * u);
        break;
      }
    }
    window[static_cast<size_t>(m)] = w;
  }
  return window;
}

std::string WindowName(WindowType type) {
  switch (type) {
    case WindowType::kHann:
      return "hann";
    case WindowType::kHamming:
      return "hamming";
    case WindowType::kBlackman:
      return "blackman";
    case WindowType::kRectangular:
      return "rectangular";
    case WindowType::kGaussian:
      return "gaussian";
  }
  return "window";
}

}  // namespace demo
