// Entropy measures of a coefficient vector. Each is one pass; the sums run in index order so that
// a node's value does not depend on how the caller got its coefficients.
#include "wavelet/entropy.h"

#include <cmath>

#include "wavelet/entry.h"
#include "wavelet/wavra.h"

namespace zel::wav {

Status ComputeEntropy(const double* s, std::int64_t n, std::int32_t type, double x, double* value) {
  if (n < 0) n = 0;
  double sum = 0.0;
  switch (type) {
    case EntropyShannon:
      for (std::int64_t i = 0; i < n; ++i) {
        const double e = s[i] * s[i];
        if (s[i] != 0.0) sum -= e * std::log(e);
      }
      break;
    case EntropyThreshold:
      for (std::int64_t i = 0; i < n; ++i) sum += std::fabs(s[i]) > x ? 1.0 : 0.0;
      break;
    case EntropySure: {
      const double x2 = x * x;
      double above = 0.0;
      for (std::int64_t i = 0; i < n; ++i) {
        const double e = s[i] * s[i];
        if (e > x2) {
          above += 1.0;
        } else {
          sum += e;
        }
      }
      sum += above * x2 + (2.0 * above - static_cast<double>(n));
      break;
    }
    case EntropyNorm:
      for (std::int64_t i = 0; i < n; ++i) sum += std::pow(std::fabs(s[i]), x);
      break;
    case EntropyLogEnergy:
      for (std::int64_t i = 0; i < n; ++i) {
        if (s[i] != 0.0) sum += std::log(s[i] * s[i]);
      }
      break;
    case EntropyUser:
      sum = x;
      break;
    default:
      return kBadTableChoice;
  }
  *value = sum;
  return kOk;
}

Status CheckEntropySettings(std::int32_t type, double x) {
  if (type < EntropyShannon || type > EntropyUser) return kBadTableChoice;
  if ((type == EntropyThreshold || type == EntropySure) && !(x > 0.0)) {
    return kBadEntropyParameter;
  }
  if (type == EntropyNorm && !(x >= 1.0)) return kBadEntropyParameter;
  return kOk;
}

}  // namespace zel::wav
