// Continuous wavelet transform: against PyWavelets' cwt (numbers in data/pywt_cwt.txt, made by
// data/make_pywt_cwt.py), against the literal two-correlation rule for every wavelet type, the
// returned wavelet record, the rows kept by the time step, codes in the order checked, out of
// memory.
#include "wavelet/cwt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/builtin_wavelets.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::RandomSignal;
using Values = std::vector<double>;

// Holds the wavelet record that CWT fills in. Grid and table are prefilled with 7.0 so that any
// entry CWT leaves alone can be detected. The mox record points at the two vectors' storage and
// starts with both counts at 0; the tests later read firstCount and secondCount back from it.
struct Record {
  Values grid, table;
  CoeffMox mox;
  explicit Record(int count) : grid(count, 7.0), table(count, 7.0) {
    mox = CoeffMox{grid.data(), 0, table.data(), 0};
  }
};

struct Transform {
  Values out;
  Status code;
};

// Sizes the output as rows·scales + 1 and fills it with 7.0, so the last slot is a sentinel that
// catches writes past the last row. Rows come from integer division: 100 samples at step 3 give 33
// rows. The user samples default to none and dt to 0, which the built-in types ignore.
Transform RunCwt(const Values& x, int type, const Values& scales, int step, Record* record,
                 const Values& user = {}, double dt = 0.0) {
  const int rows = int(x.size()) / step;
  Transform t{Values(std::size_t(rows) * scales.size() + 1, 7.0), 0};
  t.code = CWT(x.data(), int(x.size()), type, user.data(), int(user.size()), dt, scales.data(),
               int(scales.size()), step, t.out.data(), &record->mox);
  return t;
}

// The rule as written: W[k] = T[floor(k / (a·delta))], k < L = floor(span·a) + 1, two
// correlations one sample apart, the factor -sqrt(j + 1). Also returns, per coefficient, the sum
// of the magnitudes of its terms (for a rounding bound).
Values Direct(const Values& x, const Values& grid, const Values& integrated, const Values& scales,
              int step, Values* magnitude) {
  const int n = int(x.size()), rows = n / step, count = int(scales.size());
  // Span is the grid's full width and delta its spacing. On the built-in grid that starts at -8
  // and ends at 8 the span is 16, so scale 0.5 gives L = floor(8) + 1 = 9.
  const double span = grid.back() - grid[0], delta = grid[1] - grid[0];
  // Samples outside [0, n) count as zero, so a wavelet longer than the signal still correlates.
  auto at = [&](long t) { return t >= 0 && t < n ? x[t] : 0.0; };
  Values out(std::size_t(rows) * count);
  magnitude->assign(out.size(), 0.0);
  for (int j = 0; j < count; ++j) {
    const double a = scales[j];
    const long length = long(std::floor(span * a)) + 1;
    Values w(length);
    for (long k = 0; k < length; ++k) {
      // Stretches the table by the scale: wavelet sample k takes table entry floor(k / (a·delta)).
      // The EXPECT checks that the index stays inside the table, and the min clamps it so that a
      // failure cannot read past the end.
      const long index = long(std::floor(double(k) / (a * delta)));
      EXPECT_LT(index, long(integrated.size()));
      w[k] = integrated[std::min<long>(index, long(integrated.size()) - 1)];
    }
    // The centring offset E = (L - 2) / 2, or 0 when L = 1. For L = 9, E = 3.
    const long e = length >= 2 ? (length - 2) / 2 : 0;
    for (int i = 0; i < rows; ++i) {
      // First signal index of the window for row i. With L = 9 and E = 3, row 0 starts at s = 0 +
      // 3 - 8 = -5.
      const long s = long(i) * step + e - (length - 1);
      double sumA = 0.0, sumB = 0.0, mag = 0.0;
      for (long m = 0; m < length; ++m) {
        sumA += w[m] * at(s + m);
        sumB += w[m] * at(s + 1 + m);
        // Sums the magnitudes of the terms of both correlations, giving the rounding bound that
        // ExpectDirect scales.
        mag += std::abs(w[m]) * (std::abs(at(s + m)) + std::abs(at(s + 1 + m)));
      }
      // Output is row-major, row i then column j. The coefficient is the window one sample later
      // minus the window at s, times -sqrt(j + 1), so the factor depends on the column's position
      // and not on the scale.
      out[std::size_t(i) * count + j] = -std::sqrt(j + 1.0) * (sumB - sumA);
      (*magnitude)[std::size_t(i) * count + j] = std::sqrt(j + 1.0) * mag;
    }
  }
  return out;
}

void ExpectDirect(const Transform& t, const Values& x, const Values& grid, const Values& integrated,
                  const Values& scales, int step) {
  Values magnitude;
  const Values expected = Direct(x, grid, integrated, scales, step, &magnitude);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The tolerance grows with the magnitude of the terms, so large coefficients built from
    // cancelling terms are not held to an absolute bound.
    ASSERT_NEAR(t.out[i], expected[i], 1e-14 * (1.0 + magnitude[i]) * 8.0)
        << "row " << i / scales.size() << " scale " << i % scales.size();
  }
  EXPECT_EQ(t.out.back(), 7.0);  // nothing past n / step rows
}

// --- PyWavelets --------------------------------------------------------------------------------

struct PywtCwt {
  Values signal;
  struct Set {
    std::string name;
    // Scale-major: the coefficient of scale j at sample t sits at j·n + t, where n is the signal
    // length.
    Values scales, coefficients;  // scale-major
  };
  std::vector<Set> sets;
};

// Reads whitespace-separated tokens. "signal" is followed by a count and the samples; "cwt" is
// followed by a name, a scale count, the scales, then count·n coefficients. Because the
// coefficient count uses the signal size, the signal must come before any "cwt" block. Any other
// token records a failure and stops reading.
PywtCwt ReadPywt() {
  PywtCwt data;
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/wavelet/data/pywt_cwt.txt");
  EXPECT_TRUE(in.good()) << "data/pywt_cwt.txt";
  std::string word;
  while (in >> word) {
    if (word == "signal") {
      std::size_t n = 0;
      in >> n;
      data.signal.resize(n);
      for (double& v : data.signal) in >> v;
    } else if (word == "cwt") {
      PywtCwt::Set set;
      std::size_t count = 0;
      in >> set.name >> count;
      set.scales.resize(count);
      for (double& v : set.scales) in >> v;
      set.coefficients.resize(count * data.signal.size());
      for (double& v : set.coefficients) in >> v;
      data.sets.push_back(set);
    } else {
      ADD_FAILURE() << "unexpected token " << word;
      break;
    }
  }
  return data;
}

// PyWavelets scales scale a by -sqrt(a); this transform scales column j by -sqrt(j + 1). The
// scales include 0.5 (L = 9), 4.5 and a decreasing tail, so the two factors differ.
TEST(CWT, EqualsPyWaveletsConvolution) {
  const PywtCwt data = ReadPywt();
  ASSERT_EQ(data.sets.size(), 2u);
  const int n = int(data.signal.size());
  for (const auto& set : data.sets) {
    // Any set name other than "mexh" is run as Morlet.
    const int type = set.name == "mexh" ? MexicanHat : Morlet;
    for (int step : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << set.name << " step " << step);
      Record record(1024);
      const Transform t = RunCwt(data.signal, type, set.scales, step, &record);
      ASSERT_EQ(t.code, 0);
      const int count = int(set.scales.size());
      double worst = 0.0;
      for (int i = 0; i < n / step; ++i) {
        for (int j = 0; j < count; ++j) {
          // Takes PyWavelets' value at sample i·step and swaps its -sqrt(a) factor for this
          // transform's -sqrt(j + 1). For scale 0.5 in the first column the factor is 1 /
          // sqrt(0.5) ≈ 1.414.
          const double theirs = set.coefficients[std::size_t(j) * n + std::size_t(i) * step] *
                                std::sqrt(j + 1.0) / std::sqrt(set.scales[j]);
          const double ours = t.out[std::size_t(i) * count + j];
          // The denominator never falls below 1, so coefficients smaller than 1 are compared
          // absolutely.
          worst = std::max(worst, std::abs(ours - theirs) / std::max(1.0, std::abs(theirs)));
          ASSERT_NEAR(ours, theirs, 1e-6 * std::max(1.0, std::abs(theirs)))
              << "row " << i << " scale " << set.scales[j];
        }
      }
      char text[32];
      std::snprintf(text, sizeof text, "%.2e", worst);
      // Stores the worst relative error as a test property, so it appears in the test report.
      RecordProperty(set.name + "_step" + std::to_string(step) + "_worst", text);
    }
  }
}

// --- The rule, every wavelet type -------------------------------------------------------------

// Scales in decreasing order, one with span·a < 1 (L = 1), non-integer ones, one whose wavelet
// is much longer than the signal.
TEST(CWT, IsTheTwoCorrelationRuleForEveryType) {
  std::mt19937_64 rng(61);
  const Values scales = {20.0, 7.25, 3.0, 1.0, 0.37, 0.03};
  const Values user = RandomSignal(37, rng);
  for (int type : {MexicanHat, Meyer, Morlet, UserWavelet}) {
    for (int n : {1, 2, 15, 160}) {
      const Values x = RandomSignal(n, rng);
      for (int step : {1, 2, 3, 17}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " n " << n << " step " << step);
        // A user wavelet's record holds one entry per user sample (37 here); the built-in types
        // fill 1024.
        Record record(type == UserWavelet ? 37 : 1024);
        const Transform t = RunCwt(x, type, scales, step, &record, user, 0.125);
        ASSERT_EQ(t.code, 0);
        if (type == UserWavelet) {
          // The record holds the samples times dt; the rule integrates them.
          Values integrated(37);
          double sum = 0.0;
          // Running sum times dt: integrated[k] = 0.125·(user[0] + … + user[k]).
          for (int k = 0; k < 37; ++k) integrated[k] = 0.125 * (sum += user[k]);
          ExpectDirect(t, x, record.grid, integrated, scales, step);
        } else {
          ExpectDirect(t, x, record.grid, record.table, scales, step);
        }
      }
    }
  }
}

// L = 1: W = (T_0), E = 0, and the coefficient is -sqrt(j + 1)·T_0·(x[i step + 1] - x[i step]).
TEST(CWT, ScaleBelowOneSampleIsTheFirstDifference) {
  const Values x = {1.0, 4.0, 2.0, -3.0, 5.0, 0.5, 2.0};
  Record record(1024);
  // On the 16-wide built-in grid, scale 0.05 gives floor(0.8) + 1 = 1 sample. Seven samples at
  // step 2 give 3 rows, and the checked column 1 carries the factor -sqrt 2.
  const Transform t = RunCwt(x, MexicanHat, {1.0, 0.05}, 2, &record);
  ASSERT_EQ(t.code, 0);
  const double t0 = record.table[0];
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(t.out[i * 2 + 1], -std::sqrt(2.0) * t0 * (x[2 * i + 1] - x[2 * i])) << i;
  }
}

TEST(CWT, RowsKeptByTheTimeStep) {
  std::mt19937_64 rng(2);
  const Values x = RandomSignal(100, rng);
  // Step 101 leaves 0 rows, so the output is only the sentinel.
  for (auto [step, rows] : {std::pair{1, 100}, {2, 50}, {3, 33}, {100, 1}, {101, 0}}) {
    SCOPED_TRACE(step);
    Record record(1024);
    const Transform t = RunCwt(x, Morlet, {2.0, 1.0}, step, &record);
    ASSERT_EQ(t.code, 0);
    ASSERT_EQ(t.out.size(), std::size_t(rows) * 2 + 1);
    Record unit(1024);
    // Row i at a given step must equal row i·step of the unit-step run, which sits at index
    // 2·i·step for two scales.
    const Transform all = RunCwt(x, Morlet, {2.0, 1.0}, 1, &unit);
    for (int i = 0; i < rows; ++i) {
      // The strided and the unit-step kernels add in different orders.
      EXPECT_NEAR(t.out[2 * i], all.out[2 * i * step], 1e-13) << i;
      EXPECT_NEAR(t.out[2 * i + 1], all.out[2 * i * step + 1], 1e-13) << i;
    }
    EXPECT_EQ(t.out.back(), 7.0);
  }
}

// The scales 2, 1 in that order: the first column takes -1, the second -sqrt 2, whatever the
// scale.
TEST(CWT, FactorFollowsThePositionInTheList) {
  std::mt19937_64 rng(9);
  const Values x = RandomSignal(64, rng);
  Record r1(1024), r2(1024);
  const Transform forward = RunCwt(x, MexicanHat, {1.0, 2.0}, 1, &r1);
  const Transform backward = RunCwt(x, MexicanHat, {2.0, 1.0}, 1, &r2);
  ASSERT_EQ(forward.code, 0);
  ASSERT_EQ(backward.code, 0);
  for (int i = 0; i < 64; ++i) {
    // Scale 2 has factor 1 in the backward run's first column and sqrt 2 in the forward run's
    // second, so the two values differ by exactly that ratio.
    EXPECT_DOUBLE_EQ(backward.out[2 * i], forward.out[2 * i + 1] / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(backward.out[2 * i + 1], forward.out[2 * i] * std::sqrt(2.0));
  }
}

// --- The returned wavelet ---------------------------------------------------------------------

TEST(CWT, ReturnsTheBuiltInTables) {
  struct Case {
    int type;
    double x1, x1023, t0, t512, lowest;
  } cases[] = {
      {MexicanHat, -7.9843597412109375, 8.0, -1.08228931798072e-14, 0.013563957065343857,
       -0.5260694622993469},
      {Meyer, -7.984375, 7.984375, 9.822071660892107e-06, 0.15971526503562927,
       -0.23724320530891418},
      {Morlet, -7.9843597412109375, 8.0, -1.3210110116674314e-16, 0.01563251204788685,
       -0.198188915848732},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Record record(1024);
    // A two-sample signal with one scale is enough for CWT to fill the whole record.
    ASSERT_EQ(RunCwt({1.0, 2.0}, c.type, {1.0}, 1, &record).code, 0);
    EXPECT_EQ(record.mox.firstCount, 1024);
    EXPECT_EQ(record.mox.secondCount, 1024);
    // Every built-in grid starts at -8.
    EXPECT_EQ(record.grid[0], -8.0);
    EXPECT_EQ(record.grid[1], c.x1);
    EXPECT_EQ(record.grid[1023], c.x1023);
    EXPECT_NEAR(record.table[0], c.t0, 5e-8);
    EXPECT_NEAR(record.table[512], c.t512, 5e-8);
    EXPECT_NEAR(*std::min_element(record.table.begin(), record.table.end()), c.lowest, 5e-8);
  }
}

// Grid x_k = k·N·dt/(N - 1), the last point N·dt exactly; the table is the samples times dt.
TEST(CWT, ReturnsTheUserGridAndSamples) {
  const Values user = {0.5, -1.0, 2.0, 0.25, -1.75};
  Record record(5);
  ASSERT_EQ(RunCwt({1.0, 2.0, 3.0}, UserWavelet, {1.0}, 1, &record, user, 0.1).code, 0);
  EXPECT_EQ(record.mox.firstCount, 5);
  EXPECT_EQ(record.mox.secondCount, 5);
  // With N = 5 and dt = 0.1 the points are k·0.5/4; the last one is checked for an exact 0.5.
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(record.grid[k], k * 0.5 / 4.0) << k;
  EXPECT_EQ(record.grid[4], 5 * 0.1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(record.table[k], user[k] * 0.1) << k;
}

// --- Codes, memory ----------------------------------------------------------------------------

TEST(CWT, CodesInTheOrderCheckedWritingNothing) {
  const Values x(8, 1.0), user = {1.0, -1.0, 0.5};
  const double nan = std::nan("");
  struct Case {
    const char* what;
    int n, type, userCount;
    double dt;
    Values scales;
    int step;
    bool record;
    // Several cases carry more than one bad argument so the expected code shows which check comes
    // first. For example, step 0 with type 9 gives kBadTimeStep, and type 4 with no record gives
    // kBadWaveletType. A scale of 2e8 on the 16-wide grid would need about 3.2e9 wavelet samples.
    Status code;
  } cases[] = {
      {"empty signal first", 0, 9, 0, -1.0, {-1.0}, 0, false, kBadLength},
      {"step 0 before type", 8, 9, 0, -1.0, {-1.0}, 0, false, kBadTimeStep},
      {"negative step", 8, 0, 3, 1.0, {1.0}, -2, true, kBadTimeStep},
      {"type 4 before record", 8, 4, 0, -1.0, {-1.0}, 1, false, kBadWaveletType},
      {"negative type", 8, -1, 3, 1.0, {1.0}, 1, true, kBadWaveletType},
      {"no record", 8, 0, 3, 1.0, {1.0}, 1, false, kBadLength},
      {"one user sample", 8, UserWavelet, 1, 1.0, {1.0}, 1, true, kBadLength},
      {"no user samples", 8, UserWavelet, 0, 1.0, {1.0}, 1, true, kBadLength},
      {"dt 0", 8, UserWavelet, 3, 0.0, {1.0}, 1, true, kBadLength},
      {"dt NaN", 8, UserWavelet, 3, nan, {1.0}, 1, true, kBadLength},
      {"dt ignored for built-in types", 8, Meyer, 0, -1.0, {1.0}, 1, true, kOk},
      {"scale 0", 8, 0, 3, 1.0, {1.0, 0.0}, 1, true, kBadLength},
      {"negative scale", 8, 2, 3, 1.0, {-2.0}, 1, true, kBadLength},
      {"scale NaN", 8, 2, 3, 1.0, {nan}, 1, true, kBadLength},
      {"scale infinite", 8, 2, 3, 1.0, {INFINITY}, 1, true, kBadLength},
      {"wavelet past 2^31 - 1 samples", 8, 0, 3, 1.0, {2.0e8}, 1, true, kBadLength},
      {"two samples are enough", 8, UserWavelet, 2, 1.0, {1.0}, 1, true, kOk},
      {"no scales", 8, 0, 3, 1.0, {}, 1, true, kOk},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Values grid(1024, 7.0), table(1024, 7.0), out(64, 7.0);
    CoeffMox mox{grid.data(), 0, table.data(), 0};
    EXPECT_EQ(CWT(x.data(), k.n, k.type, user.data(), k.userCount, k.dt, k.scales.data(),
                  int(k.scales.size()), k.step, out.data(), k.record ? &mox : nullptr),
              k.code);
    // A refused call must leave the output, the grid and the table untouched and firstCount at 0.
    if (k.code != kOk) {
      for (double v : out) EXPECT_EQ(v, 7.0);
      for (double v : grid) EXPECT_EQ(v, 7.0);
      for (double v : table) EXPECT_EQ(v, 7.0);
      EXPECT_EQ(mox.firstCount, 0);
    }
  }
}

TEST(CWT, OutOfMemoryWritesNothing) {
  std::mt19937_64 rng(4);
  const Values x = RandomSignal(50, rng), user = RandomSignal(9, rng);
  for (int type : {MexicanHat, UserWavelet}) {
    SCOPED_TRACE(type);
    Record expectedRecord(type == UserWavelet ? 9 : 1024);
    const Transform expected = RunCwt(x, type, {4.0, 1.0}, 2, &expectedRecord, user, 0.5);
    ASSERT_EQ(expected.code, 0);
    Record record(type == UserWavelet ? 9 : 1024);
    Transform t;
    // Each run rebuilds the record and reruns the transform. After a run that returns kNoMemory,
    // the check confirms that neither the coefficients nor the grid changed from 7.0.
    const auto last = test::FailEachAllocation(
        [&] {
          record = Record(type == UserWavelet ? 9 : 1024);
          t = RunCwt(x, type, {4.0, 1.0}, 2, &record, user, 0.5);
          return t.code;
        },
        kNoMemory,
        [&](long n) {
          for (double v : t.out) ASSERT_EQ(v, 7.0) << n;
          for (double v : record.grid) ASSERT_EQ(v, 7.0) << n;
        });
    EXPECT_EQ(last.code, 0);
    // Exactly one run fails with kNoMemory before a run succeeds.
    EXPECT_EQ(last.failingRuns, 1);
    // The successful run must match the run made without injected failures, coefficients and table
    // alike.
    EXPECT_EQ(t.out, expected.out);
    EXPECT_EQ(record.table, expectedRecord.table);
  }
}

}  // namespace
}  // namespace zel::wav
