// Fuzzes CWT: wavelet type, time step, scales (including zero, negative and NaN ones), signal
// and user wavelet from the input. Every call must return a listed code; a successful one must
// equal the rule computed directly (two correlations one sample apart), which checks the
// correlation kernels' blocks, tap ranges and padding on odd lengths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "wavelet/wavra.h"

namespace {

double ScaleFrom(uint8_t b) {
  if (b == 0) return 0.0;
  if (b == 1) return -1.0;
  if (b == 2) return std::nan("");
  return (b - 2) / 8.0;  // up to 31.75: wavelets of up to 509 samples
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const int type = in.Byte() % 5;  // 4 is refused
  const int step = in.Byte() % 6;  // 0 is refused
  const int scaleCount = in.Byte() % 7;
  const int userCount = in.Byte() % 33;  // 0 and 1 are refused
  const double dt = in.Byte() / 16.0;    // 0 is refused
  std::vector<double> scales(scaleCount), user(userCount);
  for (double& a : scales) a = ScaleFrom(in.Byte());
  for (double& v : user) v = in.Sample();
  std::vector<double> x;
  while (!in.Empty() && x.size() < 200) x.push_back(in.Sample());
  const int n = int(x.size());
  if (n == 0) x.push_back(0.0);  // a valid pointer for the n = 0 call

  const int rows = step > 0 ? n / step : 0;
  std::vector<double> out(size_t(rows) * scaleCount + 1, 0.0), grid(1024), table(1024);
  CoeffMox record{grid.data(), 0, table.data(), 0};
  const int32_t code = CWT(x.data(), n, type, user.data(), userCount, dt, scales.data(), scaleCount,
                           step, out.data(), &record);
  if (code != 0) {
    if (code != 1 && code != 11 && code != 22) std::abort();
    return 0;
  }

  // The rule, directly from the returned grid and table (for the user's wavelet: integrated).
  const int g = record.firstCount;
  std::vector<double> integrated(table.begin(), table.begin() + g);
  if (type == 3) {
    for (int k = 1; k < g; ++k) integrated[k] += integrated[k - 1];
  }
  const double span = grid[g - 1] - grid[0], delta = grid[1] - grid[0];
  auto at = [&](long t) { return t >= 0 && t < n ? x[t] : 0.0; };
  for (int j = 0; j < scaleCount; ++j) {
    const double a = scales[j];
    const long length = long(std::floor(span * a)) + 1;
    std::vector<double> w(length);
    for (long k = 0; k < length; ++k) {
      w[k] = integrated[std::min<long>(long(std::floor(k / (a * delta))), g - 1)];
    }
    const long e = length >= 2 ? (length - 2) / 2 : 0;
    for (int i = 0; i < rows; ++i) {
      const long s = long(i) * step + e - (length - 1);
      double diff = 0.0, magnitude = 0.0;
      for (long m = 0; m < length; ++m) {
        diff += w[m] * (at(s + 1 + m) - at(s + m));
        magnitude += std::abs(w[m]) * (std::abs(at(s + 1 + m)) + std::abs(at(s + m)));
      }
      const double expected = -std::sqrt(j + 1.0) * diff;
      if (std::abs(out[size_t(i) * scaleCount + j] - expected) >
          1e-12 * std::sqrt(j + 1.0) * (1.0 + magnitude)) {
        std::abort();
      }
    }
  }
  if (out.back() != 0.0) std::abort();  // nothing past the last row
  return 0;
}
