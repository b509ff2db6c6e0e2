// Size of a figure: the matrix drawn in a plot area (cells replicated to reach a legible size,
// or merged when there are more than fit), framed by margins for the title, the axes' ticks
// and labels.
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
inline constexpr int kMarginTop = 30;
inline constexpr int kMarginBottom = 34;
inline constexpr int kMinPlotWidth = 480, kMaxPlotWidth = 1600;
inline constexpr int kMinPlotHeight = 320, kMaxPlotHeight = 800;

// Pixels along one axis of the plot for the given number of cells: a whole multiple of the cells
// when they are fewer than minPixels, the cells themselves up to maxPixels, else maxPixels.
constexpr int PlotExtent(int cells, int minPixels, int maxPixels) {
  if (cells <= 0) return 0;
  if (cells < minPixels) return cells * ((minPixels + cells - 1) / cells);
  return cells < maxPixels ? cells : maxPixels;
}

struct FigureSize {
  int width;
  int height;
};

// The figure of a matrix of rows (times) × cols (frequency bins).
constexpr FigureSize FigureSizeFor(int rows, int cols) {
  return {kMarginLeft + PlotExtent(rows, kMinPlotWidth, kMaxPlotWidth) + kMarginRight,
          kMarginTop + PlotExtent(cols, kMinPlotHeight, kMaxPlotHeight) + kMarginBottom};
}

}  // namespace demo
