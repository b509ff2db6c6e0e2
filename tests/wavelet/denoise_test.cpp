// DeNoise1D against an independent numpy + PyWavelets re-implementation of the same pipeline
// (tests/wavelet/data/denoise_reference.py, run with /usr/bin/python3) over every rule, soft
// and hard, every rescaling and coefficient set, automatic and explicit depth; the depth rule;
// the minimax threshold's effect on coefficients of known size; the noise-scale guard; codes in
// the order checked; out of memory.
#include "wavelet/denoise.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/support/fault_injection.h"
#include "wavelet/filter_bank.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using Values = std::vector<double>;

struct Bank {
  Values lo, hi, synLo, synHi;
  CoeffMox analysis() { return {lo.data(), int32_t(lo.size()), hi.data(), int32_t(hi.size())}; }
  CoeffMox synthesis() {
    return {synLo.data(), int32_t(synLo.size()), synHi.data(), int32_t(synHi.size())};
  }
};

// Haar, scaled so that analysis and synthesis are each other's inverse.
Bank Haar() {
  const double r = std::sqrt(0.5);
  return {{r, r}, {-r, r}, {r, r}, {r, -r}};
}

// A piecewise smooth signal with Gaussian noise.
Values NoisySignal(int n, unsigned seed, double noise) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> gauss(0.0, noise);
  Values x(n);
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / n;
    x[i] = std::sin(6 * t) + (t > 0.4 ? 1.5 : 0.0) + 0.5 * std::cos(40 * t * t) + gauss(rng);
  }
  return x;
}

struct Case {
  std::string wavelet;
  int mode, levels, rule, soft, rescaling, set, phase;
};

struct Reference {
  std::vector<int> depth, total;
  std::vector<Values> outputs;
  std::map<std::string, Bank> banks;
};

// Runs the reference script over every case; false (with the reason) when it can't.
bool RunReference(const Values& x, const std::vector<Case>& cases, Reference* ref,
                  std::string* why) {
  const std::string stem =
      ::testing::TempDir() + "/denoise_reference_" + std::to_string(::getpid());
  {
    std::ofstream in(stem + ".in");
    in.precision(17);
    in << x.size();
    for (double v : x) in << ' ' << v;
    in << '\n' << cases.size() << '\n';
    for (const Case& c : cases) {
      in << c.wavelet << ' ' << c.mode << ' ' << c.levels << ' ' << c.rule << ' ' << c.soft << ' '
         << c.rescaling << ' ' << c.set << '\n';
    }
  }
  const std::string command = "/usr/bin/python3 " ZEL_SOURCE_DIR
                              "/tests/wavelet/data/denoise_reference.py " +
                              stem + ".in " + stem + ".out";
  const int status = std::system(command.c_str());
  std::remove((stem + ".in").c_str());
  if (status != 0) {
    *why = "the reference script failed (needs /usr/bin/python3 with numpy and pywt): " + command;
    return false;
  }
  std::ifstream out(stem + ".out");
  std::string line;
  for (std::size_t i = 0; i < cases.size() && std::getline(out, line); ++i) {
    std::istringstream words(line);
    int depth = 0, total = 0;
    words >> depth >> total;
    Values y;
    for (double v; words >> v;) y.push_back(v);
    ref->depth.push_back(depth);
    ref->total.push_back(total);
    ref->outputs.push_back(y);
  }
  while (std::getline(out, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    Bank& bank = ref->banks[name];
    Values* next = bank.lo.empty()      ? &bank.lo
                   : bank.hi.empty()    ? &bank.hi
                   : bank.synLo.empty() ? &bank.synLo
                                        : &bank.synHi;
    for (double v; words >> v;) next->push_back(v);
  }
  std::remove((stem + ".out").c_str());
  if (ref->outputs.size() != cases.size()) {
    *why = "the reference script wrote too few lines";
    return false;
  }
  return true;
}

TEST(DeNoise1D, MatchesTheNumpyPywtPipeline) {
  const int n = 500;
  const Values x = NoisySignal(n, 5, 0.3);
  std::vector<Case> cases;
  // Every rule x soft/hard x rescaling x set, at automatic (0) and explicit depth, with phase 1
  // (the phase at which the library's DWT samples as PyWavelets' does) and phase 3 (= 1 mod 2).
  for (int rule = 0; rule < 4; ++rule)
    for (int soft = 0; soft < 2; ++soft)
      for (int rescaling = 0; rescaling < 3; ++rescaling)
        for (int set = 0; set < 3; ++set)
          for (int levels : {0, 4}) {
            cases.push_back(
                {"db4", ExtSymmetric, levels, rule, soft, rescaling, set, levels == 0 ? 1 : 3});
          }
  // Other pairs, modes, and a depth above log2 n (capped at round(log2 500) = 9).
  for (int rule = 0; rule < 4; ++rule) {
    cases.push_back({"haar", ExtPeriodic, 0, rule, 1, 2, 0, 1});
    cases.push_back({"sym5", ExtZero, 5, rule, 0, 1, 1, 1});
    cases.push_back({"bior2.2", ExtSymmetric, 3, rule, 1, 2, 2, 1});
    cases.push_back({"coif1", ExtPeriodic, 20, rule, 0, 0, 0, 1});
  }
  Reference ref;
  std::string why;
  ASSERT_TRUE(RunReference(x, cases, &ref, &why)) << why;

  int shrunk = 0;  // cases whose output differs from the signal: the thresholds did something
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message()
                 << c.wavelet << " mode " << c.mode << " levels " << c.levels << " rule " << c.rule
                 << " soft " << c.soft << " rescaling " << c.rescaling << " set " << c.set);
    Bank& bank = ref.banks[c.wavelet];
    ASSERT_EQ(ref.depth[i], DenoiseDepth(n, c.levels));
    const CoeffMox analysis = bank.analysis(), synthesis = bank.synthesis();
    Values out(n, -99.0);
    ASSERT_EQ(DeNoise1D(x.data(), n, c.levels, c.rule, c.soft, c.rescaling, c.mode, &analysis,
                        &synthesis, c.phase, int16_t(c.set), out.data()),
              0);
    ASSERT_EQ(ref.outputs[i].size(), std::size_t(n));
    double worst = 0.0, change = 0.0;
    for (int k = 0; k < n; ++k) {
      worst = std::max(worst, std::abs(out[k] - ref.outputs[i][k]));
      change = std::max(change, std::abs(out[k] - x[k]));
    }
    EXPECT_LT(worst, 1e-10);
    shrunk += change > 1e-6;
  }
  // All but the cases whose thresholds are all zero change the signal.
  EXPECT_GT(shrunk, int(cases.size()) * 3 / 4);
}

TEST(DeNoise1D, DepthRule) {
  struct DepthCase {
    int n, levels, depth;
  } cases[] = {
      {1000, 0, 9},   {1000, -4, 9}, {1000, 12, 10}, {1000, 3, 3}, {1024, 0, 10},
      {1024, 11, 10}, {1, 0, 0},     {2, 0, 1},      {3, 0, 1},    {3, 5, 2},  // log2 3 = 1.58
      {5, 9, 2},                                                               // log2 5 = 2.32
  };
  for (const DepthCase& c : cases) {
    EXPECT_EQ(DenoiseDepth(c.n, c.levels), c.depth) << c.n << " " << c.levels;
  }
  // Through DeNoise1D: automatic depth on 1000 samples is 9 levels, 12 asked for is 10.
  const Values x = NoisySignal(1000, 9, 0.2);
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  auto run = [&](int levels) {
    Values out(1000);
    EXPECT_EQ(DeNoise1D(x.data(), 1000, levels, 0, 1, 2, 0, &a, &s, 0, 0, out.data()), 0);
    return out;
  };
  EXPECT_EQ(run(0), run(9));
  EXPECT_NE(run(0), run(8));
  EXPECT_EQ(run(12), run(10));
  EXPECT_NE(run(12), run(9));
}

// Haar at phase 1 splits 2^k samples exactly in halves, so n = 32 over 5 levels has 32
// coefficients (minimax threshold 0) and n = 64 over 6 levels has 64 (0.3936 + 0.1829 * 6 =
// 1.491). Signals are built from chosen coefficients; DWT of the output shows what was kept.
TEST(DeNoise1D, MinimaxOnKnownCoefficients) {
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  for (int n : {32, 64}) {
    SCOPED_TRACE(n);
    const int levels = n == 32 ? 5 : 6;
    const double t = n == 32 ? 0.0 : 0.3936 + 0.1829 * 6;
    Values w(n);
    // Every fourth detail just below or just above t; the others spread from 0.25 to 3.4.
    for (int i = 0; i < n; ++i) {
      const double magnitude = i % 4 == 0 ? t + (i % 8 == 0 ? -1e-3 : 1e-3) : 0.25 + 0.05 * i;
      w[i] = (i % 3 == 0 ? 1 : -1) * magnitude;
    }
    std::vector<int32_t> lengths(levels + 2);
    lengths[0] = 1;
    for (int j = 1; j <= levels; ++j) lengths[j] = 1 << (j - 1);
    lengths[levels + 1] = n;
    Values x(n), out(n), back(n);
    ASSERT_EQ(
        invDWT(w.data(), n, lengths.data(), levels + 2, s.first, 2, s.second, 2, 1, x.data(), n),
        0);
    ASSERT_EQ(DeNoise1D(x.data(), n, 0, 3, 0, 0, 0, &a, &s, 1, 0, out.data()), 0);
    std::vector<int32_t> got(levels + 2);
    ASSERT_EQ(DWT(out.data(), n, a.first, 2, a.second, 2, nullptr, nullptr, levels, 0, 1,
                  back.data(), n, got.data(), levels + 2),
              0);
    ASSERT_EQ(got, lengths);
    for (int i = 0; i < n; ++i) {
      // Details whose magnitude is at most t go; the approximation stays.
      const double expected = i > 0 && std::abs(w[i]) <= t ? 0.0 : w[i];
      EXPECT_NEAR(back[i], expected, 1e-12) << i;
    }
  }
}

// With rule 0 or 1 a level whose noise scale is 0 (most coefficients 0) has threshold 0 and is
// kept whole, whatever the sign of its largest value (the comparison with sqrt(eps) max(d) alone
// catches only a positive one; a zero scale is caught before anything is divided by it). One
// level of Haar at phase 1: the spike at sample 10 gives the one non-zero detail, spike/sqrt 2.
TEST(DeNoise1D, ZeroNoiseScaleKeepsTheLevel) {
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  const int n = 64;
  for (double spike : {-5.0, 5.0}) {
    Values x(n, 1.0);
    x[10] += spike;  // one finest-level detail of -spike/sqrt 2 or so, all others 0
    for (int rule : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "spike " << spike << " rule " << rule);
      Values out(n);
      ASSERT_EQ(DeNoise1D(x.data(), n, 1, rule, 1, 2, 0, &a, &s, 1, 0, out.data()), 0);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(out[i], x[i], 1e-12) << i;
    }
  }
}

TEST(DeNoise1D, PhaseCountsModuloTwo) {
  const Values x = NoisySignal(300, 3, 0.3);
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  Values out[4];
  for (int phase = 0; phase < 4; ++phase) {
    out[phase].resize(300);
    ASSERT_EQ(DeNoise1D(x.data(), 300, 4, 1, 1, 1, 1, &a, &s, phase, 0, out[phase].data()), 0);
  }
  EXPECT_EQ(out[0], out[2]);
  EXPECT_EQ(out[1], out[3]);
  EXPECT_NE(out[0], out[1]);
}

TEST(DeNoise1D, CodesInTheOrderChecked) {
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  const CoeffMox empty{nullptr, 0, nullptr, 0};
  double shortLo[] = {1.0};
  const CoeffMox emptySynthesis{shortLo, 1, nullptr, 0};
  const Values x = NoisySignal(64, 1, 0.1);
  struct CodeCase {
    const char* what;
    int n, levels, rule, rescaling, mode, phase, set;
    const CoeffMox *analysis, *synthesis;
    int code;
  } cases[] = {
      {"n 0 before all", 0, 0, 9, 9, 4, -1, 9, nullptr, nullptr, kBadLength},
      {"phase before the pairs", 64, 0, 9, 9, 4, -1, 9, nullptr, nullptr, kNegativePhase},
      {"missing analysis pair", 64, 0, 9, 9, 4, 0, 9, nullptr, &s, kBadFilterLength},
      {"missing synthesis pair", 64, 0, 9, 9, 4, 0, 9, &a, nullptr, kBadFilterLength},
      {"empty analysis filter", 64, 0, 9, 9, 4, 0, 9, &empty, &s, kBadFilterLength},
      {"one sample: no level", 1, 0, 9, 9, 4, 0, 9, &a, &s, kBadLevels},
      {"mode 4 refused", 64, 0, 9, 9, 4, 0, 9, &a, &s, kBadExtensionMode},
      {"unknown mode before tables", 64, 0, 9, 9, 7, 0, 9, &a, &s, kBadExtensionMode},
      {"negative mode", 64, 0, 0, 0, -1, 0, 0, &a, &s, kBadExtensionMode},
      {"rule 4", 64, 0, 4, 0, 0, 0, 0, &a, &s, kBadTableChoice},
      {"rule -1", 64, 0, -1, 0, 0, 0, 0, &a, &s, kBadTableChoice},
      {"rescaling 3", 64, 0, 0, 3, 0, 0, 0, &a, &s, kBadTableChoice},
      {"rescaling -1", 64, 0, 0, -1, 0, 0, 0, &a, &s, kBadTableChoice},
      {"set 3", 64, 0, 0, 0, 0, 0, 3, &a, &s, kBadTableChoice},
      {"set -1", 64, 0, 0, 0, 0, 0, -1, &a, &s, kBadTableChoice},
      {"empty synthesis filter last", 64, 0, 0, 0, 0, 0, 0, &a, &emptySynthesis, kBadFilterLength},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Values out(64);
    EXPECT_EQ(DeNoise1D(x.data(), c.n, c.levels, c.rule, 1, c.rescaling, c.mode, c.analysis,
                        c.synthesis, c.phase, int16_t(c.set), out.data()),
              c.code);
  }
}

TEST(DeNoise1D, NaNMeetsTheNoiseScale) {
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  Values x = NoisySignal(64, 2, 0.1), out(64);
  x[5] = std::nan("");
  EXPECT_EQ(DeNoise1D(x.data(), 64, 0, 2, 1, 2, 0, &a, &s, 0, 0, out.data()), kNaNInData);
  EXPECT_EQ(DeNoise1D(x.data(), 64, 0, 2, 1, 1, 0, &a, &s, 0, 0, out.data()), kNaNInData);
  // Without a noise scale nothing looks at the values: NaN passes through to the output.
  EXPECT_EQ(DeNoise1D(x.data(), 64, 0, 2, 1, 0, 0, &a, &s, 0, 0, out.data()), 0);
  EXPECT_TRUE(std::isnan(out[5]));
}

TEST(DeNoise1D, OutOfMemory) {
  const Values x = NoisySignal(200, 4, 0.3);
  Bank haar = Haar();
  const CoeffMox a = haar.analysis(), s = haar.synthesis();
  Values expected(200);
  for (int rule : {0, 2}) {
    SCOPED_TRACE(rule);
    ASSERT_EQ(DeNoise1D(x.data(), 200, 0, rule, 1, 2, 1, &a, &s, 1, 0, expected.data()), 0);
    Values out(200);
    const auto last = zel::test::FailEachAllocation(
        [&] { return DeNoise1D(x.data(), 200, 0, rule, 1, 2, 1, &a, &s, 1, 0, out.data()); },
        kNoMemory, [](long) {});
    EXPECT_EQ(last.code, 0);
    EXPECT_GE(last.failingRuns, 4);  // lengths, the one block, each level's filter pair both ways
    EXPECT_EQ(out, expected);
  }
}

}  // namespace
}  // namespace zel::wav
