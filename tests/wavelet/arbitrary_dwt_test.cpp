// Arbitrary-path DWT and its inverse: the final node, side array and lengths against the
// one-level bank chained by hand, round trips over paths, codes in the order checked, the
// checks that keep both directions inside the caller's arrays, and out of memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/dwt.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::RandomSignal;

// Reference result for one path: the node reached at the end, every branch not followed (level by
// level), and one length per level followed by the signal's length.
struct PathResult {
  std::vector<double> finalNode, side;
  std::vector<int32_t> lengths;
};

// The path followed with the one-level bank.
PathResult ByHand(const FilterBankPair& f, const std::vector<double>& x, const std::string& path,
                  int mode, int phase) {
  PathResult r;
  const int nLo = int(f.lo.size()), nHi = int(f.hi.size());
  // The extension depends on both filter lengths, so the highpass length matters even when only
  // the lowpass branch is followed.
  const int extension = ExtensionLength(nLo, nHi);
  std::vector<double> node = x;
  for (char c : path) {
    // Both outputs of a level get the same length k. Only the phase's parity reaches
    // AnalysisLength, so phases 1 and 3 give the same lengths.
    const int k = int(AnalysisLength(int(node.size()), extension, phase % 2));
    std::vector<double> a(k), d(k);
    EXPECT_EQ(AnalysisFilterBank(node.data(), int(node.size()), f.lo.data(), nLo, f.hi.data(), nHi,
                                 nullptr, nullptr, mode, phase, a.data(), k, d.data(), k),
              0);
    // A '0' follows the lowpass output and stores the highpass one in the side array. Any other
    // character follows the highpass output and stores the lowpass one.
    const std::vector<double>& other = c == '0' ? d : a;
    r.side.insert(r.side.end(), other.begin(), other.end());
    r.lengths.push_back(k);
    node = c == '0' ? a : d;
  }
  // The last entry is the input length, which the inverse needs to know how many samples to
  // rebuild.
  r.lengths.push_back(int32_t(x.size()));
  r.finalNode = node;
  return r;
}

TEST(ArbitraryDWT, PathZeroOneOnHundredSamples) {
  std::mt19937_64 rng(31);
  const auto x = RandomSignal(100, rng);
  const FilterBankPair f = test::OrthogonalPair("db4", test::DaubechiesLowpass(2));
  const PathResult ref = ByHand(f, x, "01", ExtSymmetric, 0);
  // With 4 taps, 100 samples halve to 52 and then to 28. The side array therefore needs 52 + 28 =
  // 80 values, and the final node needs 28.
  ASSERT_EQ(ref.lengths, (std::vector<int32_t>{52, 28, 100}));

  // The final node has two slots more than needed, pre-filled with 4.0, so a write past its 28
  // values would show.
  std::vector<double> finalNode(30, 4.0), side(80);
  std::vector<int32_t> lengths(3);
  ASSERT_EQ(ArbitraryDWT(x.data(), 100, "01", 2, f.lo.data(), 4, f.hi.data(), 4, nullptr, nullptr,
                         ExtSymmetric, 0, finalNode.data(), 30, side.data(), 80, lengths.data(), 3),
            0);
  EXPECT_EQ(lengths, ref.lengths);
  EXPECT_EQ(side, ref.side);  // 52 highpass values of level 1, then 28 lowpass of level 2
  EXPECT_EQ(std::vector<double>(finalNode.begin(), finalNode.begin() + 28), ref.finalNode);
  // The first spare slot must still hold the fill value.
  EXPECT_EQ(finalNode[28], 4.0);

  std::vector<double> back(100);
  // The inverse takes the synthesis filters and the same path and lengths. The 28 final values, 80
  // side values and 3 lengths match what the forward call wrote.
  ASSERT_EQ(ArbitraryInvDWT(finalNode.data(), 28, side.data(), 80, lengths.data(), 3, "01", 2,
                            f.synLo.data(), 4, f.synHi.data(), 4, 0, back.data(), 100),
            0);
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(back[i], x[i], 1e-12) << i;
}

TEST(ArbitraryDWT, RoundTripsOverPathsPairsModesAndPhases) {
  std::mt19937_64 rng(41);
  const std::string paths[] = {"", "0", "1", "01", "10", "11", "0000", "10101", "1110001"};
  const FilterBankPair pairs[] = {test::OrthogonalPair("db8", test::DaubechiesLowpass(4)),
                                  test::OrthogonalPair("coiflet6", test::Coiflet6()),
                                  test::Cdf97Pair(), test::SplinePair(2, 1)};
  for (const FilterBankPair& f : pairs) {
    const int nLo = int(f.lo.size()), nHi = int(f.hi.size());
    // One random signal serves as both the left and the right extension array. It is as long as
    // ExtensionLength asks for these filters, so modes that read those arrays have data.
    const auto ext = RandomSignal(ExtensionLength(nLo, nHi), rng);
    for (int n : {3, 37, 200}) {
      const auto x = RandomSignal(n, rng);
      for (const std::string& path : paths) {
        for (int mode = 0; mode <= 6; ++mode) {
          for (int phase : {0, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << f.name << " n " << n << " path '" << path
                                              << "' mode " << mode << " phase " << phase);
            const int pathLen = int(path.size());
            // The buffers are given generous room beyond n so the round trip never fails on size.
            // The side array keeps at least one slot for the empty path.
            std::vector<double> finalNode(n + 64), side(4 * n + 64 * pathLen + 1);
            std::vector<int32_t> lengths(pathLen + 1);
            ASSERT_EQ(ArbitraryDWT(x.data(), n, path.data(), pathLen, f.lo.data(), nLo, f.hi.data(),
                                   nHi, ext.data(), ext.data(), mode, phase, finalNode.data(),
                                   int(finalNode.size()), side.data(), int(side.size()),
                                   lengths.data(), pathLen + 1),
                      0);
            // For an empty path, lengths[0] holds n itself, and the final node is the signal
            // copied. That is why the inverse below is given n as the final length in that case.
            const int finalLength = lengths[pathLen == 0 ? 0 : pathLen - 1];
            int sideLength = 0;
            for (int l = 0; l < pathLen; ++l) sideLength += lengths[l];
            std::vector<double> back(n);
            // The inverse rejects an empty side array, so the empty path passes 1 instead of 0.
            ASSERT_EQ(ArbitraryInvDWT(finalNode.data(), pathLen == 0 ? n : finalLength, side.data(),
                                      std::max(sideLength, 1), lengths.data(), pathLen + 1,
                                      path.data(), pathLen, f.synLo.data(), int(f.synLo.size()),
                                      f.synHi.data(), int(f.synHi.size()), phase, back.data(), n),
                      0);
            // The tolerance grows with the largest side coefficient, but never below 1e-12
            // absolute.
            double largest = 1.0;
            for (int i = 0; i < sideLength; ++i) largest = std::max(largest, std::abs(side[i]));
            for (int i = 0; i < n; ++i) ASSERT_LE(std::abs(back[i] - x[i]), 1e-12 * largest) << i;
          }
        }
      }
    }
  }
}

TEST(ArbitraryDWT, EmptyPathCopiesTheSignal) {
  const double x[] = {3, 1, 4, 1, 5};
  const double f[] = {0.5, 0.5};
  // The sixth slot, 9, is not part of the copy and must stay as it was.
  double finalNode[6] = {0, 0, 0, 0, 0, 9}, side[1];
  int32_t lengths[1] = {-1};
  ASSERT_EQ(ArbitraryDWT(x, 5, "", 0, f, 2, f, 2, nullptr, nullptr, 0, 0, finalNode, 6, side, 1,
                         lengths, 1),
            0);
  EXPECT_EQ(std::vector<double>(finalNode, finalNode + 6), (std::vector<double>{3, 1, 4, 1, 5, 9}));
  EXPECT_EQ(lengths[0], 5);
  // Room for 4 values is less than the 5 samples the copy needs.
  EXPECT_EQ(ArbitraryDWT(x, 5, "", 0, f, 2, f, 2, nullptr, nullptr, 0, 0, finalNode, 4, side, 1,
                         lengths, 1),
            kLengthMismatch);
}

TEST(ArbitraryDWT, CodesInTheOrderChecked) {
  const double x[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const double f[] = {0.5, 0.5, 0.5, 0.5};
  double finalNode[16], side[64];
  int32_t lengths[8];
  // 16 samples, L = 3, p = 0: children of 10, then 7, then 5.
  struct Case {
    // Each row carries its own fault plus some faults of the rows below it, so the expected code
    // shows which check comes first. With path "011" and lengths 10, 7 and 5, the side needs 10 +
    // 7 + 5 = 22 values and the final node needs 5.
    const char* what;
    int n;
    const char* path;
    int pathLen, nLo, phase, mode, nFinal, nSide, lengthCount, code;
  } cases[] = {
      {"empty signal first", 0, "01", -1, 0, -1, 9, 16, 64, 8, kBadLength},
      {"negative path length before the filter", 16, "01", -1, 0, -1, 0, 16, 64, 8, kBadPath},
      {"filter before phase", 16, "01", 2, 0, -1, 0, 16, 64, 8, kBadFilterLength},
      {"negative phase", 16, "01", 2, 4, -1, 0, 16, 64, 8, kNegativePhase},
      {"length array too short", 16, "01", 2, 4, 0, 0, 16, 64, 2, kBadLength},
      {"bad mode before the path character", 16, "2", 1, 4, 0, 9, 16, 64, 8, kBadExtensionMode},
      {"path character 2", 16, "2", 1, 4, 0, 0, 16, 64, 8, kBadPath},
      {"bad character at level 3", 16, "01x", 3, 4, 0, 0, 16, 64, 8, kBadPath},
      {"side array one short", 16, "011", 3, 4, 0, 0, 16, 21, 8, kBadLength},
      {"side array just long enough", 16, "011", 3, 4, 0, 0, 16, 22, 8, kOk},
      {"final node one short", 16, "011", 3, 4, 0, 0, 4, 22, 8, kLengthMismatch},
      {"final node exactly", 16, "011", 3, 4, 0, 0, 5, 22, 4, kOk},
  };
  // The same output buffers serve every row. Only the returned code is compared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ArbitraryDWT(x, c.n, c.path, c.pathLen, f, c.nLo, f, 4, nullptr, nullptr, c.mode,
                           c.phase, finalNode, c.nFinal, side, c.nSide, lengths, c.lengthCount),
              c.code);
  }
}

TEST(ArbitraryInvDWT, CodesInTheOrderChecked) {
  const double node[16] = {1, 2, 3, 4, 5}, side[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double f[] = {0.5, 0.5, 0.5, 0.5};
  double out[32];
  const int32_t good[] = {10, 7, 5, 16};     // path of 3: side 10 + 7 = 17 values
  const int32_t starved[] = {10, 1, 5, 16};  // 2·1 - 3 <= 0 samples
  const int32_t tooLong[] = {10, 7, 5, 20};  // 2·10 - 3 = 17 rebuilt, 20 claimed
  struct Case {
    const char* what;
    int nFinal, nSide;
    const int32_t* lengths;
    int lengthCount;
    const char* path;
    int pathLen, nLo, phase, nOut, code;
  } cases[] = {
      {"no final node", 0, 32, good, 4, "01", 2, 0, -1, 16, kBadLength},
      {"no side array", 5, 0, good, 4, "01", 2, 0, -1, 16, kBadLength},
      {"no lengths", 5, 32, good, 0, "01", 2, 0, -1, 16, kBadLength},
      {"filter before phase", 5, 32, good, 4, "01", 2, 0, -1, 16, kBadFilterLength},
      {"negative phase", 5, 32, good, 4, "01", 2, 4, -1, 16, kNegativePhase},
      {"negative path length", 5, 32, good, 4, "01", -1, 4, 0, 16, kBadPath},
      {"length array too short", 5, 32, good, 2, "01", 2, 4, 0, 16, kBadLength},
      {"side lengths beyond nSide", 5, 16, good, 4, "01", 3, 4, 0, 16, kBadLength},
      {"a level that rebuilds nothing", 5, 32, starved, 4, "011", 3, 4, 0, 16, kLengthMismatch},
      {"bad path character", 5, 32, good, 4, "0a1", 3, 4, 0, 16, kBadPath},
      {"signal longer than rebuilt", 5, 32, tooLong, 4, "011", 3, 4, 0, 20, kBadLength},
      {"nOut below the signal", 5, 32, good, 4, "011", 3, 4, 0, 15, kLengthMismatch},
      {"fine", 5, 32, good, 4, "011", 3, 4, 0, 16, kOk},
  };
  // Rows run from the earliest check to the last. The "fine" row shows that the good lengths with
  // 16 outputs pass every check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ArbitraryInvDWT(node, c.nFinal, side, c.nSide, c.lengths, c.lengthCount, c.path,
                              c.pathLen, f, c.nLo, f, 4, c.phase, out, c.nOut),
              c.code);
  }
}

TEST(ArbitraryDWT, OutOfMemoryBothDirections) {
  std::mt19937_64 rng(12);
  const auto x = RandomSignal(60, rng);
  const FilterBankPair f = test::SplinePair(3, 2);  // 9/3
  std::vector<double> finalNode, side;
  std::vector<int32_t> lengths;
  // Each call first refills every output with a fill value (4.5 for arrays, -9 for lengths), so a
  // failing run's partial writes can be told from untouched slots.
  const auto forward = [&](int mode) {
    finalNode.assign(60, 4.5);
    side.assign(200, 4.5);
    lengths.assign(4, -9);
    return ArbitraryDWT(x.data(), 60, "101", 3, f.lo.data(), 9, f.hi.data(), 3, nullptr, nullptr,
                        mode, 0, finalNode.data(), 60, side.data(), 200, lengths.data(), 4);
  };
  // The forward direction is checked in two extension modes, windowed symmetric and periodic.
  for (int mode : {int(ExtWindowedSymmetric), int(ExtPeriodic)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(forward(mode), kOk);
    const auto wantFinal = finalNode, wantSide = side;
    const auto wantLengths = lengths;
    // FailEachAllocation repeats the call, making one allocation after another fail, until a run
    // succeeds. The callback checks the outputs after each failing run, and `last` describes the
    // final, successful run.
    const auto last = test::FailEachAllocation(
        [&] { return forward(mode); }, kNoMemory,
        [&](long n) {
          EXPECT_EQ(finalNode, std::vector<double>(60, 4.5)) << n;  // copied only at the end
          EXPECT_TRUE(test::OnlyFinishedLevels(side, wantSide, 4.5)) << n;
          EXPECT_TRUE(test::OnlyFinishedLevels(lengths, wantLengths, -9)) << n;
        });
    // The run that gets through must succeed, must report blocksAdded of 0, and must come after at
    // least one run that failed.
    EXPECT_EQ(last.code, kOk);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_GE(last.failingRuns, 1);
    EXPECT_EQ(finalNode, wantFinal);
    EXPECT_EQ(side, wantSide);
    EXPECT_EQ(lengths, wantLengths);
  }
  std::vector<double> back;
  // After the loop, lengths holds the periodic mode's three level lengths and the signal length.
  // The side array's used part is the sum of the three level lengths.
  const int sideLength = lengths[0] + lengths[1] + lengths[2];
  const auto last = test::FailEachAllocation(
      [&] {
        back.assign(60, 1.5);
        // Each run refills back with 1.5, so a run that fails must leave all 60 samples untouched.
        // The synthesis lowpass has 3 taps and the highpass 9, the reverse of the analysis pair.
        return ArbitraryInvDWT(finalNode.data(), lengths[2], side.data(), sideLength,
                               lengths.data(), 4, "101", 3, f.synLo.data(), 3, f.synHi.data(), 9, 0,
                               back.data(), 60);
      },
      kNoMemory, [&](long n) { EXPECT_EQ(back, std::vector<double>(60, 1.5)) << n; });
  EXPECT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 1);
  // The coefficients are the periodic-mode ones from the last forward pass, and they must rebuild
  // the signal to within 1e-12.
  for (int i = 0; i < 60; ++i) EXPECT_NEAR(back[i], x[i], 1e-12);
}

}  // namespace
}  // namespace zel::wav
