// The per-frame loops, every variant the build has, against plain formulas: lengths around the
// vector widths (so that the tails are taken), and nothing written past the end.
#include "timefreq/stft/frame_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/analysis_fixtures.h"

namespace {

using zel::tf::FrameKernels;

std::vector<const FrameKernels*> Variants() {
  std::vector<const FrameKernels*> v{&zel::tf::PortableFrameKernels()};
  if (const FrameKernels* wide = zel::tf::WideFrameKernels()) v.push_back(wide);
  return v;
}

constexpr double kSentinel = -7.25;

TEST(FrameKernels, WindowsAreTheProductsAndStopAtTheCount) {
  const auto x = zel::test::RandomNormal(64, 1), w0 = zel::test::RandomNormal(64, 2),
             w1 = zel::test::RandomNormal(64, 3), w2 = zel::test::RandomNormal(64, 4);
  const double* const w[3] = {w0.data(), w1.data(), w2.data()};
  for (const FrameKernels* kernels : Variants()) {
    for (int32_t count = 0; count <= 21; ++count) {
      SCOPED_TRACE(::testing::Message() << "count " << count);
      std::vector<double> q(count + 1, kSentinel), sum(count + 1, kSentinel);
      for (int32_t k = 0; k < count; ++k) sum[k] = 0.5 * k;
      std::vector<std::vector<double>> three(3, std::vector<double>(count + 1, kSentinel));
      double* const out[3] = {three[0].data(), three[1].data(), three[2].data()};
      kernels->window(x.data(), w0.data(), q.data(), count);
      kernels->windowAdd(x.data(), w0.data(), sum.data(), count);
      kernels->windowThree(x.data(), w, out, count);
      for (int32_t k = 0; k < count; ++k) {
        // products round once, so every variant gives the same bits; a sum may be one fused
        // multiply-add
        EXPECT_EQ(q[k], x[k] * w0[k]);
        EXPECT_NEAR(sum[k], 0.5 * k + x[k] * w0[k], 0x1p-52 * (0.5 * k + std::abs(x[k] * w0[k])));
        for (int j = 0; j < 3; ++j) EXPECT_EQ(three[j][k], x[k] * w[j][k]);
      }
      EXPECT_EQ(q[count], kSentinel);
      EXPECT_EQ(sum[count], kSentinel);
      for (int j = 0; j < 3; ++j) EXPECT_EQ(three[j][count], kSentinel);
    }
  }
}

TEST(FrameKernels, HalfcomplexPowersPairEachBinWithItsMirror) {
  for (const FrameKernels* kernels : Variants()) {
    for (int32_t N = 2; N <= 40; N += 2) {
      SCOPED_TRACE(::testing::Message() << "N " << N);
      const auto r = zel::test::RandomNormal(N, 5 + N);
      const double s = 1.0 / N;
      std::vector<double> out(N / 2 + 1, kSentinel);
      kernels->halfcomplexPowers(r.data(), N, s, out.data());
      EXPECT_EQ(out[0], r[0] * r[0] * s);
      for (int32_t k = 1; k < N / 2; ++k) {
        const double want = (r[k] * r[k] + r[N - k] * r[N - k]) * s;
        // fused multiply-adds may round once less
        EXPECT_NEAR(out[k], want, 4e-16 * want) << k;
      }
      EXPECT_EQ(out[N / 2], kSentinel);
    }
  }
}

}  // namespace
