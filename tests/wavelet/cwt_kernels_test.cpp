// Correlation kernels of the CWT: the widest kernel of this processor, the portable one, the
// polyphase and the strided ones against a plain sum, over tap counts around the kernels' chunk
// sizes, block remainders and signals shorter or longer than the filter.
#include "wavelet/cwt_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/wavelet/wavelet_testing.h"

namespace zel::wav {
namespace {

TEST(CwtKernels, EveryKernelIsThePlainSum) {
  std::mt19937_64 rng(31);
  for (int taps : {1, 2, 15, 16, 17, 31, 32, 33, 47, 100, 301}) {
    const auto d = test::RandomSignal(std::size_t(taps), rng);
    for (int n : {1, 7, 64, 65, 250}) {
      // The signal sits at [pad + start, ...) of a zero buffer; the correlation starts `lead`
      // samples before it, as the transform's does.
      const std::int64_t pad = taps + kCorrelationPad, lead = taps / 2;
      std::vector<double> buffer(std::size_t(n + 2 * pad), 0.0);
      const auto x = test::RandomSignal(std::size_t(n), rng);
      std::copy(x.begin(), x.end(), buffer.begin() + pad);
      const double* xs = buffer.data() + pad - lead;
      for (int step : {1, 2, 3, 7, 16, 17}) {
        const std::int64_t count = (n + lead) / step + 1;
        SCOPED_TRACE(::testing::Message()
                     << "taps " << taps << " n " << n << " step " << step << " count " << count);
        std::vector<double> expected(std::size_t(count), 0.0);
        double scale = 1.0;
        for (std::int64_t i = 0; i < count; ++i) {
          for (int m = 0; m < taps; ++m) {
            expected[i] += d[m] * xs[i * step + m];
            scale += std::abs(d[m] * xs[i * step + m]);
          }
        }
        std::vector<double> got(std::size_t(count) + 1, 7.0);
        std::vector<double> scratch(std::size_t(CorrelationScratch(count, taps, step)));
        Correlate(d.data(), taps, xs, lead, lead + n, step, count, got.data(), scratch.data());
        for (std::int64_t i = 0; i < count; ++i) ASSERT_NEAR(got[i], expected[i], 1e-14 * scale);
        EXPECT_EQ(got[count], 7.0);
        if (step != 1) continue;
        for (auto choice : {CorrelationKernel::kBest, CorrelationKernel::kPortable}) {
          std::vector<double> unit(std::size_t(count) + 1, 7.0);
          CorrelateUnitStepWith(choice, d.data(), taps, xs, lead, lead + n, count, unit.data());
          for (std::int64_t i = 0; i < count; ++i) {
            ASSERT_NEAR(unit[i], expected[i], 1e-14 * scale) << int(choice) << " " << i;
          }
          EXPECT_EQ(unit[count], 7.0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel::wav
