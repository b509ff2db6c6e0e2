// The six entropy measures, each on vectors whose value is known in closed form, the unknown
// type's code, and the range checks that a decomposition applies to their parameters.
#include "wavelet/entropy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

TEST(EntropyCom, EachMeasureOnVectorsWithKnownValues) {
  const double e = std::exp(1.0);
  const std::vector<double> values = {0.1, -0.7, 0.5, 2.0};
  struct Case {
    const char* what;
    std::vector<double> s;
    int32_t type;
    double x, value;
  } cases[] = {
      // -sum s^2 ln s^2: four values of 1/4 energy each give ln 4; zeros add nothing.
      {"shannon, equal energies", {0.5, -0.5, 0.5, -0.5}, EntropyShannon, 0.0, std::log(4.0)},
      {"shannon skips zeros",
       {0.0, 0.5, 0.0, -0.5, 0.5, 0.5, 0.0},
       EntropyShannon,
       0.0,
       std::log(4.0)},
      {"shannon of unit values", {1.0, -1.0, 0.0}, EntropyShannon, 0.0, 0.0},
      // #{|s| > x}: 0.5 itself is not above 0.5.
      {"threshold", values, EntropyThreshold, 0.5, 2.0},
      {"threshold above all", values, EntropyThreshold, 2.0, 0.0},
      // e = 2 (0.49 and 4 above 0.25): 2 * 0.25 + (4 - 4) + (0.01 + 0.25).
      {"sure", values, EntropySure, 0.5, 0.76},
      // x = 3: no value above, e = 0: 0 + (0 - 4) + (0.01 + 0.49 + 0.25 + 4).
      {"sure with all below", values, EntropySure, 3.0, 0.75},
      {"norm 1", values, EntropyNorm, 1.0, 3.3},
      {"norm 2", values, EntropyNorm, 2.0, 4.75},
      {"norm 3", values, EntropyNorm, 3.0, 8.469},
      // ln e^2 + ln e^-2 + ln 4, the zero skipped.
      {"log energy", {e, 1.0 / e, 0.0, -2.0}, EntropyLogEnergy, 0.0, std::log(4.0)},
      {"user", values, EntropyUser, 7.25, 7.25},
      {"user of nothing", {}, EntropyUser, -3.0, -3.0},
      {"shannon of nothing", {}, EntropyShannon, 0.0, 0.0},
      {"sure of nothing", {}, EntropySure, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double value = -99.0;
    ASSERT_EQ(EntropyCom(c.s.data(), int32_t(c.s.size()), c.type, c.x, &value), 0);
    EXPECT_NEAR(value, c.value, 1e-14 * (1.0 + std::fabs(c.value)));
  }
}

TEST(EntropyCom, UnknownTypeWritesNothing) {
  const double s[] = {1.0, 2.0};
  for (int32_t type : {-1, 6, 9}) {
    double value = -99.0;
    EXPECT_EQ(EntropyCom(s, 2, type, 1.0, &value), kBadTableChoice) << type;
    EXPECT_EQ(value, -99.0);
  }
}

TEST(EntropyCom, NegativeCountIsNoValues) {
  const double s[] = {3.0};
  double value = -99.0;
  ASSERT_EQ(EntropyCom(s, -4, EntropySure, 1.0, &value), 0);
  EXPECT_EQ(value, 0.0);
}

TEST(CheckEntropySettings, ParameterRanges) {
  const double nan = std::nan("");
  struct Case {
    int32_t type;
    double x;
    Status code;
  } cases[] = {
      {EntropyShannon, -5.0, kOk},
      {EntropyThreshold, 0.0, kBadEntropyParameter},
      {EntropyThreshold, 1e-300, kOk},
      {EntropySure, -1.0, kBadEntropyParameter},
      {EntropySure, nan, kBadEntropyParameter},
      {EntropyNorm, 0.999, kBadEntropyParameter},
      {EntropyNorm, 1.0, kOk},
      {EntropyNorm, nan, kBadEntropyParameter},
      {EntropyLogEnergy, -1.0, kOk},
      {EntropyUser, nan, kOk},
      {6, 1.0, kBadTableChoice},
      {-1, 0.0, kBadTableChoice},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckEntropySettings(c.type, c.x), c.code) << c.type << " " << c.x;
  }
}

}  // namespace
}  // namespace zel::wav
