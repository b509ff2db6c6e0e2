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
#include "timefreq/host/mask_regions.h"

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

// A host may pass one array in two roles. The edit reads every input before it sizes an output
// that is also an input (maskIn as maskOut is edited in place), so the outputs still get the
// edit; one array as both outputs ends as the thresholds, written last.
TEST(GetMask, AnArrayInTwoRolesStillGetsTheEdit) {
  enum Role { kLevelsIn, kMaskIn, kThresholdsIn, kMaskOut, kThresholdsOut };
  struct Case {
    const char* name;
    Role maskOut, thresholdsOut;  // the arrays passed as the outputs
  };
  const Case cases[] = {
      {"maskOut is the levels image", kLevelsIn, kThresholdsOut},
      {"maskOut is the thresholds' input", kThresholdsIn, kThresholdsOut},
      {"thresholdsOut is the input mask", kMaskOut, kMaskIn},
      {"thresholdsOut is the levels image", kMaskOut, kLevelsIn},
      {"thresholdsOut is the thresholds' input", kMaskOut, kThresholdsIn},
      {"one array as both outputs", kMaskOut, kMaskOut},
  };
  const Picture grown = {"0000000", "0111110", "0111110", "0111110",
                         "0111110", "0111110", "0000000"};
  const Click click{3, 3, kGrow, 0.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostArray arrays[] = {Levels(kRing), Mask(kCentre), Thresholds({200}),
                          HostArray(kTypeInt8, {0, 0}), HostArray(kTypeDouble, {0})};
    HostArrayHandle maskOut = arrays[c.maskOut].handle();
    HostArrayHandle thresholdsOut = arrays[c.thresholdsOut].handle();
    ASSERT_EQ(
        ZelGetMaskH(arrays[kLevelsIn].handle(), arrays[kMaskIn].handle(),
                    arrays[kThresholdsIn].handle(), &click.row, &click.col, &click.growFraction,
                    &click.shrinkFraction, click.mode, maskOut, thresholdsOut),
        0);
    if (maskOut != thresholdsOut) {
      ASSERT_EQ(QrtGetDim(maskOut, 0), 7);
      ASSERT_EQ(QrtGetDim(maskOut, 1), 7);
      const auto* labels = static_cast<const uint8_t*>(QrtElements(maskOut, kTypeInt8, 2));
      Picture got(7, std::string(7, ' '));
      for (int k = 0; k < 49; ++k) got[k / 7][k % 7] = static_cast<char>('0' + labels[k]);
      EXPECT_EQ(got, grown);
    }
    ASSERT_EQ(QrtGetDim(thresholdsOut, 0), 1);
    EXPECT_EQ(static_cast<const double*>(QrtElements(thresholdsOut, kTypeDouble, 1))[0], 100.0);
  }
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

// The reference: a plain depth-first fill from every start pixel with an explicit stack, taking
// the four neighbours whose level is >= t. The starts always belong to the result.
std::vector<uint8_t> ReferenceFill(const std::vector<int16_t>& levels, int32_t rows, int32_t cols,
                                   const std::vector<int64_t>& starts, double t) {
  std::vector<uint8_t> in(levels.size(), 0);
  std::vector<int64_t> stack(starts);
  for (int64_t p : starts) in[p] = 1;
  while (!stack.empty()) {
    const int64_t p = stack.back();
    stack.pop_back();
    const int32_t i = static_cast<int32_t>(p / cols), j = static_cast<int32_t>(p % cols);
    const int64_t next[4] = {i > 0 ? p - cols : -1, i + 1 < rows ? p + cols : -1,
                             j > 0 ? p - 1 : -1, j + 1 < cols ? p + 1 : -1};
    for (int64_t q : next) {
      if (q < 0 || in[q] || levels[q] < t) continue;
      in[q] = 1;
      stack.push_back(q);
    }
  }
  return in;
}

std::vector<int16_t> RandomLevels(int32_t rows, int32_t cols, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(0, 255);
  std::vector<int16_t> v(static_cast<size_t>(rows) * cols);
  for (auto& x : v) x = static_cast<int16_t>(level(rng));
  return v;
}

constexpr int32_t kBig = 2000;

// 1024 single pixels of one region, 62 apart: as seeds of a grow they start 1024 fronts at
// once, which outgrow the queue's first 4 x 1024 entries within two steps.
std::vector<int64_t> ScatteredRegion() {
  std::vector<int64_t> pixels;
  for (int32_t a = 0; a < 32; ++a) {
    for (int32_t b = 0; b < 32; ++b) pixels.push_back(int64_t{a * 62 + 31} * kBig + b * 62 + 31);
  }
  return pixels;
}

TEST(GetMask, LargeCreateAndGrowEqualAReferenceFill) {
  // Random levels: about 70% of the pixels are >= 77, enough for one cluster spanning the image.
  auto levels = RandomLevels(kBig, kBig, 11);
  const int64_t clicked = int64_t{1000} * kBig + 1000;
  levels[clicked] = 77;
  HostArray levelArray(kTypeInt16, {kBig, kBig}), mask(kTypeInt8, {kBig, kBig});
  std::copy(levels.begin(), levels.end(), levelArray.data<int16_t>());
  HostArray none = Thresholds({});
  HostArray maskOut(kTypeInt8, {0, 0}), thresholdsOut(kTypeDouble, {0});
  ASSERT_EQ(GetMask(levelArray, mask, none, {1000, 1000, kGrow}, maskOut, thresholdsOut), 0);
  const auto expected = ReferenceFill(levels, kBig, kBig, {clicked}, 77);
  EXPECT_EQ(maskOut.values<uint8_t>(), expected);
  EXPECT_EQ(thresholdsOut.values<double>(), std::vector<double>{77});
  int64_t count = 0;
  for (uint8_t v : expected) count += v;
  EXPECT_GT(count, int64_t{kBig} * kBig / 2);  // the fill did cross the image

  // Grow a region of scattered pixels with threshold 120 by half: to 60.
  const auto region = ScatteredRegion();
  for (int64_t p : region) mask.data<uint8_t>()[p] = 1;
  HostArray t = Thresholds({120});
  ASSERT_EQ(GetMask(levelArray, mask, t, {31, 31, kGrow, 0.5}, maskOut, thresholdsOut), 0);
  EXPECT_EQ(maskOut.values<uint8_t>(), ReferenceFill(levels, kBig, kBig, region, 60));
  EXPECT_EQ(thresholdsOut.values<double>(), std::vector<double>{60});
}

TEST(FloodFill, QueueGrowsFourfoldAndTheFillStillReachesEveryPixel) {
  const auto levels = RandomLevels(kBig, kBig, 12);
  std::vector<uint8_t> labels(levels.size(), 0);
  const auto region = ScatteredRegion();
  zel::tf::SpanRing queue;
  ASSERT_TRUE(queue.Reserve(static_cast<int64_t>(region.size()), int64_t{kBig} * kBig));
  EXPECT_EQ(queue.capacity(), 4096u);
  for (int64_t p : region) {
    labels[p] = 1;
    const auto row = static_cast<int32_t>(p / kBig), col = static_cast<int32_t>(p % kBig);
    ASSERT_TRUE(queue.Push({row, col, col}));
  }
  bool reached[256] = {};
  int64_t taken = 0;
  ASSERT_EQ(
      zel::tf::FloodGrow({levels.data(), labels.data(), kBig, kBig}, 60, 1, queue, reached, &taken),
      0);
  EXPECT_GE(queue.capacity(), 4u * 4096u);
  const auto expected = ReferenceFill(levels, kBig, kBig, region, 60);
  int64_t count = 0;
  for (size_t p = 0; p < labels.size(); ++p) {
    ASSERT_EQ(labels[p], expected[p]) << p;  // the pixels taken in carry the region's label
    count += expected[p];
  }
  EXPECT_EQ(taken, count - static_cast<int64_t>(region.size()));  // each pixel taken once
  EXPECT_TRUE(reached[0]);
  EXPECT_FALSE(reached[1]);
}

// Shrinking from a seed run of boundary pixels: the pixels of the region at or below the level
// that connect to the seeds leave it, the rest (and other regions) stay.
TEST(FloodFill, ShrinkTakesWhatConnectsToTheSeedsAtOrBelowTheLevel) {
  const std::vector<int16_t> levels = {
      10, 10, 10, 10, 10,  //
      90, 90, 20, 90, 10,  //
      90, 20, 20, 20, 20,  //
      20, 90, 90, 90, 20,  //
  };
  std::vector<uint8_t> labels = {
      0, 0, 0, 0, 0,  //
      1, 1, 1, 1, 2,  //
      1, 1, 1, 1, 0,  // (2, 4): the seed, out of the region already
      1, 1, 1, 1, 1,  //
  };
  // (3, 0) is at the level too, but walled off by 90s; (1, 4) is another region's.
  const std::vector<uint8_t> expected = {
      0, 0, 0, 0, 0,  //
      1, 1, 0, 1, 2,  //
      1, 0, 0, 0, 0,  //
      1, 1, 1, 1, 0,  //
  };
  zel::tf::SpanRing queue;
  ASSERT_TRUE(queue.Reserve(1, 20));
  ASSERT_TRUE(queue.Push({2, 4, 4}));
  int64_t taken = 0;
  ASSERT_EQ(zel::tf::FloodShrink({levels.data(), labels.data(), 4, 5}, 50, 1, queue, &taken), 0);
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(taken, 5);
}

// Both fills against a pixel-by-pixel fill, on random levels (some at the ends of the int16
// range) and labels, in images whose rows are read sixteen pixels at a time with a remainder, or
// are shorter than sixteen: runs cross the blocks of sixteen, and end at the image's edges.
// Growing passes through other regions' pixels (noting their labels); shrinking takes only the
// region's own.
struct WalkCase {
  int32_t rows, cols;
  bool grow;
  double threshold;
};

TEST(FloodFill, WideRowsAgreeWithAPixelByPixelFill) {
  const WalkCase cases[] = {{40, 37, true, 100},    {40, 37, false, 160},  {9, 16, true, 60},
                            {9, 16, false, 200},    {30, 7, true, 90},     {30, 7, false, 150},
                            {12, 90, true, -40000}, {12, 90, false, 40000}};
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rows << "x" << c.cols << (c.grow ? " grow " : " shrink ") << c.threshold);
    std::mt19937 rng(static_cast<unsigned>(c.rows * 1000 + c.cols + c.grow));
    std::uniform_int_distribution<int> level(0, 255), pick(0, 99);
    const size_t n = static_cast<size_t>(c.rows) * c.cols;
    std::vector<int16_t> levels(n);
    std::vector<uint8_t> labels(n);
    for (size_t p = 0; p < n; ++p) {
      const int r = pick(rng);
      levels[p] = static_cast<int16_t>(r == 0 ? -32768 : r == 1 ? 32767 : level(rng));
      const int l = pick(rng);
      // Growing region 1 starts from a few pixels; shrinking, it holds most of the image.
      labels[p] = static_cast<uint8_t>(c.grow ? (l < 10 ? 2 : 0) : (l < 80 ? 1 : l < 90 ? 2 : 0));
    }
    std::vector<int64_t> seeds;
    for (int64_t p = 5; p < static_cast<int64_t>(n); p += 97) seeds.push_back(p);
    zel::tf::SpanRing queue;
    ASSERT_TRUE(queue.Reserve(static_cast<int64_t>(seeds.size()), static_cast<int64_t>(n)));
    for (int64_t p : seeds) {
      labels[p] = c.grow ? 1 : 0;  // grow: seeds are in the region; shrink: out of it already
      const auto row = static_cast<int32_t>(p / c.cols), col = static_cast<int32_t>(p % c.cols);
      ASSERT_TRUE(queue.Push({row, col, col}));
    }
    // The reference: every pixel the rule takes next to a taken pixel or a seed, one at a time.
    std::vector<uint8_t> expected = labels;
    bool expectedReached[256] = {};
    std::vector<int64_t> stack = seeds;
    while (!stack.empty()) {
      const int64_t p = stack.back();
      stack.pop_back();
      const int32_t i = static_cast<int32_t>(p / c.cols), j = static_cast<int32_t>(p % c.cols);
      const int64_t next[4] = {i > 0 ? p - c.cols : -1, i + 1 < c.rows ? p + c.cols : -1,
                               j > 0 ? p - 1 : -1, j + 1 < c.cols ? p + 1 : -1};
      for (int64_t q : next) {
        if (q < 0) continue;
        const bool takes = c.grow ? expected[q] != 1 && levels[q] >= c.threshold
                                  : expected[q] == 1 && levels[q] <= c.threshold;
        if (!takes) continue;
        expectedReached[expected[q]] = true;
        expected[q] = c.grow ? 1 : 0;
        stack.push_back(q);
      }
    }
    int64_t changed = 0;
    for (size_t p = 0; p < n; ++p) changed += expected[p] != labels[p];
    const zel::tf::FillImage image{levels.data(), labels.data(), c.rows, c.cols};
    bool reached[256] = {};
    int64_t taken = -1;
    ASSERT_EQ(c.grow ? zel::tf::FloodGrow(image, c.threshold, 1, queue, reached, &taken)
                     : zel::tf::FloodShrink(image, c.threshold, 1, queue, &taken),
              0);
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(taken, changed);
    EXPECT_GT(changed, 0);
    if (c.grow) {
      for (int k = 0; k < 256; ++k) EXPECT_EQ(reached[k], expectedReached[k]) << k;
    }
  }
}

TEST(FloodFill, RingKeepsItsOrderAcrossGrowthAndStopsAtItsLimit) {
  zel::tf::SpanRing ring;
  ASSERT_TRUE(ring.Reserve(1, 1 << 20));
  ASSERT_EQ(ring.capacity(), 4096u);
  int32_t pushed = 0, popped = 0;
  zel::tf::Span s;
  for (; pushed < 3000; ++pushed) ASSERT_TRUE(ring.Push({pushed, -pushed, 2 * pushed}));
  for (; popped < 2000; ++popped) {
    ASSERT_TRUE(ring.Pop(&s));
    ASSERT_EQ(s.row, popped);
  }
  // Wraps past the end of the block, then grows while wrapped.
  for (; pushed < 9000; ++pushed) ASSERT_TRUE(ring.Push({pushed, -pushed, 2 * pushed}));
  EXPECT_EQ(ring.capacity(), 16384u);
  for (; ring.Pop(&s); ++popped) {
    ASSERT_EQ(s.row, popped);
    ASSERT_EQ(s.first, -popped);
    ASSERT_EQ(s.last, 2 * popped);
  }
  EXPECT_EQ(popped, 9000);

  zel::tf::SpanRing limited;  // growth stops at the image's pixel count
  ASSERT_TRUE(limited.Reserve(1, 5000));
  for (int32_t k = 0; k < 5000; ++k) ASSERT_TRUE(limited.Push({k, k, k}));
  EXPECT_EQ(limited.capacity(), 5000u);
  EXPECT_FALSE(limited.Push({0, 0, 0}));
}

// The passes over a whole mask read it sixteen or sixty-four labels at a time, then one by one at
// a row's or the mask's end. Widths around those blocks, runs of every length crossing them, and
// the greatest label at each kind of place: every result equals a plain reading.
TEST(MaskPasses, AgreeWithAPlainReadingAcrossBlockEdges) {
  const int32_t widths[] = {1, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 200};
  const uint8_t L = 2;
  std::mt19937 rng(5);
  for (int32_t cols : widths) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(testing::Message() << cols << " columns, trial " << trial);
      const int32_t rows = 3;
      const int32_t n = rows * cols;
      // Runs of L and of other labels (0, 1, 3): of 1 ... 70 pixels, or up to the end of a
      // block of 16 or 64 in the row, so runs start and end anywhere in a block, end on a
      // block's edge (often before a whole block without L), and cross into the next row.
      std::vector<uint8_t> labels;
      while (static_cast<int32_t>(labels.size()) < n) {
        const int32_t inRow = static_cast<int32_t>(labels.size()) % cols;
        const uint8_t label = std::uniform_int_distribution<int>(0, 3)(rng);
        const int shape = std::uniform_int_distribution<int>(0, 2)(rng);
        const int length = shape == 0   ? std::uniform_int_distribution<int>(1, 70)(rng)
                           : shape == 1 ? 16 - inRow % 16
                                        : 64 - inRow % 64;
        labels.insert(labels.end(), length, label);
      }
      labels.resize(n);
      // The greatest label (above L) at the first, the last or any pixel.
      const int32_t at = trial == 0 ? 0 : trial == 1 ? n - 1 : rng() % n;
      const auto greatest = static_cast<uint8_t>(trial % 2 == 0 ? 255 : 4);
      labels[at] = greatest;

      struct Run {
        int32_t row, first, last;
        bool operator==(const Run&) const = default;
      };
      std::vector<Run> expected, got;
      int64_t expectedPixels = 0;
      for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
          if (labels[i * cols + j] != L) continue;
          ++expectedPixels;
          if (j > 0 && labels[i * cols + j - 1] == L) {
            ++expected.back().last;
          } else {
            expected.push_back({i, j, j});
          }
        }
      }
      uint8_t top = 1;
      const int64_t pixels = zel::tf::RegionRuns(
          labels.data(), rows, cols, L,
          [&](zel::tf::Span s) {
            got.push_back({s.row, s.first, s.last});
          },
          &top);
      EXPECT_EQ(pixels, expectedPixels);
      EXPECT_TRUE(got == expected);
      EXPECT_EQ(top, greatest);
      EXPECT_EQ(zel::tf::GreatestLabel(labels.data(), n), greatest);
      std::vector<uint8_t> copy(n, 7);
      EXPECT_EQ(zel::tf::CopyLabels(copy.data(), labels.data(), n), greatest);
      EXPECT_EQ(copy, labels);
    }
  }
  // A mask past the distance the passes fetch ahead, its greatest label in the last block.
  std::vector<uint8_t> large(3 * 4096 + 70, 1), copy(large.size(), 0);
  large[3 * 4096 + 5] = 9;
  EXPECT_EQ(zel::tf::GreatestLabel(large.data(), static_cast<int64_t>(large.size())), 9);
  EXPECT_EQ(zel::tf::CopyLabels(copy.data(), large.data(), static_cast<int64_t>(large.size())), 9);
  EXPECT_EQ(copy, large);
}

// ZelBinanryMaskH. An object's matrix is read back through its internal storage, which also
// shows what the call left alone in kinds that ZelGetDataH does not return.
std::vector<int32_t> Info(int32_t kind) {
  return {0, 64, kind, 4, 8, 0, -1};
}

std::vector<double> Stored(uintptr_t ref) {
  auto* obj = reinterpret_cast<zel::tf::C2DArray*>(ref);
  const size_t n =
      static_cast<size_t>(obj->Rows()) * obj->Cols() * (obj->elementType == kTypeComplex ? 2 : 1);
  const auto* d = static_cast<const double*>(obj->data);
  return std::vector<double>(d, d + n);
}

HostArray OnOff(const Picture& p) {
  return Mask(p);
}

// Values 1, 2, 3, ... in a rows x cols object of the given kind (complex: re, im pairs).
void Fill(uintptr_t ref, int32_t kind, int32_t rows, int32_t cols) {
  HostArray real(kTypeDouble, {rows, cols}), complex(kTypeComplex, {rows, cols});
  for (int32_t k = 0; k < rows * cols; ++k) {
    real.data<double>()[k] = k + 1;
    complex.data<Complex>()[k] = Complex(k + 1, -(k + 1));
  }
  ASSERT_EQ(ZelSetDataH(ref, 0, real.handle(), complex.handle(), Info(kind).data()), 0);
}

TEST(BinaryMask, ZeroesTheCellsOutsideTheMaskInEveryKind) {
  struct Case {
    const char* name;
    int32_t kind, rows, cols;
    Picture mask;
    std::vector<int> zeroed;  // stored doubles that become 0
  };
  const Case cases[] = {
      {"kind 1, mask smaller: only the overlapping cells", 1, 3, 4, {"01", "10"}, {0, 5}},
      {"kind 1, mask larger: rows read at the mask's own width",
       1,
       2,
       3,
       {"10101", "01011", "00000"},
       {1, 3, 5}},
      {"kind 2: both parts of a complex cell", 2, 2, 2, {"10", "01"}, {2, 3, 4, 5}},
      // Rows of 8 packed reals show bins 0..3: bin j >= 1 is x[j] and x[8 - j]; x[4], the bin
      // C_full / 2, is never touched, even under a mask of zeros wider than the display.
      {"kind 3, even width: bin C_full/2 untouched",
       3,
       2,
       8,
       {"000000", "101000"},
       {0, 1, 2, 3, 5, 6, 7, 9, 15, 11, 13}},
      {"kind 3, odd width: bins 0..3 of 7 cover the whole row", 3, 1, 7, {"0100"}, {0, 2, 5, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zel::test::ObjectRef ref;
    if (c.kind == 3) {
      // A packed row is stored from the Hermitian part of a complex row: set it directly.
      Fill(ref.value, 1, c.rows, c.cols);
      reinterpret_cast<zel::tf::C2DArray*>(ref.value)->info->kind = 3;
    } else {
      Fill(ref.value, c.kind, c.rows, c.cols);
    }
    auto expected = Stored(ref.value);
    for (int k : c.zeroed) expected[k] = 0;
    HostArray mask = OnOff(c.mask);
    ASSERT_EQ(ZelBinanryMaskH(ref.value, mask.handle()), 0);
    EXPECT_EQ(Stored(ref.value), expected);
  }
}

TEST(BinaryMask, KindsWithoutUsableDataAreRefusedWithNothingChanged) {
  HostArray zeros = OnOff({"0000", "0000"});
  zel::test::ObjectRef fresh;  // kind 0
  EXPECT_EQ(ZelBinanryMaskH(fresh.value, zeros.handle()), kNoUsableData);

  zel::test::ObjectRef ref;
  Fill(ref.value, 1, 2, 4);
  const auto before = Stored(ref.value);
  HostArray real(kTypeDouble, {2, 4});
  // A record of kind 4 stays attached (ZelSetDataH refuses it but keeps the record).
  ASSERT_EQ(ZelSetDataH(ref.value, 0, real.handle(), nullptr, Info(4).data()), kNoUsableData);
  EXPECT_EQ(ZelBinanryMaskH(ref.value, zeros.handle()), kNoUsableData);
  EXPECT_EQ(Stored(ref.value), before);
}

// Out of memory: every allocation of an edit (threshold list, queue and each of its growths,
// the work mask when the edit is made aside) and each of the two host resizes is made to fail in
// turn, with outputs apart from the inputs and with the inputs as outputs (the edit is then made
// in the host's own mask). A failed edit empties both outputs; one that meets no failure gives
// exactly the edit of an undisturbed run.
TEST(GetMask, FailuresEmptyBothOutputsAndNeverHalfWriteThem) {
  constexpr int32_t kSide = 256;
  const auto levels = RandomLevels(kSide, kSide, 13);
  HostArray levelArray(kTypeInt16, {kSide, kSide}), mask(kTypeInt8, {kSide, kSide});
  std::copy(levels.begin(), levels.end(), levelArray.data<int16_t>());
  // Region 1: 85 x 85 single pixels, 7225 runs, so that its seeds outgrow the queue's first
  // 4096 spans (4096 -> 16384). Region 2: the corner pixel.
  for (int32_t a = 0; a < 85; ++a) {
    for (int32_t b = 0; b < 85; ++b) mask.data<uint8_t>()[(a * 3 + 1) * kSide + b * 3 + 1] = 1;
  }
  mask.data<uint8_t>()[0] = 2;
  const std::vector<double> thresholdValues = {120, 30};
  HostArray thresholds = Thresholds(thresholdValues);
  struct Case {
    Click click;
    long allocations;  // that the edit makes
  };
  const Case cases[] = {
      {{4, 4, kGrow, 0.5}, 3},                     // thresholds, queue, its growth while seeding
      {{4, 4, kShrink, 0.2}, 3},                   // the same
      {{4, 4, kDelete}, 1},                        // thresholds only
      {{kSide / 2 + 1, kSide / 2 + 2, kGrow}, 2},  // thresholds, queue: a create
      {{0, 0, kShrink}, 2},                        // a one-pixel region: no growth
  };
  for (const Case& c : cases) {
    HostArray wantMask(kTypeInt8, {0, 0}), wantThresholds(kTypeDouble, {0});
    ASSERT_EQ(GetMask(levelArray, mask, thresholds, c.click, wantMask, wantThresholds), 0);
    // Outputs apart from the inputs; the inputs as outputs (edited in place); maskOut as the
    // levels image too (edited aside in a work mask, one allocation more).
    enum Outputs { kApart, kInPlace, kAside };
    for (const Outputs outputs : {kApart, kInPlace, kAside}) {
      SCOPED_TRACE(testing::Message() << "mode " << c.click.mode << " at " << c.click.row << ","
                                      << c.click.col << " outputs " << outputs);
      // Each run gets fresh outputs (copies of the inputs they also are) and leaves what came
      // back.
      std::vector<int32_t> dims;
      std::vector<uint8_t> gotMask;
      std::vector<double> gotThresholds;
      auto run = [&] {
        const bool inPlace = outputs == kInPlace;
        HostArray maskOut(kTypeInt8, {inPlace ? kSide : 1, inPlace ? kSide : 1});
        HostArray levelsOut(kTypeInt16, {kSide, kSide});
        HostArray thresholdsOut = Thresholds(inPlace ? thresholdValues : std::vector<double>{0});
        if (inPlace) std::copy_n(mask.data<uint8_t>(), kSide * kSide, maskOut.data<uint8_t>());
        std::copy(levels.begin(), levels.end(), levelsOut.data<int16_t>());
        const HostArray& out = outputs == kAside ? levelsOut : maskOut;
        const int32_t code =
            GetMask(outputs == kAside ? levelsOut : levelArray, inPlace ? maskOut : mask,
                    inPlace ? thresholdsOut : thresholds, c.click, out, thresholdsOut);
        dims = {QrtGetDim(out.handle(), 0), QrtGetDim(out.handle(), 1), thresholdsOut.dim(0)};
        const auto* labels = static_cast<const uint8_t*>(QrtElements(out.handle(), kTypeInt8, 2));
        gotMask.assign(labels, labels + int64_t{dims[0]} * dims[1]);
        gotThresholds = thresholdsOut.values<double>();
        return code;
      };
      auto emptied = [&](long n) { EXPECT_EQ(dims, (std::vector<int32_t>{0, 0, 0})) << n; };
      const auto byAllocation = zel::test::FailEachAllocation(run, kNoMemory, emptied);
      EXPECT_EQ(byAllocation.code, 0);
      EXPECT_EQ(byAllocation.failingRuns, c.allocations + (outputs == kAside ? 1 : 0));
      EXPECT_EQ(gotMask, wantMask.values<uint8_t>());
      EXPECT_EQ(gotThresholds, wantThresholds.values<double>());
      const auto byResize = zel::test::FailEachResize(run, kHostResizeFailed, emptied);
      EXPECT_EQ(byResize.code, 0);
      EXPECT_EQ(byResize.failingRuns, 2);
      EXPECT_EQ(gotMask, wantMask.values<uint8_t>());
      EXPECT_EQ(gotThresholds, wantThresholds.values<double>());
    }
  }
}

TEST(BinaryMask, NeedsNoMemoryAndNoHostResize) {
  zel::test::ObjectRef ref;
  Fill(ref.value, 2, 3, 3);
  HostArray mask = OnOff({"010", "101", "010"});
  auto run = [&] { return ZelBinanryMaskH(ref.value, mask.handle()); };
  const auto byAllocation = zel::test::FailEachAllocation(run, kNoMemory, [](long) {});
  EXPECT_EQ(byAllocation.failingRuns, 0);
  EXPECT_EQ(byAllocation.code, 0);
  const auto byResize = zel::test::FailEachResize(run, kHostResizeFailed, [](long) {});
  EXPECT_EQ(byResize.failingRuns, 0);
  EXPECT_EQ(byResize.code, 0);
}

}  // namespace
