// The wavelet demo's two pictures: a scalogram (|CWT coefficients| over time and scale) and
// the levels of a DWT drawn as traces under the signal they came from.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/demo_host/canvas.h"
#include "tools/demo_host/options.h"

namespace demo {

struct ScalogramInput {
  std::span<const double> magnitude;  // rows × scales, row-major: rows are times
  int rows = 0;
  std::span<const double> scales;  // the scale of each column, in the order computed
  double secondsPerRow = 1.0;
  ColourMap colours = ColourMap::kGrey;
  std::string title;
};

// Time runs left to right, the scales top (first) to bottom (last); the colour bar beside
// gives |coefficient| from 0 to the largest.
Canvas DrawScalogram(const ScalogramInput& input);

struct DwtLevelsInput {
  std::span<const double> signal;
  // Details of level 1 (finest) first, then the approximation of the last level.
  std::vector<std::span<const double>> details;
  std::span<const double> approximation;
  int filterSpan = 0;  // L of the filter pair: each level delays by L/2 of its input samples
  double sampleRate = 1.0;
  std::string title;
};

// One trace per row: the signal, each level's details and the last approximation, each
// scaled to its own largest magnitude and placed at the times its coefficients stand for.
Canvas DrawDwtLevels(const DwtLevelsInput& input);

}  // namespace demo
