// Dual windows: LTFAT's canonical dual (numbers committed with the script that made them), the
// minimum-norm solution of every phase's system by LAPACK's dgelsd, the closed form for L = N,
// the Zak-domain path against the per-phase pseudo-inverse, codes and the empty dual on failure.
#include "timefreq/gabor/dual_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/gabor_testing.h"
#include "timefreq/exports/chirpa.h"

// The Fortran LAPACK routine, with every argument passed by pointer.
extern "C" void dgelsd_(const int* m, const int* n, const int* nrhs, double* a, const int* lda,
                        double* b, const int* ldb, double* s, const double* rcond, int* rank,
                        double* work, const int* lwork, int* iwork, int* info);

namespace {

using zel::test::HostArray;

constexpr int32_t kBadSettings = -42619, kBadMode = -20061, kInvalidValue = -20068;

using Settings = zel::test::GaborWindowSettings;

// Returns an empty vector when the call fails, since a failing call leaves the dual empty.
std::vector<double> FastDual(const std::vector<double>& w, int32_t dM, int32_t N, int32_t mode,
                             int32_t* code) {
  Settings s(w, dM, N);
  HostArray dual(10, {3});
  *code = ZelFastDualH(&s.record, &mode, dual.handle());
  return dual.values<double>();
}

// Minimum-norm least-squares solution of every phase's J x K system by LAPACK's SVD-based
// dgelsd (singular values below 1e-12 of the largest dropped), written as a dual window.
std::vector<double> MinimumNormDual(const std::vector<double>& w, int dM, int N, int mode) {
  const int L = static_cast<int>(w.size());
  // Mode 0 takes the window as one period of length L with J = L/N equations. Mode 1 zero-pads to
  // 2L - N with J = 2L/N - 1. For L = 64 and N = 16 these are 64 with 4 equations, and 112 with 7.
  const int period = mode == 0 ? L : 2 * L - N, J = mode == 0 ? L / N : 2 * L / N - 1;
  // K = L/dM unknowns per phase. ldb must be max(J, K) because dgelsd writes the K-long solution
  // over the J-long right side.
  const int K = L / dM, ldb = std::max(J, K), nrhs = 1;
  std::vector<double> padded(period, 0.0), dual(L);
  std::copy(w.begin(), w.end(), padded.begin());
  for (int i = 0; i < dM; ++i) {
    std::vector<double> a(static_cast<size_t>(J) * K), b(ldb, 0.0), s(std::min(J, K));
    for (int j = 0; j < J; ++j) {
      for (int k = 0; k < K; ++k)
        a[j + static_cast<size_t>(k) * J] = padded[(i + j * N + k * dM) % period];
    }
    // The right side is (1/dM, 0, ..., 0).
    b[0] = 1.0 / dM;
    const double rcond = 1e-12;
    // lwork = -1 makes the first call only report the workspace size, returned in query.
    int rank, info, lwork = -1;
    double query;
    std::vector<int> iwork(64 * (J + K) + 64);
    dgelsd_(&J, &K, &nrhs, a.data(), &J, b.data(), &ldb, s.data(), &rcond, &rank, &query, &lwork,
            iwork.data(), &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(lwork);
    dgelsd_(&J, &K, &nrhs, a.data(), &J, b.data(), &ldb, s.data(), &rcond, &rank, work.data(),
            &lwork, iwork.data(), &info);
    EXPECT_EQ(info, 0);
    // Unknown k of phase i is the dual at i + k dM, which interleaves the phases back into one
    // window.
    for (int k = 0; k < K; ++k) dual[i + k * dM] = b[k];
  }
  return dual;
}

// A size mismatch is flagged and the comparison runs over the shorter length, so an empty result
// fails the test instead of reading past the end.
double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t j = 0; j < std::min(a.size(), b.size()); ++j) m = std::max(m, std::abs(a[j] - b[j]));
  return m;
}

struct Reference {
  std::string name;
  int L, a, M;
  std::vector<double> window, dual;
};

// Reads one line of whitespace-separated doubles, stopping at the first token that is not a
// number.
std::vector<double> ReadLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  std::istringstream values(line);
  std::vector<double> v;
  for (double x; values >> x;) v.push_back(x);
  return v;
}

// Lines whose first word is not "case" are skipped whole. A case line gives name, L, a and M,
// followed by a window line and a dual line.
std::vector<Reference> ReadReferences() {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/timefreq/gabor/data/gabdual.txt");
  EXPECT_TRUE(in.good());
  std::vector<Reference> refs;
  for (std::string word; in >> word;) {
    if (word != "case") {
      std::string rest;
      std::getline(in, rest);
      continue;
    }
    Reference r;
    in >> r.name >> r.L >> r.a >> r.M;
    // Skips the newline ending the header, so the next ReadLine reads the window rather than an
    // empty remainder.
    in.ignore(1);
    r.window = ReadLine(in);
    r.dual = ReadLine(in);
    refs.push_back(r);
  }
  return refs;
}

TEST(GaborDual, ModeZeroIsTheCanonicalDualScaledByBinsOverStep) {
  const auto refs = ReadReferences();
  ASSERT_EQ(refs.size(), 12u);
  for (const Reference& r : refs) {
    SCOPED_TRACE(r.name + " L " + std::to_string(r.L) + " a " + std::to_string(r.a) + " M " +
                 std::to_string(r.M));
    ASSERT_EQ(r.window.size(), static_cast<size_t>(r.L));
    int32_t code;
    const auto dual = FastDual(r.window, r.a, r.M, 0, &code);
    ASSERT_EQ(code, 0);
    std::vector<double> expected(r.dual);
    // The reference dual is multiplied by M/a; M = 16 and a = 4 give 4.
    for (double& v : expected) v *= static_cast<double>(r.M) / r.a;
    EXPECT_LE(MaxDifference(dual, expected), 1e-12);
  }
}

// Windows whose systems are singular: a phase class of zeros (every mode), and at critical
// sampling a window with w[i] = w[i + N] in some phases.
std::vector<double> ZeroPhaseHann(int L, int dM, int phase) {
  // Zeroes every dM-th sample from phase onward. L = 64, dM = 4 and phase 1 zero samples 1, 5, …,
  // 61, so that phase's matrix is all zero.
  auto w = zel::test::Hann(L);
  for (int k = phase; k < L; k += dM) w[k] = 0.0;
  return w;
}

TEST(GaborDual, BothModesAreTheMinimumNormSolution) {
  struct Case {
    const char* what;
    std::vector<double> w;
    int dM, N;
  } cases[] = {
      {"hann 4x", zel::test::Hann(64), 4, 16},
      {"random 2x", zel::test::RandomNormal(48, 3), 8, 16},
      {"random 4/3", zel::test::RandomNormal(96, 4), 12, 16},
      {"random critical", zel::test::RandomNormal(32, 5), 8, 8},
      {"zero phase class", ZeroPhaseHann(64, 4, 1), 4, 16},
      {"critical singular", {1, 2, 3, 4, 1, 5, 3, 7}, 4, 4},
      {"L = N", zel::test::RandomNormal(16, 6), 4, 16},
      {"dM = 1", zel::test::RandomUniform(8, 7, 0.5, 1.0), 1, 4},
  };
  for (const Case& c : cases) {
    for (int32_t mode : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << c.what << " mode " << mode);
      int32_t code;
      const auto dual = FastDual(c.w, c.dM, c.N, mode, &code);
      ASSERT_EQ(code, 0);
      EXPECT_LE(MaxDifference(dual, MinimumNormDual(c.w, c.dM, c.N, mode)), 1e-12);
    }
  }
}

TEST(GaborDual, CriticalSingularSystemKeepsOnlyTheRangePart) {
  // Phase 0 reads [[1, 1], [1, 1]]: the minimum-norm solution of H g = (1, 0)/4 is (1, 1)/16.
  int32_t code;
  const auto dual = FastDual({1, 2, 3, 4, 1, 5, 3, 7}, 4, 4, 0, &code);
  ASSERT_EQ(code, 0);
  EXPECT_NEAR(dual[0], 1.0 / 16, 1e-15);
  EXPECT_NEAR(dual[4], 1.0 / 16, 1e-15);
}

TEST(GaborDual, WindowAsLongAsTheTransformScalesEachPhaseClass) {
  // J = 1: the dual of phase class i is the window's, over dM times its sum of squares; a class
  // whose root-sum-square is at most 1e-10 gives zeros.
  auto w = zel::test::RandomNormal(16, 11);
  // Four samples of 1e-12 give phase class 2 a root-sum-square of 2e-12, below 1e-10.
  for (int k = 2; k < 16; k += 4) w[k] = 1e-12;
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    int32_t code;
    const auto dual = FastDual(w, 4, 16, mode, &code);
    ASSERT_EQ(code, 0);
    for (int i = 0; i < 4; ++i) {
      double energy = 0;
      for (int k = i; k < 16; k += 4) energy += w[k] * w[k];
      for (int k = i; k < 16; k += 4) {
        // Dual sample = w[k] / (dM * energy of its class), or 0 for the zeroed class.
        EXPECT_NEAR(dual[k], i == 2 ? 0.0 : w[k] / (4 * energy), 1e-14) << k;
      }
    }
  }
}

TEST(GaborDual, ZakPathEqualsThePerPhasePseudoInverse) {
  struct Case {
    const char* what;
    std::vector<double> w;
    int dM, N;
  } cases[] = {
      {"hann 1024, 64/256", zel::test::Hann(1024), 64, 256},
      {"random 4/3", zel::test::RandomNormal(192, 21), 24, 32},
      {"random 8/5 (p = 5, q = 8)", zel::test::RandomNormal(160, 22), 10, 16},
      {"random 16/3", zel::test::RandomNormal(96, 23), 3, 16},
      {"critical", zel::test::RandomNormal(64, 24), 16, 16},
      {"critical singular", {1, 2, 3, 4, 1, 5, 3, 7}, 4, 4},
      {"zero phase class", ZeroPhaseHann(64, 4, 3), 4, 16},
      {"zero phase class, p > 1", ZeroPhaseHann(96, 12, 5), 12, 16},
      {"L = N", zel::test::RandomNormal(32, 25), 8, 32},
      {"N = dM = 1", zel::test::RandomNormal(5, 26), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto L = static_cast<int32_t>(c.w.size());
    std::vector<double> zak(L), svd(L);
    ASSERT_EQ(zel::tf::GaborDualWindowByZak(c.w.data(), L, c.dM, c.N, zak.data()), 0);
    // Mode 0 is the periodic system the Zak path is compared against.
    ASSERT_EQ(zel::tf::GaborDualWindowBySVD(c.w.data(), L, c.dM, c.N, 0, svd.data()), 0);
    EXPECT_LE(MaxDifference(zak, svd), 1e-12);
  }
}

TEST(GaborDual, InternalChecksInOrder) {
  const auto w = zel::test::Hann(64);
  struct Case {
    // The table fixes the order. dM = 0, N not a power of two and N = 0 give 19 even with mode 2.
    // Length faults (L = 0, or L not a multiple of N or dM) give 1, and come before dM > N: {60,
    // 32} gives 1 but {64, 32} gives 19. A mode outside 0 and 1 is reported last, as -20061.
    int32_t L, dM, N, mode, code;
  } cases[] = {
      {64, 0, 16, 0, 19},      {64, 4, 12, 0, 19}, {64, 4, 0, 0, 19},   {0, 4, 16, 0, 1},
      {60, 4, 16, 0, 1},       {64, 3, 16, 0, 1},  {64, 32, 16, 0, 19}, {64, 4, 16, 2, -20061},
      {64, 4, 16, -1, -20061}, {64, 0, 16, 2, 19}, {60, 32, 16, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.L << " " << c.dM << " " << c.N << " " << c.mode);
    // 64 doubles, enough for every L in the table.
    std::vector<double> dual(64);
    EXPECT_EQ(zel::tf::GaborDualWindow(w.data(), c.L, c.dM, c.N, c.mode, dual.data()), c.code);
  }
}

TEST(GaborDual, FailuresReturnTheCodeAndAnEmptyDual) {
  const auto hann = zel::test::Hann(64);
  auto withNaN = hann;
  withNaN[37] = std::numeric_limits<double>::quiet_NaN();
  auto withInf = hann;
  withInf[2] = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> w;
    int32_t dM, N, mode, code;
  } cases[] = {
      {"N not a power of two", hann, 4, 12, 0, kBadSettings},
      {"N < dM", hann, 32, 16, 0, kBadSettings},
      {"L not a multiple of N", zel::test::Hann(40), 4, 16, 0, kBadSettings},
      {"L not a multiple of dM", hann, 3, 16, 0, kBadSettings},
      {"dM = 0", hann, 0, 16, 0, kBadSettings},
      {"empty window", {}, 4, 16, 0, kBadSettings},
      {"lattice before mode", hann, 4, 12, 2, kBadSettings},
      {"mode 2", hann, 4, 16, 2, kBadMode},
      {"NaN, mode 0", withNaN, 4, 16, 0, kInvalidValue},
      {"NaN, mode 1", withNaN, 4, 16, 1, kInvalidValue},
      {"infinity, mode 0", withInf, 8, 16, 0, kInvalidValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s(c.w, c.dM, c.N);
    // The dual starts at length 5, so a length of 0 shows the call cleared it.
    HostArray dual(10, {5});
    int32_t mode = c.mode;
    EXPECT_EQ(ZelFastDualH(&s.record, &mode, dual.handle()), c.code);
    EXPECT_EQ(dual.dim(0), 0);
  }
}

TEST(GaborDual, OutOfMemoryAndHostFailures) {
  const auto w = zel::test::Hann(96);
  for (int32_t mode : {0, 1}) {
    // dM 8 and 12 with N = 16 give 12 and 8 unknowns per phase.
    for (int32_t dM : {8, 12}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " dM " << dM);
      Settings s(w, dM, 16);
      HostArray dual(10, {0});
      // Each run fails one allocation in turn. The last run, with nothing failing, must succeed
      // and fill all 96 samples.
      const auto last = zel::test::FailEachAllocation(
          [&] { return ZelFastDualH(&s.record, &mode, dual.handle()); }, -20001,
          [&](long n) { EXPECT_EQ(dual.dim(0), 0) << n; });
      EXPECT_EQ(last.code, 0);
      EXPECT_GT(last.failingRuns, 0);
      EXPECT_EQ(dual.dim(0), 96);
      const auto resized =
          zel::test::FailEachResize([&] { return ZelFastDualH(&s.record, &mode, dual.handle()); },
                                    -42602, [&](long n) { EXPECT_EQ(dual.dim(0), 0) << n; });
      EXPECT_EQ(resized.code, 0);
    }
  }
}

}  // namespace
