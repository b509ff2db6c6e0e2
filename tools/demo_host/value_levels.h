// The grey levels of a picture, made by the demo host from the power matrix that ZelGetGraphH
// returns, so that the range drawn follows the options: decibels over a chosen range below the
// peak or below full scale, or linear values with the lowest and highest fractions clipped.
// Only the columns inside the frequency range drawn decide the range.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo_host/figure.h"

namespace demo {

struct LevelSettings {
  bool decibels = true;
  double dbRange = 70.0;
  // Decibels: the power drawn as 0 dB; 0 or less: the largest power of the columns drawn.
  double reference = 0.0;
  // Linear: fractions of the lowest and highest values (counted over the columns drawn)
  // clipped before the stretch.
  double clipLow = 0.0;
  double clipHigh = 0.0;
  // Whether Levels::values is filled (for the matrix files); a long signal's matrix is large.
  bool keepValues = true;
};

struct Levels {
  std::vector<uint8_t> grey;   // rows × cols levels, as the power matrix
  std::vector<double> values;  // the values drawn: dB (not below −range) or linear; or empty
  AxisPair value{0.0, 1.0};    // level k stands for first + k·step
  long nonFinite = 0;          // cells of the columns drawn that are infinite or NaN
};

// power: rows × cols, row-major; [firstCol, endCol): the columns drawn.
Levels MapToLevels(const double* power, int rows, int cols, int firstCol, int endCol,
                   const LevelSettings& settings);

}  // namespace demo
