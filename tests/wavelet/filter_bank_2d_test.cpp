// Two-dimensional filter banks: against PyWavelets' dwtn (numbers in data/pywt_bank2d.txt, made
// by data/make_pywt_bank2d.py), against the one-dimensional bank run over rows and columns by
// hand, round trips over pairs, modes, phases and sizes, sub-image strides, codes in the order
// checked, out of memory.
#include "wavelet/filter_bank_2d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/source/extension.h"
#include "tests/support/fault_injection.h"
#include "tests/wavelet/wavelet_filters.h"
#include "tests/wavelet/wavelet_testing.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using test::FilterBankPair;
using test::RandomSignal;
using Image = std::vector<double>;

// Row and column counts of an image or sub-image; in the flat arrays used here, cols is also the
// row stride, so entry (r, c) sits at r * cols + c.
struct Sizes {
  int rows, cols;
};

// Runs the exported analysis into four exactly sized sub-images.
Status Analysis(const Image& x, int rows, int cols, const test::Taps& lo, const test::Taps& hi,
                int mode, int phase, std::vector<Image>* sub, Sizes* size) {
  // Every sub-image gets the same size: the extended length halved, where only the phase's parity
  // matters. For example, db4 on 12 rows gives extension 3, so phase 0 yields 8 rows and phase 1
  // yields 7.
  const int extension = ExtensionLength(int(lo.size()), int(hi.size()));
  size->rows = int(AnalysisLength(rows, extension, phase % 2));
  size->cols = int(AnalysisLength(cols, extension, phase % 2));
  // The value 7.0 is a sentinel that no filter output here produces by accident, so tests can tell
  // untouched entries from written ones.
  sub->assign(4, Image(std::size_t(size->rows) * size->cols, 7.0));
  const int r = size->rows, c = size->cols;
  return AnalysisFilterBank2D(x.data(), rows, cols, lo.data(), int(lo.size()), hi.data(),
                              int(hi.size()), mode, phase, (*sub)[0].data(), r, c, (*sub)[1].data(),
                              r, c, (*sub)[2].data(), r, c, (*sub)[3].data(), r, c);
}

// The four sub-images share one size. The caller chooses the output size, which may be larger than
// the reconstruction; the output is pre-filled with the 7.0 sentinel before the call.
Status Synthesis(const std::vector<Image>& sub, Sizes size, const test::Taps& lo,
                 const test::Taps& hi, int phase, Image* out, Sizes outSize) {
  out->assign(std::size_t(outSize.rows) * outSize.cols, 7.0);
  const int r = size.rows, c = size.cols;
  return SynthesisFilterBank2D(sub[0].data(), r, c, sub[1].data(), r, c, sub[2].data(), r, c,
                               sub[3].data(), r, c, lo.data(), int(lo.size()), hi.data(),
                               int(hi.size()), phase, out->data(), outSize.rows, outSize.cols);
}

// --- PyWavelets --------------------------------------------------------------------------------

struct PywtData {
  // The lowpass and highpass taps are keyed by filter name. Both are read with the same tap count
  // from one "filter" record.
  std::map<std::string, std::pair<test::Taps, test::Taps>> filters;
  // Images are keyed by (rows, cols), so all cases with the same size share one input image.
  std::map<std::pair<int, int>, Image> images;
  struct Case {
    std::string filter;
    int mode, rows, cols;
    Sizes size[4];
    // Each case keeps its own size per sub-image, and the test asserts that all four match the one
    // size Analysis computes.
    Image sub[4];  // aa, da, ad, dd
  };
  std::vector<Case> cases;
};

// The vector is sized before reading, so the caller's count, not the file, fixes how many values
// each record holds.
std::vector<double> ReadValues(std::istream& in, std::size_t count) {
  std::vector<double> v(count);
  for (double& x : v) in >> x;
  return v;
}

// Parses a token-led text format. "filter name taps" is followed by the lowpass then the highpass
// values. "image rows cols" is followed by its values. "case filter mode rows cols" is followed by
// four records of "key rows cols values".
PywtData ReadPywt() {
  PywtData data;
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/tests/wavelet/data/pywt_bank2d.txt");
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
  // void. A missing file then shows up as the case-count failure.
  EXPECT_TRUE(in.good()) << "data/pywt_bank2d.txt";
  std::string word;
  while (in >> word) {
    if (word == "filter") {
      std::string name;
      int taps = 0;
      in >> name >> taps;
      auto lo = ReadValues(in, taps);
      auto hi = ReadValues(in, taps);
      data.filters[name] = {lo, hi};
    } else if (word == "image") {
      int rows = 0, cols = 0;
      in >> rows >> cols;
      data.images[{rows, cols}] = ReadValues(in, std::size_t(rows) * cols);
    } else if (word == "case") {
      PywtData::Case c;
      in >> c.filter >> c.mode >> c.rows >> c.cols;
      for (int k = 0; k < 4; ++k) {
        std::string key;
        in >> key >> c.size[k].rows >> c.size[k].cols;
        c.sub[k] = ReadValues(in, std::size_t(c.size[k].rows) * c.size[k].cols);
      }
      data.cases.push_back(c);
    } else {
      // Parsing stops at the first unknown token. Whatever was read so far is returned, and the
      // count assertion in the test then fails.
      ADD_FAILURE() << "unexpected token " << word;
      break;
    }
  }
  return data;
}

// Sub-images 1..4 are dwtn's 'aa', 'da', 'ad', 'dd' (first letter: along columns, axis 0) at
// phase 1, the phase at which PyWavelets keeps its convolution outputs.
TEST(AnalysisFilterBank2D, EqualsPyWaveletsDwtn) {
  const PywtData data = ReadPywt();
  // The fixed case count catches a truncated or partly parsed data file, which would otherwise
  // pass with fewer comparisons.
  ASSERT_EQ(data.cases.size(), 28u);
  for (const auto& c : data.cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.filter << " mode " << c.mode << " " << c.rows << "x" << c.cols);
    // at() throws if a case names a filter or image size the file never defined, rather than
    // silently comparing against an empty entry.
    const auto& [lo, hi] = data.filters.at(c.filter);
    std::vector<Image> sub;
    Sizes size;
    ASSERT_EQ(
        Analysis(data.images.at({c.rows, c.cols}), c.rows, c.cols, lo, hi, c.mode, 1, &sub, &size),
        0);
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(size.rows, c.size[k].rows);
      ASSERT_EQ(size.cols, c.size[k].cols);
      // The tolerance is relative for entries above 1 in magnitude and an absolute 1e-12 below
      // that.
      for (std::size_t i = 0; i < sub[k].size(); ++i) {
        EXPECT_NEAR(sub[k][i], c.sub[k][i], 1e-12 * std::max(1.0, std::abs(c.sub[k][i])))
            << "sub-image " << k + 1 << " entry " << i;
      }
    }
  }
}

// --- The one-dimensional bank by hand ----------------------------------------------------------

// Every row through AnalysisFilterBank, then every column of each half; any pair, every mode but
// the caller's own, both phases.
TEST(AnalysisFilterBank2D, IsTheOneDimensionalBankOverRowsThenColumns) {
  // A fixed seed keeps the random pairs and images, and thus any failure, reproducible.
  std::mt19937_64 rng(41);
  // The lengths cover equal even, equal odd, unequal in both directions, one-tap, and five-tap
  // pairs, so every branch of the common-length rule reaches the 2-D bank.
  const std::pair<int, int> lengths[] = {{4, 4}, {9, 7}, {2, 6}, {1, 1}, {5, 5}};
  for (auto [nLo, nHi] : lengths) {
    const auto lo = RandomSignal(nLo, rng), hi = RandomSignal(nHi, rng);
    const int extension = ExtensionLength(nLo, nHi);
    for (Sizes is : {Sizes{5, 8}, Sizes{3, 11}, Sizes{12, 4}}) {
      const auto x = RandomSignal(std::size_t(is.rows) * is.cols, rng);
      for (int mode : {0, 1, 2, 3, 5, 6}) {
        // Phase 3 has the same parity as 1, so its size matches phase 1. Passing the same phase to
        // the 1-D bank checks that the 2-D bank hands the phase through unchanged.
        for (int phase : {0, 1, 3}) {
          SCOPED_TRACE(::testing::Message() << nLo << "/" << nHi << " " << is.rows << "x" << is.cols
                                            << " mode " << mode << " phase " << phase);
          std::vector<Image> sub;
          Sizes size;
          ASSERT_EQ(Analysis(x, is.rows, is.cols, lo, hi, mode, phase, &sub, &size), 0);
          const int p = phase % 2;
          // Integer form of ceil((rows + extension - p) / 2). For example, 5 rows with extension 3
          // gives 4 at either parity.
          ASSERT_EQ(size.rows, (is.rows + extension - p + 1) / 2);
          // Rows, then the columns of each half.
          std::vector<Image> halves(2, Image(std::size_t(is.rows) * size.cols));
          for (int r = 0; r < is.rows; ++r) {
            ASSERT_EQ(
                AnalysisFilterBank(x.data() + r * is.cols, is.cols, lo.data(), nLo, hi.data(), nHi,
                                   nullptr, nullptr, mode, phase, halves[0].data() + r * size.cols,
                                   size.cols, halves[1].data() + r * size.cols, size.cols),
                0);
          }
          // Sub-image 2h is the column lowpass of row half h, and 2h + 1 its column highpass. The
          // order is therefore low/low, low/high, high/low, high/high, rows first.
          for (int h = 0; h < 2; ++h) {
            for (int c = 0; c < size.cols; ++c) {
              Image column(is.rows), outLo(size.rows), outHi(size.rows);
              for (int r = 0; r < is.rows; ++r) column[r] = halves[h][r * size.cols + c];
              ASSERT_EQ(AnalysisFilterBank(column.data(), is.rows, lo.data(), nLo, hi.data(), nHi,
                                           nullptr, nullptr, mode, phase, outLo.data(), size.rows,
                                           outHi.data(), size.rows),
                        0);
              for (int r = 0; r < size.rows; ++r) {
                // Exact equality: the 2-D bank must do the same arithmetic in the same order as
                // the 1-D bank, not just something close.
                EXPECT_EQ(sub[2 * h][r * size.cols + c], outLo[r]);
                EXPECT_EQ(sub[2 * h + 1][r * size.cols + c], outHi[r]);
              }
            }
          }
        }
      }
    }
  }
}

// --- Round trips -------------------------------------------------------------------------------

TEST(FilterBank2D, FiveByEightWithFourTapsGivesFourByNineBackToFiveByNine) {
  std::mt19937_64 rng(3);
  const FilterBankPair f = test::OrthogonalPair("db4", test::DaubechiesLowpass(2));
  const auto x = RandomSignal(40, rng);
  std::vector<Image> sub;
  Sizes size;
  // db4 has 4 taps, so the extension is 3. Rows give (5 + 3 + 1) / 2 = 4 and columns give (8 + 3 +
  // 1) / 2 = 6.
  ASSERT_EQ(Analysis(x, 5, 8, f.lo, f.hi, ExtSymmetric, 0, &sub, &size), 0);
  EXPECT_EQ(size.rows, 4);
  EXPECT_EQ(size.cols, 6);
  Image back;
  // Synthesis yields 2·4 - 3 = 5 rows and 2·6 - 3 = 9 columns, one more column than the input.
  // Only the first 8 columns of each row are compared, using a row stride of 9.
  ASSERT_EQ(Synthesis(sub, size, f.synLo, f.synHi, 0, &back, {5, 9}), 0);
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_NEAR(back[r * 9 + c], x[r * 8 + c], 1e-12);
  }
}

TEST(FilterBank2D, AnalysisThenSynthesisReturnsTheImage) {
  std::mt19937_64 rng(43);
  const Sizes sizes[] = {{1, 1}, {1, 6}, {7, 1}, {5, 8}, {8, 5}, {9, 9}, {16, 13}, {4, 4}};
  for (const FilterBankPair& f : test::ReconstructingPairs()) {
    const int extension = ExtensionLength(int(f.lo.size()), int(f.hi.size()));
    for (Sizes is : sizes) {
      const auto x = RandomSignal(std::size_t(is.rows) * is.cols, rng);
      for (int mode : {0, 1, 2, 3, 5, 6}) {
        // Linear extension needs at least 2 samples along each axis and quadratic at least 3.
        // Smaller images are refused with kBadLength, as the code table below shows.
        if ((mode == ExtLinear && std::min(is.rows, is.cols) < 2) ||
            (mode == ExtQuadratic && std::min(is.rows, is.cols) < 3)) {
          continue;
        }
        // Phase 2 repeats phase 0's parity, but the value itself is still passed to both analysis
        // and synthesis.
        for (int phase : {0, 1, 2}) {
          SCOPED_TRACE(::testing::Message() << f.name << " " << is.rows << "x" << is.cols
                                            << " mode " << mode << " phase " << phase);
          std::vector<Image> sub;
          Sizes size;
          ASSERT_EQ(Analysis(x, is.rows, is.cols, f.lo, f.hi, mode, phase, &sub, &size), 0);
          const int p = phase % 2;
          // Inverts the analysis length: 2·size + p - extension. It can exceed the input by one
          // when the halving rounded up, which is why only the input's own rows and columns are
          // compared below.
          const Sizes full{2 * size.rows + p - extension, 2 * size.cols + p - extension};
          if (full.rows <= 0 || full.cols <= 0) continue;  // a one-tap pair at phase 0
          ASSERT_GE(full.rows, is.rows);
          ASSERT_GE(full.cols, is.cols);
          Image back;
          ASSERT_EQ(Synthesis(sub, size, f.synLo, f.synHi, phase, &back, full), 0);
          // Extrapolating modes let the coefficients of a small image grow; rounding grows with
          // them.
          double largest = 1.0;
          // The tolerance scales with the largest coefficient, at least 1.
          for (const Image& s : sub)
            for (double v : s) largest = std::max(largest, std::abs(v));
          for (int r = 0; r < is.rows; ++r) {
            for (int c = 0; c < is.cols; ++c) {
              // The reconstruction's row stride is full.cols, not the input's column count.
              ASSERT_NEAR(back[r * full.cols + c], x[r * is.cols + c], 1e-12 * largest)
                  << r << "," << c;
            }
          }
        }
      }
    }
  }
}

// Larger sub-images and outputs: the column count is the row stride, and what lies beyond the
// coefficients is set to 0.
TEST(FilterBank2D, LargerArraysAreStridedAndTheirSurplusZero) {
  std::mt19937_64 rng(5);
  const FilterBankPair f = test::OrthogonalPair("db4", test::DaubechiesLowpass(2));
  const auto x = RandomSignal(35, rng);
  std::vector<Image> exact;
  Sizes size;
  // db4 periodic at phase 1 on 5×7 gives sub-images of (5 + 3 - 1 + 1) / 2 = 4 rows and (7 + 3 - 1
  // + 1) / 2 = 5 columns. The wide arrays below are therefore 6×8.
  ASSERT_EQ(Analysis(x, 5, 7, f.lo, f.hi, ExtPeriodic, 1, &exact, &size), 0);
  const int rows = size.rows + 2, cols = size.cols + 3;
  std::vector<Image> wide(4, Image(std::size_t(rows) * cols, 7.0));
  ASSERT_EQ(AnalysisFilterBank2D(x.data(), 5, 7, f.lo.data(), 4, f.hi.data(), 4, ExtPeriodic, 1,
                                 wide[0].data(), rows, cols, wide[1].data(), rows, cols,
                                 wide[2].data(), rows, cols, wide[3].data(), rows, cols),
            0);
  for (int k = 0; k < 4; ++k) {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        // Inside the exact size, the strided result must match the exact one bit for bit.
        // Everything beyond it must be 0, overwriting the 7.0 sentinel.
        const double expected = r < size.rows && c < size.cols ? exact[k][r * size.cols + c] : 0.0;
        EXPECT_EQ(wide[k][r * cols + c], expected) << k << ": " << r << "," << c;
      }
    }
  }
  // Extension 3 at phase 1: 2·4 + 1 - 3 = 6 rows and 2·5 + 1 - 3 = 8 columns.
  const Sizes full{2 * size.rows + 1 - 3, 2 * size.cols + 1 - 3};
  Image back, wideBack;
  ASSERT_EQ(Synthesis(exact, size, f.synLo, f.synHi, 1, &back, full), 0);
  // The output is one row and two columns larger than needed, so its row stride is full.cols + 2.
  ASSERT_EQ(Synthesis(exact, size, f.synLo, f.synHi, 1, &wideBack, {full.rows + 1, full.cols + 2}),
            0);
  // The <= bound takes in the extra row, which must be all zeros.
  for (int r = 0; r <= full.rows; ++r) {
    for (int c = 0; c < full.cols + 2; ++c) {
      const double expected = r < full.rows && c < full.cols ? back[r * full.cols + c] : 0.0;
      EXPECT_EQ(wideBack[r * (full.cols + 2) + c], expected) << r << "," << c;
    }
  }
}

// --- Codes -------------------------------------------------------------------------------------

TEST(AnalysisFilterBank2D, CodesInTheOrderCheckedWritingNothing) {
  // A 12×12 image is larger than any size in the table, so reads never run past it. f serves as
  // both filters, with the lengths set by nLo and nHi.
  const Image x(12 * 12, 1.0);
  const double f[] = {0.5, 0.5, 0.5, 0.5};
  struct Case {
    const char* what;
    int rows, cols, nLo, nHi, mode, phase, subRows, subCols, code;
  } cases[] = {
      {"no rows first", 0, 5, 0, 4, 9, -1, 4, 4, kBadLength},
      {"no columns", 5, -1, 0, 4, 9, -1, 4, 4, kBadLength},
      {"empty lowpass before phase", 5, 5, 0, 4, 9, -1, 4, 4, kBadFilterLength},
      {"empty highpass", 5, 5, 4, 0, 9, -1, 4, 4, kBadFilterLength},
      {"negative phase before mode", 5, 5, 4, 4, 9, -1, 4, 4, kNegativePhase},
      {"mode 7", 5, 5, 4, 4, 7, 0, 4, 4, kBadExtensionMode},
      {"negative mode", 5, 5, 4, 4, -1, 0, 4, 4, kBadExtensionMode},
      {"the caller's own extension: no arrays in 2-D", 5, 5, 4, 4, ExtUser, 0, 4, 4,
       kBadExtensionMode},
      {"linear with one row", 1, 5, 4, 4, ExtLinear, 0, 4, 4, kBadLength},
      {"quadratic with two columns", 5, 2, 4, 4, ExtQuadratic, 0, 4, 4, kBadLength},
      {"mode before sub-image size", 5, 5, 4, 4, 8, 0, 1, 1, kBadExtensionMode},
      {"sub-images one row short", 5, 5, 4, 4, 0, 0, 3, 4, kBadLength},
      {"sub-images one column short", 5, 5, 4, 4, 0, 0, 4, 3, kBadLength},
      {"just large enough", 5, 5, 4, 4, 0, 0, 4, 4, kOk},
      {"phase 1 needs one less: ceil((4 + 3 - 1)/2)", 4, 4, 4, 4, 0, 1, 3, 3, kOk},
  };
  // Each case breaks its own rule and every rule checked later, so the code returned shows which
  // check comes first. For example, "no rows first" also has an empty lowpass, a negative phase,
  // and mode 9.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each sub-image holds 16 entries, enough for the largest 4×4 request, all set to the
    // sentinel.
    std::vector<Image> sub(4, Image(16, 7.0));
    EXPECT_EQ(AnalysisFilterBank2D(x.data(), k.rows, k.cols, f, k.nLo, f, k.nHi, k.mode, k.phase,
                                   sub[0].data(), k.subRows, k.subCols, sub[1].data(), k.subRows,
                                   k.subCols, sub[2].data(), k.subRows, k.subCols, sub[3].data(),
                                   k.subRows, k.subCols),
              k.code);
    // On any failure, all four sub-images must still hold only the sentinel.
    if (k.code != kOk) {
      for (const Image& s : sub)
        for (double v : s) EXPECT_EQ(v, 7.0);
    }
  }
}

// One sample with a one-tap pair at phase 1 leaves nothing per branch, as in one dimension:
// the analysis succeeds with empty sub-images, whose synthesis is refused.
TEST(FilterBank2D, OneSampleOneTapPhaseOneIsEmpty) {
  const double x[] = {3.0}, f[] = {1.0};
  // Each sub pointer addresses a single element while declaring a 0×0 size, so any write would
  // show as a changed sentinel.
  double sub[4] = {7, 7, 7, 7}, out[1] = {7};
  EXPECT_EQ(AnalysisFilterBank2D(x, 1, 1, f, 1, f, 1, ExtZero, 1, sub, 0, 0, sub + 1, 0, 0, sub + 2,
                                 0, 0, sub + 3, 0, 0),
            kOk);
  for (double v : sub) EXPECT_EQ(v, 7.0);
  // Four 0×0 sub-images are refused with kBadLength even though a 1×1 output is offered.
  EXPECT_EQ(
      SynthesisFilterBank2D(sub, 0, 0, sub, 0, 0, sub, 0, 0, sub, 0, 0, f, 1, f, 1, 1, out, 1, 1),
      kBadLength);
  EXPECT_EQ(out[0], 7.0);
}

TEST(SynthesisFilterBank2D, CodesInTheOrderCheckedWritingNothing) {
  // The 64 entries cover the largest 4×5 case. All four sub-image pointers share this one array,
  // which synthesis only reads.
  const Image s(64, 1.0);
  const double f[] = {0.5, 0.5, 0.5, 0.5};
  struct Case {
    const char* what;
    Sizes sub[4];
    int nLo, nHi, phase, outRows, outCols, code;
  } cases[] = {
      {"empty sub-image 4 first", {{4, 4}, {4, 4}, {4, 4}, {4, 0}}, 0, 0, -1, 5, 5, kBadLength},
      {"empty sub-image 1", {{0, 4}, {4, 4}, {4, 4}, {4, 4}}, 0, 0, -1, 5, 5, kBadLength},
      {"empty output", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, 0, 0, -1, 0, 5, kBadLength},
      {"empty filter before phase",
       {{4, 4}, {4, 4}, {4, 4}, {4, 4}},
       4,
       0,
       -1,
       5,
       5,
       kBadFilterLength},
      {"negative phase before sizes",
       {{4, 4}, {3, 4}, {4, 4}, {4, 4}},
       4,
       4,
       -1,
       5,
       5,
       kNegativePhase},
      {"sub-images of two sizes", {{4, 4}, {4, 4}, {4, 4}, {4, 5}}, 4, 4, 0, 5, 5, kLengthMismatch},
      {"nothing to synthesise: 2·1 + 0 - 3",
       {{1, 4}, {1, 4}, {1, 4}, {1, 4}},
       4,
       4,
       0,
       5,
       5,
       kLengthMismatch},
      {"output one row short", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, 4, 4, 0, 4, 5, kBadLength},
      {"output one column short", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, 4, 4, 1, 6, 5, kBadLength},
      {"just large enough", {{4, 4}, {4, 4}, {4, 4}, {4, 4}}, 4, 4, 1, 6, 6, kOk},
  };
  // Cases run in table order, each again breaking every later check as well. For example, "just
  // large enough" at phase 1 needs 2·4 + 1 - 3 = 6 by 6, so 6×5 is one column short.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Image out(64, 7.0);
    EXPECT_EQ(SynthesisFilterBank2D(s.data(), k.sub[0].rows, k.sub[0].cols, s.data(), k.sub[1].rows,
                                    k.sub[1].cols, s.data(), k.sub[2].rows, k.sub[2].cols, s.data(),
                                    k.sub[3].rows, k.sub[3].cols, f, k.nLo, f, k.nHi, k.phase,
                                    out.data(), k.outRows, k.outCols),
              k.code);
    // A refused call must leave every sentinel in the output.
    if (k.code != kOk) {
      for (double v : out) EXPECT_EQ(v, 7.0);
    }
  }
}

// --- Out of memory -----------------------------------------------------------------------------

// Mode 3 allocates its taper for every line, so a failure can come after sub-images have been
// written: they are then all zero.
TEST(FilterBank2D, OutOfMemoryAtEveryAllocation) {
  std::mt19937_64 rng(8);
  // SplinePair(2, 2) is an unequal-length pair, so the common-length rounding is exercised under
  // allocation failure.
  const FilterBankPair f = test::SplinePair(2, 2);  // 5/3
  const auto x = RandomSignal(6 * 7, rng);
  for (int mode : {ExtPeriodic, ExtWindowedSymmetric}) {
    SCOPED_TRACE(mode);
    std::vector<Image> sub, expected;
    Sizes size;
    // A run without injected failures gives the reference sub-images and their size.
    ASSERT_EQ(Analysis(x, 6, 7, f.lo, f.hi, mode, 0, &expected, &size), 0);
    // After each failing run, the callback receives n, the allocation made to fail, and inspects
    // what that run left in the sub-images.
    const auto last = test::FailEachAllocation(
        [&] { return Analysis(x, 6, 7, f.lo, f.hi, mode, 0, &sub, &size); }, kNoMemory,
        [&](long n) {
          for (const Image& s : sub) {
            for (double v : s) {
              // Nothing written when the first allocation fails, zero after a later one.
              ASSERT_TRUE(n == 1 ? v == 7.0 : v == 0.0) << n;
            }
          }
        });
    // A final code of 0 means a run eventually succeeded once enough allocations were allowed.
    EXPECT_EQ(last.code, 0);
    // One failure site for the working block; mode 3 adds its taper to every one of the
    // 6 + 2·outCols lines.
    if (mode == ExtPeriodic) {
      EXPECT_EQ(last.failingRuns, 1);
    } else {
      // A lower bound only: the number of lines in the columns pass depends on the sub-image width
      // computed by the reference run.
      EXPECT_GE(last.failingRuns, 1 + 6 + 2 * size.cols);
    }
    // The successful run must match the failure-free reference exactly, so earlier failed runs
    // leave no effect on it.
    EXPECT_EQ(sub, expected);

    Image back, expectedBack;
    const Sizes full{2 * size.rows - 4, 2 * size.cols - 4};
    // The failure-free synthesis gives the reconstruction that the runs under failure must
    // reproduce.
    ASSERT_EQ(Synthesis(expected, size, f.synLo, f.synHi, 0, &expectedBack, full), 0);
    const auto synthesis = test::FailEachAllocation(
        [&] { return Synthesis(expected, size, f.synLo, f.synHi, 0, &back, full); }, kNoMemory,
        [&](long n) {
          // A failed synthesis leaves the whole output untouched, since its single allocation
          // fails before anything is written.
          for (double v : back) ASSERT_EQ(v, 7.0) << n;
        });
    EXPECT_EQ(synthesis.code, 0);
    // Synthesis fails at exactly one allocation site for both modes, unlike analysis in mode 3.
    EXPECT_EQ(synthesis.failingRuns, 1);
    EXPECT_EQ(back, expectedBack);
  }
}

}  // namespace
}  // namespace zel::wav
