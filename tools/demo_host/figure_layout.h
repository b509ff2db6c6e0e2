// Size of a figure: the matrix drawn in a plot area of a chosen size (cells replicated, or
// merged when there are more than fit), framed by margins for the titles, the axes' ticks and
// labels.
//
//   +--------------------------------------------------+
//   | title                                   (top)    |
//   | frequency (Hz)                                   |
//   |        +-------------------------------+         |
//   | 4000 - |  plot: rows = times, left to  |  # -10  |
//   |  left  |  right; bins bottom to top    |  # -40  |
//   |      0 +-------------------------------+  # -70  |
//   |        0     0.5     1     1.5    time (s)       |
//   +--------------------------------------------------+
#pragma once

namespace demo {

inline constexpr int kMarginLeft = 56;
// Right of the plot: a gap, the colour bar of the grey levels and its value labels.
inline constexpr int kColourBarGap = 16, kColourBarWidth = 14;
inline constexpr int kMarginRight = 96;
// Two title lines (the representation and its settings; the signal) and the axis name.
inline constexpr int kMarginTop = 42;
inline constexpr int kMarginBottom = 34;

struct FigureSize {
  int width;
  int height;
};

// The figure around a plot of plotWidth × plotHeight pixels: the plot's size is chosen (-x and
// -y), whatever the shape of the matrix drawn in it.
constexpr FigureSize FigureSizeFor(int plotWidth, int plotHeight) {
  return {kMarginLeft + plotWidth + kMarginRight, kMarginTop + plotHeight + kMarginBottom};
}

}  // namespace demo
