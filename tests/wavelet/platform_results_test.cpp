// Every build of the wavelet core computes the same numbers: the Windows builds (64-bit and
// 32-bit, tools/scripts/test_windows.sh) against the outputs of the Linux build on the same
// inputs, kept in tests/wavelet/data/platform_results.txt. Each family whose arithmetic could
// differ between platforms has a case: filter banks and the multi-level transform (the
// convolution kernels, AVX2 or not), the continuous transform (exp, cos, sin of the C run-time),
// the cascade, the packet decomposition with its entropies (log), denoising (sorting, sqrt, log),
// detrending, and the numerical core's LAPACK and BLAS calls (QR, matrix product).
//
// The file is written by the Linux build, never by hand: run the test program with the
// environment variable ZEL_WRITE_PLATFORM_RESULTS naming the file to write
// (tests/wavelet/data/platform_results.txt), from build/bin/wavelet_platform_results_test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/source/linalg/products.h"
#include "core/source/linalg/qr.h"
#include "wavelet/wavra.h"

namespace {

using Values = std::vector<double>;

// Daubechies 4 (PyWavelets' taps): analysis pair, then synthesis pair.
const Values kLo = {-0.010597401785069032, 0.0328830116668852,    0.030841381835560764,
                    -0.18703481171909309,  -0.027983769416859854, 0.6308807679298589,
                    0.7148465705529157,    0.2303778133088965};
// kHi is kLo reversed with alternating signs: kHi[0] = -kLo[7], kHi[1] = kLo[6], and so on.
const Values kHi = {-0.2303778133088965,   0.7148465705529157,   -0.6308807679298589,
                    -0.027983769416859854, 0.18703481171909309,  0.030841381835560764,
                    -0.0328830116668852,   -0.010597401785069032};
// Each synthesis filter is its analysis filter reversed.
const Values kSynLo(kLo.rbegin(), kLo.rend());
const Values kSynHi(kHi.rbegin(), kHi.rend());

// Inputs from integer arithmetic and exact scalings only, so that they are the same bits on
// every platform whatever its mathematical functions.
Values Signal(int n) {
  Values x(n);
  for (int i = 0; i < n; ++i) {
    // For example, n = 10, i = 3 gives 10/50 - 1 + 0.0021 + 0.75 = -0.0479. The last term is a
    // step that is high for the first 8 of every 16 samples.
    x[i] = ((i * 37) % 101) / 50.0 - 1.0 + 0.001 * i * (n - i) / n + ((i % 16) < 8 ? 0.75 : 0.0);
  }
  return x;
}

CoeffMox Pair(const Values& lo, const Values& hi) {
  // The vectors are wrapped without copying; CoeffMox takes non-const pointers, and the vectors
  // must outlive its use.
  return CoeffMox{const_cast<double*>(lo.data()), static_cast<int32_t>(lo.size()),
                  const_cast<double*>(hi.data()), static_cast<int32_t>(hi.size())};
}

// Each case returns its outputs; a failing call returns its code as the only value, which the
// committed numbers (all from successful calls) then refuse.
struct Case {
  const char* name;
  std::function<Values()> run;
};

Values Dwt(int n, int levels, int mode, Values* lengthsOut = nullptr) {
  const Values x = Signal(n);
  // The whole output buffer is returned, zeros past the coefficients included, and its size 2n +
  // 64 sets the value count in the data file.
  Values out(2 * n + 64, 0.0);
  std::vector<int32_t> lengths(levels + 2, 0);
  const int32_t code =
      DWT(x.data(), n, kLo.data(), 8, kHi.data(), 8, nullptr, nullptr, levels, mode, 0, out.data(),
          static_cast<int32_t>(out.size()), lengths.data(), levels + 2);
  if (code != 0) return {static_cast<double>(code)};
  if (lengthsOut != nullptr) lengthsOut->assign(lengths.begin(), lengths.end());
  return out;
}

// The data file keeps these cases in this order. The test compares them by position and name, so a
// new case must go into the file at the same place.
const Case kCases[] = {
    {"dwt_symmetric", [] { return Dwt(256, 4, 1); }},
    {"dwt_periodic", [] { return Dwt(250, 3, 2); }},
    {"dwt_quadratic", [] { return Dwt(131, 3, 6); }},
    {"inverse_dwt",
     [] {
       Values lengths;
       const Values coeffs = Dwt(256, 4, 1, &lengths);
       // The forward transform is run again for its coefficients and lengths; the lengths come
       // back as doubles and are converted to int32 for invDWT.
       std::vector<int32_t> l(lengths.begin(), lengths.end());
       Values out(256, 0.0);
       const int32_t code = invDWT(coeffs.data(), static_cast<int32_t>(coeffs.size()), l.data(),
                                   static_cast<int32_t>(l.size()), kSynLo.data(), 8, kSynHi.data(),
                                   8, 0, out.data(), 256);
       return code == 0 ? out : Values{static_cast<double>(code)};
     }},
    {"cwt_mexican_hat_meyer_morlet",
     [] {
       const Values x = Signal(96);
       const Values scales = {1.0, 2.5, 4.0, 9.0, 16.5};
       Values all;
       for (int32_t type : {0, 1, 2}) {
         Values out(96 * scales.size(), 0.0), grid(1024, 0.0), table(1024, 0.0);
         CoeffMox wavelet{grid.data(), 0, table.data(), 0};
         const int32_t code = CWT(x.data(), 96, type, nullptr, 0, 1.0, scales.data(),
                                  static_cast<int32_t>(scales.size()), 1, out.data(), &wavelet);
         if (code != 0) return Values{static_cast<double>(code)};
         all.insert(all.end(), out.begin(), out.end());
         // For each of types 0, 1 and 2, the output and the whole table buffer are recorded.
         all.insert(all.end(), table.begin(), table.end());
       }
       return all;
     }},
    {"cascade",
     [] {
       const CoeffMox pair = Pair(kLo, kHi);
       Values phi(7 * 32), psi(7 * 32);
       int32_t phiLength = 0, psiLength = 0;
       double spacing = 0;
       const int32_t code =
           MotherWavScaling(&pair, 5, phi.data(), &phiLength, psi.data(), &psiLength, &spacing);
       if (code != 0) return Values{static_cast<double>(code)};
       // The values are phi, then psi, then the spacing, over the full buffers whatever the
       // returned lengths.
       phi.insert(phi.end(), psi.begin(), psi.end());
       phi.push_back(spacing);
       return phi;
     }},
    {"filter_bank_2d",
     [] {
       const Values image = Signal(12 * 10);
       Values all;
       std::vector<Values> subs(4, Values(32 * 32, 0.0));
       const int32_t code = AnalysisFilterBank2D(
           image.data(), 12, 10, kLo.data(), 8, kHi.data(), 8, 1, 0, subs[0].data(), 32, 32,
           subs[1].data(), 32, 32, subs[2].data(), 32, 32, subs[3].data(), 32, 32);
       if (code != 0) return Values{static_cast<double>(code)};
       for (const Values& s : subs) all.insert(all.end(), s.begin(), s.end());
       return all;
     }},
    {"packet_decomposition_log_energy",
     [] {
       const Values x = Signal(200);
       const CoeffMox analysis = Pair(kLo, kHi), synthesis = Pair(kSynLo, kSynHi);
       PacketData data{};
       PacketTree tree{};
       Values all;
       // If either record cannot be made, the case returns -1.
       if (MakeData(0, &data) != 0 || MakeTree(0, &tree) != 0) return Values{-1.0};
       const int32_t code =
           WPacketDecomposition1D(x.data(), 200, 3, &synthesis, &analysis, 1, 4, 0.0, &data, &tree);
       if (code == 0) {
         all.assign(data.coeffs, data.coeffs + data.coeffCount);
         // The entropy of each node, 0..maxIndex, follows the coefficients. Read and the
         // comparison both accept NaN among these.
         all.insert(all.end(), data.entropy, data.entropy + data.maxIndex + 1);
       }
       // Both records are released whether the decomposition succeeded or not.
       DeleteData(&data);
       DeleteTree(&tree);
       return code == 0 ? all : Values{static_cast<double>(code)};
     }},
    {"denoise_sure_soft",
     [] {
       const Values x = Signal(256);
       const CoeffMox analysis = Pair(kLo, kHi), synthesis = Pair(kSynLo, kSynHi);
       Values out(256, 0.0);
       const int32_t code =
           DeNoise1D(x.data(), 256, 4, 0, 1, 1, 1, &analysis, &synthesis, 0, 0, out.data());
       return code == 0 ? out : Values{static_cast<double>(code)};
     }},
    {"denoise_minimax_hard_each_level",
     [] {
       const Values x = Signal(300);
       const CoeffMox analysis = Pair(kLo, kHi), synthesis = Pair(kSynLo, kSynHi);
       Values out(300, 0.0);
       const int32_t code =
           DeNoise1D(x.data(), 300, 5, 3, 0, 2, 2, &analysis, &synthesis, 0, 1, out.data());
       return code == 0 ? out : Values{static_cast<double>(code)};
     }},
    {"detrend",
     [] {
       const Values x = Signal(256);
       const CoeffMox analysis = Pair(kLo, kHi), synthesis = Pair(kSynLo, kSynHi);
       Values detrended(256, 0.0), trend(256, 0.0);
       const int32_t code = Detrend(x.data(), 256, 0.4, 1, nullptr, nullptr, &analysis, &synthesis,
                                    0, detrended.data(), trend.data());
       if (code != 0) return Values{static_cast<double>(code)};
       detrended.insert(detrended.end(), trend.begin(), trend.end());
       return detrended;
     }},
    {"qr_lapack",
     [] {
       Values a = Signal(9 * 6);
       Values q(9 * 9, 0.0), r(9 * 6, 0.0);
       // The 9x6 input gives a 9x9 q and a 9x6 r, stored one after the other.
       const zel::Status code = zel::QRWithoutPivot(a.data(), 9, 6, 0, q.data(), r.data());
       if (code != 0) return Values{static_cast<double>(code)};
       q.insert(q.end(), r.begin(), r.end());
       return q;
     }},
    {"matrix_product_blas",
     [] {
       const Values a = Signal(70 * 40), b = Signal(40 * 50);
       Values c(70 * 50, 0.0);
       const zel::Status code = zel::MatrixProduct(a.data(), b.data(), 70, 40, 50, c.data());
       return code == 0 ? c : Values{static_cast<double>(code)};
     }},
};

// The path is fixed when the test is compiled, from ZEL_SOURCE_DIR.
const char kDataFile[] = ZEL_SOURCE_DIR "/tests/wavelet/data/platform_results.txt";

bool Write(const char* path) {
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  std::fprintf(file,
               "# Outputs of the Linux build of tests/wavelet/platform_results_test.cpp "
               "(name, count, values).\n");
  for (const Case& c : kCases) {
    const Values v = c.run();
    std::fprintf(file, "%s %zu\n", c.name, v.size());
    // %.17g gives enough digits for each double to read back to the same bits.
    for (double d : v) std::fprintf(file, "%.17g\n", d);
  }
  // Success depends on fopen and fclose alone.
  return std::fclose(file) == 0;
}

// name -> values, from the committed file.
bool Read(std::vector<std::pair<std::string, Values>>* cases) {
  std::ifstream in(kDataFile);
  std::string name;
  while (in >> name) {
    // A comment line is recognised by its first token and the rest of it is discarded.
    if (name[0] == '#') {
      std::getline(in, name);
      continue;
    }
    std::size_t count = 0;
    in >> count;
    Values v(count);
    for (double& d : v) {
      std::string text;
      in >> text;
      d = std::strtod(text.c_str(), nullptr);  // "nan" too
    }
    cases->emplace_back(name, std::move(v));
  }
  // With no cases read, for example when the file is missing, the test stops at the ASSERT.
  return !cases->empty();
}

TEST(PlatformResults, EqualToTheLinuxBuildOnTheSameInputs) {
  // In writing mode the file is written and the test is skipped, so that run compares nothing.
  if (const char* out = std::getenv("ZEL_WRITE_PLATFORM_RESULTS")) {
    ASSERT_TRUE(Write(out)) << out;
    GTEST_SKIP() << "wrote " << out;
  }
  std::vector<std::pair<std::string, Values>> expected;
  ASSERT_TRUE(Read(&expected)) << kDataFile;
  ASSERT_EQ(expected.size(), std::size(kCases));
  std::size_t values = 0, identical = 0;
  double worst = 0;  // largest difference, relative to its case's largest value
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const Case& c = kCases[k];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(expected[k].first, c.name);
    const Values& want = expected[k].second;
    const Values got = c.run();
    ASSERT_EQ(got.size(), want.size());
    // Starting at 1.0 keeps the tolerance at 1e-13 or above, and non-finite values are skipped. A
    // case whose largest value is 250 allows 2.5e-11.
    double largest = 1.0;
    for (double w : want) {
      if (std::isfinite(w)) largest = std::max(largest, std::abs(w));
    }
    for (std::size_t i = 0; i < want.size(); ++i) {
      // An expected NaN requires a NaN and counts as identical, since EXPECT_NEAR could not
      // compare it.
      if (std::isnan(want[i])) {
        EXPECT_TRUE(std::isnan(got[i])) << i;
        ++identical;
      } else {
        EXPECT_NEAR(got[i], want[i], 1e-13 * largest) << i;
        worst = std::max(worst, std::abs(got[i] - want[i]) / largest);
        // memcmp counts only exact bits, so -0.0 against 0.0 passes EXPECT_NEAR but is not counted
        // as identical.
        if (std::memcmp(&got[i], &want[i], sizeof(double)) == 0) ++identical;
      }
    }
    values += want.size();
  }
  // The summary is printed even when every value passes.
  std::printf(
      "%zu of %zu values bit-identical to the Linux build's, the others within %.3g of "
      "their case's largest value\n",
      identical, values, worst);
}

}  // namespace
