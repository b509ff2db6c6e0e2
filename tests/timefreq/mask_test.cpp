// Region masks: ZelGetMaskH edits numbered regions click by click, ZelBinanryMaskH applies a
// mask to an analysis object. Small images are drawn as text: one character per pixel, its grey
// level from kLegend; masks as digits, one label per pixel.
#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/analysis_object.h"
#include "timefreq/host/flood_fill.h"

namespace {

using zel::test::HostArray;
using Picture = std::vector<std::string>;
using Complex = std::complex<double>;

constexpr int32_t kTypeInt8 = 1, kTypeInt16 = 2, kTypeDouble = 10, kTypeComplex = 13;
constexpr int32_t kGrow = 0, kShrink = 1, kDelete = 2;
constexpr int32_t kNoUsableData = -42643, kNoMemory = -20001, kHostResizeFailed = -42602;

const std::map<char, int16_t> kLegend = {{'o', 0},   {'.', 10},  {'A', 100}, {'B', 150},
                                         {'D', 199}, {'E', 200}, {'F', 250}, {'G', 300}};

HostArray Levels(const Picture& p) {
  const auto rows = static_cast<int32_t>(p.size()), cols = static_cast<int32_t>(p[0].size());
  HostArray a(kTypeInt16, {rows, cols});
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) a.data<int16_t>()[i * cols + j] = kLegend.at(p[i][j]);
  }
  return a;
}

HostArray Mask(const Picture& p) {
  const auto rows = static_cast<int32_t>(p.size()), cols = static_cast<int32_t>(p[0].size());
  HostArray a(kTypeInt8, {rows, cols});
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) a.data<uint8_t>()[i * cols + j] = p[i][j] - '0';
  }
  return a;
}

Picture AsPicture(const HostArray& mask) {
  Picture p(mask.dim(0), std::string(mask.dim(1), ' '));
  for (int32_t i = 0; i < mask.dim(0); ++i) {
    for (int32_t j = 0; j < mask.dim(1); ++j) {
      p[i][j] = static_cast<char>('0' + mask.data<uint8_t>()[i * mask.dim(1) + j]);
    }
  }
  return p;
}

HostArray Thresholds(const std::vector<double>& t) {
  HostArray a(kTypeDouble, {static_cast<int32_t>(t.size())});
  for (size_t k = 0; k < t.size(); ++k) a.data<double>()[k] = t[k];
  return a;
}

struct Click {
  int32_t row, col, mode;
  double growFraction = 0, shrinkFraction = 0;
};

int32_t GetMask(const HostArray& levels, const HostArray& mask, const HostArray& thresholds,
                const Click& c, const HostArray& maskOut, const HostArray& thresholdsOut) {
  return ZelGetMaskH(levels.handle(), mask.handle(), thresholds.handle(), &c.row, &c.col,
                     &c.growFraction, &c.shrinkFraction, c.mode, maskOut.handle(),
                     thresholdsOut.handle());
}

struct EditCase {
  const char* name;
  Picture levels, mask;
  std::vector<double> thresholds;
  Click click;
  Picture expectedMask;  // empty: the mask comes back unchanged
  std::vector<double> expectedThresholds;
  bool unchanged = false;  // thresholds too
};

const Picture kRing = {
    ".......",  //
    ".BBDBB.",  // D (199) touches the region from above
    ".BEEEB.",  //
    ".BEEEB.",  //
    ".BEEEB.",  //
    ".BBBBB.",  //
    ".......",
};
const Picture kCentre = {"0000000", "0000000", "0011100", "0011100",
                         "0011100", "0000000", "0000000"};

const EditCase kEditCases[] = {
    {"plateau click creates region 1 at the plateau's level",
     {".........", ".........", "..EEEEE..", "..EEEEE..", "..EEEEE..", "..EEEEE..", "..EEEEE..",
      ".........", "........."},
     {"000000000", "000000000", "000000000", "000000000", "000000000", "000000000", "000000000",
      "000000000", "000000000"},
     {},
     {4, 4, kGrow},
     {"000000000", "000000000", "001111100", "001111100", "001111100", "001111100", "001111100",
      "000000000", "000000000"},
     {200}},
    {"grow with growFraction 0.5: min(199, 100) = 100 takes in the 150 ring",
     kRing,
     kCentre,
     {200},
     {3, 3, kGrow, 0.5},
     {"0000000", "0111110", "0111110", "0111110", "0111110", "0111110", "0000000"},
     {100}},
    {"grow with growFraction 0: 199 takes in only the 199 pixel",
     kRing,
     kCentre,
     {200},
     {3, 3, kGrow, 0.0},
     {"0000000", "0001000", "0011100", "0011100", "0011100", "0000000", "0000000"},
     {199}},
    {"grow never takes the threshold below 1; level-0 pixels stay out",
     {"EE...", "EE.o.", ".....", "o...."},
     {"11000", "11000", "00000", "00000"},
     {1.5},
     {0, 0, kGrow, 0.9},
     {"11111", "11101", "11111", "01111"},
     {1}},
    {"shrink with shrinkFraction 0: threshold + 1, the boundary leaves, the 250 core stays",
     {".......", ".EEEEE.", ".EFFFE.", ".EFFFE.", ".EFFFE.", ".EEEEE.", "......."},
     {"0000000", "0111110", "0111110", "0111110", "0111110", "0111110", "0000000"},
     {200},
     {3, 3, kShrink},
     {"0000000", "0000000", "0011100", "0011100", "0011100", "0000000", "0000000"},
     {201}},
    {"shrink always removes the boundary, even above the new threshold",
     {"GGGGG", "GGGGG", "GGGGG", "GGGGG", "GGGGG"},
     {"11111", "11111", "11111", "11111", "11111"},
     {200},
     {2, 2, kShrink},
     {"00000", "01110", "01110", "01110", "00000"},
     {201}},
    {"shrink at 250 with shrinkFraction 0.1 caps the threshold at 255",
     {".....", ".FFF.", ".FGF.", ".FFF.", "....."},
     {"00000", "01110", "01110", "01110", "00000"},
     {250},
     {2, 2, kShrink, 0, 0.1},
     {"00000", "00000", "00100", "00000", "00000"},
     {255}},
    {"shrinking a one-pixel region removes it and renumbers the labels above",
     {"EEEEE", "EEEEE", "EEEEE"},
     {"11000", "00200", "00033"},
     {100, 200, 150},
     {1, 2, kShrink},
     {"11000", "00000", "00022"},
     {100, 150}},
    {"a shrink that empties a region removes it",
     {"EEEEE", "EEEEE"},
     {"01100", "00000"},
     {200},
     {0, 1, kShrink},
     {"00000", "00000"},
     {}},
    {"creating over regions 2 and 4 of five: label 2, least threshold, 3 and 5 become 3 and 4",
     {"..........", "E.BBAAAB.E", ".........E"},
     {"0000000400", "1022000405", "0000000003"},
     {50, 120, 60, 80, 70},
     {1, 5, kGrow},
     {"0000000200", "1022222204", "0000000003"},
     {50, 80, 60, 70}},
    {"growing region 3 into region 1 merges them as 1; the labels above 3 drop",
     {"EBBBE.E", ".......", "E......"},
     {"1000302", "0000000", "4000000"},
     {120, 200, 200, 90},
     {0, 4, kGrow, 0.5},
     {"1111102", "0000000", "3000000"},
     {100, 200, 90}},
    {"deleting region 1 of three renumbers 2 to 1 and 3 to 2",
     {"EEEE", "EEEE"},
     {"1122", "0033"},
     {10, 20, 30},
     {0, 1, kDelete},
     {"0011", "0022"},
     {20, 30}},
    {"a click on a level-0 pixel changes nothing (grow)",
     {"EEo"},
     {"111"},
     {50},
     {0, 2, kGrow},
     {},
     {},
     true},
    {"a click on a level-0 pixel changes nothing (shrink)",
     {"EEo"},
     {"111"},
     {50},
     {0, 2, kShrink},
     {},
     {},
     true},
    {"a click on a level-0 pixel changes nothing (delete)",
     {"EEo"},
     {"111"},
     {50},
     {0, 2, kDelete},
     {},
     {},
     true},
    {"shrink outside every region changes nothing",
     {"EEE"},
     {"100"},
     {50},
     {0, 2, kShrink},
     {},
     {},
     true},
    {"delete outside every region changes nothing",
     {"EEE"},
     {"100"},
     {50},
     {0, 2, kDelete},
     {},
     {},
     true},
    {"row above the image", {"EEE"}, {"100"}, {50}, {-1, 0, kGrow}, {}, {}, true},
    {"row below the image", {"EEE"}, {"100"}, {50}, {1, 0, kShrink}, {}, {}, true},
    {"column left of the image", {"EEE"}, {"100"}, {50}, {0, -1, kDelete}, {}, {}, true},
    {"column right of the image", {"EEE"}, {"100"}, {50}, {0, 3, kGrow}, {}, {}, true},
    {"a mask holding labels past the thresholds' count is left as it is",
     {"EEE"},
     {"003"},
     {50},
     {0, 0, kGrow},
     {},
     {},
     true},
};

TEST(GetMask, EditsRegionsAsTheTableSays) {
  for (const EditCase& c : kEditCases) {
    SCOPED_TRACE(c.name);
    HostArray levels = Levels(c.levels), mask = Mask(c.mask), thresholds = Thresholds(c.thresholds);
    HostArray maskOut(kTypeInt8, {0, 0}), thresholdsOut(kTypeDouble, {0});
    ASSERT_EQ(GetMask(levels, mask, thresholds, c.click, maskOut, thresholdsOut), 0);
    EXPECT_EQ(AsPicture(maskOut), c.unchanged ? c.mask : c.expectedMask);
    EXPECT_EQ(thresholdsOut.values<double>(), c.unchanged ? c.thresholds : c.expectedThresholds);
    // The inputs are only read.
    EXPECT_EQ(AsPicture(mask), c.mask);
    EXPECT_EQ(thresholds.values<double>(), c.thresholds);
  }
}

TEST(GetMask, OutputsMayBeTheInputArrays) {
  // The way a host keeps one mask: create, grow, shrink, then delete, always in place.
  HostArray levels = Levels(kRing),
            mask =
                Mask({"0000000", "0000000", "0000000", "0000000", "0000000", "0000000", "0000000"});
  HostArray thresholds = Thresholds({});
  const Click steps[] = {
      {3, 3, kGrow}, {3, 3, kGrow, 0.5}, {3, 3, kShrink, 0, 0.3}, {3, 3, kDelete}};
  const Picture afterStep[] = {
      {"0000000", "0000000", "0011100", "0011100", "0011100", "0000000", "0000000"},
      {"0000000", "0111110", "0111110", "0111110", "0111110", "0111110", "0000000"},
      {"0000000", "0000000", "0011100", "0011100", "0011100", "0000000", "0000000"},
      {"0000000", "0000000", "0000000", "0000000", "0000000", "0000000", "0000000"},
  };
  const std::vector<double> thresholdsAfter[] = {{200}, {100}, {130}, {}};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(GetMask(levels, mask, thresholds, steps[k], mask, thresholds), 0);
    EXPECT_EQ(AsPicture(mask), afterStep[k]);
    EXPECT_EQ(thresholds.values<double>(), thresholdsAfter[k]);
  }
}

TEST(GetMask, MissingOrMismatchedInputsChangeNothing) {
  HostArray levels = Levels({"EEE", "EEE"}), mask = Mask({"000", "010"});
  HostArray thresholds = Thresholds({40});
  HostArray maskOut(kTypeInt8, {0, 0}), thresholdsOut(kTypeDouble, {0});
  const int32_t row = 0, col = 0;
  const double fraction = 0.5;
  // No position given.
  ASSERT_EQ(ZelGetMaskH(levels.handle(), mask.handle(), thresholds.handle(), nullptr, &col,
                        &fraction, &fraction, kGrow, maskOut.handle(), thresholdsOut.handle()),
            0);
  EXPECT_EQ(AsPicture(maskOut), (Picture{"000", "010"}));
  EXPECT_EQ(thresholdsOut.values<double>(), std::vector<double>{40});
  // A levels image of another size than the mask is not read.
  HostArray smaller = Levels({"EE"});
  ASSERT_EQ(ZelGetMaskH(smaller.handle(), mask.handle(), thresholds.handle(), &row, &col, &fraction,
                        &fraction, kGrow, maskOut.handle(), thresholdsOut.handle()),
            0);
  EXPECT_EQ(AsPicture(maskOut), (Picture{"000", "010"}));
  EXPECT_EQ(thresholdsOut.values<double>(), std::vector<double>{40});
  // An empty mask: both outputs come back empty.
  HostArray empty(kTypeInt8, {0, 0}), noLevels(kTypeInt16, {0, 0});
  ASSERT_EQ(ZelGetMaskH(noLevels.handle(), empty.handle(), nullptr, &row, &col, &fraction,
                        &fraction, kGrow, maskOut.handle(), thresholdsOut.handle()),
            0);
  EXPECT_EQ(maskOut.dim(0), 0);
  EXPECT_EQ(maskOut.dim(1), 0);
  EXPECT_EQ(thresholdsOut.dim(0), 0);
}

// 254 regions, one pixel each on every other pixel of row 0: a click that would need label 255
// changes nothing, while one that merges into existing regions still works.
TEST(GetMask, NoRegionPastTwoHundredFiftyFour) {
  const int32_t cols = 2 * 254 + 1;
  HostArray levels(kTypeInt16, {2, cols}), mask(kTypeInt8, {2, cols});
  std::vector<double> t(254, 100);
  for (int32_t j = 0; j < cols; ++j) {
    // Row 0: regions at level 100 between pixels of level 10; row 1 at level 100 joins them.
    levels.data<int16_t>()[j] = j % 2 == 0 ? 100 : 10;
    levels.data<int16_t>()[cols + j] = 100;
    if (j % 2 == 0 && j / 2 < 254) mask.data<uint8_t>()[j] = static_cast<uint8_t>(j / 2 + 1);
  }
  const auto before = mask.values<uint8_t>();
  HostArray thresholds = Thresholds(t);
  HostArray maskOut(kTypeInt8, {0, 0}), thresholdsOut(kTypeDouble, {0});
  ASSERT_EQ(GetMask(levels, mask, thresholds, {1, 5, kGrow}, maskOut, thresholdsOut), 0);
  EXPECT_EQ(thresholdsOut.values<double>(), std::vector<double>{100});  // all merged into 1

  // Row 1 at level 10 but for (1, 1) at 200: a click there reaches no region, so it would
  // create region 255.
  for (int32_t j = 0; j < cols; ++j) levels.data<int16_t>()[cols + j] = j == 1 ? 200 : 10;
  ASSERT_EQ(GetMask(levels, mask, thresholds, {1, 1, kGrow}, maskOut, thresholdsOut), 0);
  EXPECT_EQ(maskOut.values<uint8_t>(), before);
  EXPECT_EQ(thresholdsOut.values<double>(), t);

  // With region 254 gone, the same click creates region 254.
  HostArray fewer = Thresholds(std::vector<double>(t.begin(), t.end() - 1));
  mask.data<uint8_t>()[2 * 253] = 0;
  ASSERT_EQ(GetMask(levels, mask, fewer, {1, 1, kGrow}, maskOut, thresholdsOut), 0);
  ASSERT_EQ(thresholdsOut.dim(0), 254);
  EXPECT_EQ(thresholdsOut.data<double>()[253], 200.0);
  EXPECT_EQ(maskOut.data<uint8_t>()[cols + 1], 254);
  EXPECT_EQ(maskOut.data<uint8_t>()[2 * 252], 253);
}

}  // namespace
