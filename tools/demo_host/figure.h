// Figures of the demo host: the grey image that ZelGetGraphH renders, optionally through a
// colour map, with time and frequency axes labelled from the returned axis pairs, and
// optionally a frequency curve drawn over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo_host/canvas.h"
#include "tools/demo_host/options.h"

namespace demo {

// An axis pair as ZelGetGraphH returns it: cell i stands for first + i·step.
struct AxisPair {
  double first;
  double step;
};

struct FigureInput {
  const uint8_t* grey = nullptr;  // rows × cols levels, row-major: rows are times
  int rows = 0;
  int cols = 0;
  AxisPair time{0.0, 1.0};       // in samples
  double timeOffset = 0.0;       // samples added to every row's time (a frame's centre)
  AxisPair frequency{0.0, 1.0};  // in cycles per sample
  double sampleRate = 1.0;
  // The frequency span of the plot (Hz), bottom to top, on a linear or a logarithmic scale
  // (then lowHz > 0); cells outside it are not drawn.
  double lowHz = 0.0;
  double highHz = 1.0;
  bool logFrequency = false;
  int plotWidth = 800;
  int plotHeight = 400;
  ColourMap colours = ColourMap::kGrey;
  AxisPair value{0.0, 1.0};  // grey level k stands for first + k·step
  std::string valueUnit;     // under the colour bar, e.g. "dB"
  std::string title;
  std::string subtitle;  // second title line: the signal
  // One frequency per row, drawn over the image (broken where NaN); empty: none.
  std::vector<double> curveHz;
};

Canvas DrawFigure(const FigureInput& input);

// The colour of grey level 0 … 255 in the map.
Rgb MapLevel(ColourMap map, uint8_t level);

}  // namespace demo
