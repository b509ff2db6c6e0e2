// The decomposition's analysis kernel against the one-level filter bank: every node length from
// one sample up, filters of fixed (up to 20 taps) and run-time length, every mode the packets
// use, the kept count up to the analysis length.
#include "wavelet/packet_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"

namespace zel::wav {
namespace {

TEST(PacketAnalyse, EqualsTheFilterBankToRounding) {
  std::mt19937_64 rng(31);
  std::vector<test::FilterBankPair> pairs = test::ReconstructingPairs();
  pairs.push_back(test::OrthogonalPair("db22", test::DaubechiesLowpass(11)));  // run-time taps
  for (const auto& f : pairs) {
    const int32_t nLo = int32_t(f.lo.size()), nHi = int32_t(f.hi.size());
    const int32_t extension = ExtensionLength(nLo, nHi);
    AlignedPair pair;
    ASSERT_EQ(pair.Build(f.lo.data(), nLo, f.hi.data(), nHi), kOk);
    for (int32_t m : {1, 2, 3, 4, 5, 8, 9, 17, 64, 101}) {
      const auto x = test::RandomSignal(m, rng);
      for (int32_t mode :
           {ExtZero, ExtSymmetric, ExtPeriodic, ExtWindowedSymmetric, ExtLinear, ExtQuadratic}) {
        if ((mode == ExtLinear && m < 2) || (mode == ExtQuadratic && m < 3)) continue;
        SCOPED_TRACE(f.name + " m " + std::to_string(m) + " mode " + std::to_string(mode));
        const int32_t k = int32_t(AnalysisLength(m, extension, 1));
        std::vector<double> a(k), d(k);
        ASSERT_EQ(Analyse(x.data(), m, f.lo.data(), nLo, f.hi.data(), nHi, nullptr, nullptr, mode,
                          1, a.data(), k, d.data(), k),
                  kOk);
        // Sums of large terms cancel in the highpass of the linear and quadratic extensions: the
        // rounding is relative to the largest output.
        double scale = 1.0;
        for (int32_t i = 0; i < k; ++i) scale = std::max({scale, std::fabs(a[i]), std::fabs(d[i])});
        for (int32_t keep : {k, (k + 1) / 2}) {
          std::vector<double> scratch(PacketScratch(m, extension));
          std::vector<double> low(keep + 1, 7.0), high(keep + 1, 7.0);
          ASSERT_EQ(PacketAnalyse(x.data(), m, pair.lo(), pair.hi(), extension, mode, low.data(),
                                  high.data(), keep, scratch.data()),
                    kOk);
          for (int32_t i = 0; i < keep; ++i) {
            EXPECT_NEAR(low[i], a[i], 1e-14 * scale) << i;
            EXPECT_NEAR(high[i], d[i], 1e-14 * scale) << i;
          }
          EXPECT_EQ(low[keep], 7.0);
          EXPECT_EQ(high[keep], 7.0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace zel::wav
