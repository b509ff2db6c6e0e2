// Figure drawing. Cell (row r, column c) of the matrix covers the plot pixels
//   x in [r·P/R, (r+1)·P/R),  y (from the bottom) in [c·Q/C, (c+1)·Q/C)
// for a plot of P × Q pixels and R × C cells; a pixel covering several cells shows the
// brightest of them, so thin lines survive when the matrix is shrunk.
#include "tools/demo_host/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/demo_host/axis_ticks.h"
#include "tools/demo_host/figure_layout.h"
#include "tools/demo_host/font.h"

namespace demo {
namespace {

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kCurve{235, 30, 40};

// Control colours of a viridis-like map (dark blue, blue, teal, green, yellow) at levels
// 0, 64, 128, 191 and 255; levels between are interpolated linearly.
constexpr Rgb kViridis[] = {
    {68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}};

// Where a time (s) or a frequency (Hz) falls in the plot, from the axis pairs.
struct PlotMapping {
  int left, bottom, width, height, rows, cols;
  double sampleRate, timeFirst, timeStep, freqFirst, freqStep;

  double X(double seconds) const {
    const double cell = (seconds * sampleRate - timeFirst) / timeStep;
    return left + (cell + 0.5) * width / rows;
  }
  double Y(double hertz) const {
    const double cell = (hertz / sampleRate - freqFirst) / freqStep;
    return bottom - (cell + 0.5) * height / cols;
  }
  double Seconds(double cell) const { return (timeFirst + cell * timeStep) / sampleRate; }
  double Hertz(double cell) const { return (freqFirst + cell * freqStep) * sampleRate; }
};

void DrawImage(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  for (int x = 0; x < map.width; ++x) {
    const int r0 = static_cast<int>(static_cast<long>(x) * map.rows / map.width);
    const int r1 =
        std::max(r0 + 1, static_cast<int>(static_cast<long>(x + 1) * map.rows / map.width));
    for (int y = 0; y < map.height; ++y) {
      const int c0 = static_cast<int>(static_cast<long>(y) * map.cols / map.height);
      const int c1 =
          std::max(c0 + 1, static_cast<int>(static_cast<long>(y + 1) * map.cols / map.height));
      uint8_t level = 0;
      for (int r = r0; r < r1; ++r) {
        for (int c = c0; c < c1; ++c) {
          level = std::max(level, input.grey[static_cast<size_t>(r) * map.cols + c]);
        }
      }
      canvas.Set(map.left + x, map.bottom - 1 - y, MapLevel(input.colours, level));
    }
  }
}

void DrawAxes(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  const int top = map.bottom - map.height;
  const int right = map.left + map.width;
  // Frame just outside the plot.
  canvas.FillRect(map.left - 1, top - 1, map.width + 2, 1, kInk);
  canvas.FillRect(map.left - 1, map.bottom, map.width + 2, 1, kInk);
  canvas.FillRect(map.left - 1, top - 1, 1, map.height + 2, kInk);
  canvas.FillRect(right, top - 1, 1, map.height + 2, kInk);

  // Time ticks below the plot, over the span the cells cover.
  const double t0 = map.Seconds(-0.5), t1 = map.Seconds(map.rows - 0.5);
  const double tStep = NiceStep(t1 - t0, std::max(map.width / 90, 2));
  for (double t = std::ceil(t0 / tStep) * tStep; t <= t1; t += tStep) {
    const int x = static_cast<int>(std::lround(map.X(t)));
    canvas.FillRect(x, map.bottom + 1, 1, 4, kInk);
    const std::string label = TickLabel(t, tStep);
    DrawText(canvas, x - TextWidth(label) / 2, map.bottom + 7, label, kInk);
  }
  const std::string timeLabel = "time (s)";
  DrawText(canvas, right - TextWidth(timeLabel), map.bottom + 20, timeLabel, kInk);

  // Frequency ticks left of the plot.
  const double f0 = map.Hertz(-0.5), f1 = map.Hertz(map.cols - 0.5);
  const double fStep = NiceStep(f1 - f0, std::max(map.height / 40, 2));
  for (double f = std::ceil(f0 / fStep) * fStep; f <= f1; f += fStep) {
    const int y = static_cast<int>(std::lround(map.Y(f)));
    canvas.FillRect(map.left - 5, y, 4, 1, kInk);
    const std::string label = TickLabel(f, fStep);
    DrawText(canvas, map.left - 7 - TextWidth(label), y - 3, label, kInk);
  }
  DrawText(canvas, 4, top - 12, "frequency (Hz)", kInk);
  DrawText(canvas, 4, 4, input.title, kInk);
}

// The 256 levels bottom to top beside the plot, labelled with the values they stand for.
void DrawColourBar(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  const int left = map.left + map.width + kColourBarGap;
  const int top = map.bottom - map.height;
  for (int y = 0; y < map.height; ++y) {
    const int level = std::min(255, y * 256 / map.height);
    canvas.FillRect(left, map.bottom - 1 - y, kColourBarWidth, 1,
                    MapLevel(input.colours, static_cast<uint8_t>(level)));
  }
  canvas.FillRect(left - 1, top - 1, kColourBarWidth + 2, 1, kInk);
  canvas.FillRect(left - 1, map.bottom, kColourBarWidth + 2, 1, kInk);
  canvas.FillRect(left - 1, top - 1, 1, map.height + 2, kInk);
  canvas.FillRect(left + kColourBarWidth, top - 1, 1, map.height + 2, kInk);
  if (!(input.value.step > 0.0)) return;
  // Level k fills [k, k + 1) of 256 units up the bar, centred at k + 1/2.
  const double lo = input.value.first - input.value.step / 2;
  const double hi = lo + 256.0 * input.value.step;
  const double step = NiceStep(hi - lo, std::max(map.height / 40, 2));
  for (double v = std::ceil(lo / step) * step; v <= hi; v += step) {
    const int y = map.bottom - static_cast<int>(std::lround((v - lo) / (hi - lo) * map.height));
    canvas.FillRect(left + kColourBarWidth + 1, y, 3, 1, kInk);
    DrawText(canvas, left + kColourBarWidth + 6, y - 3, TickLabel(v, step), kInk);
  }
  DrawText(canvas, left, map.bottom + 7, input.valueUnit, kInk);
}

void DrawCurve(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  const double bottomHz = map.Hertz(-0.5), topHz = map.Hertz(map.cols - 0.5);
  for (int r = 1; r < static_cast<int>(input.curveHz.size()); ++r) {
    const double a = std::clamp(input.curveHz[r - 1], bottomHz, topHz);
    const double b = std::clamp(input.curveHz[r], bottomHz, topHz);
    canvas.Line(map.X(map.Seconds(r - 1)), map.Y(a), map.X(map.Seconds(r)), map.Y(b), 2, kCurve);
  }
}

}  // namespace

Rgb MapLevel(ColourMap map, uint8_t level) {
  if (map == ColourMap::kGrey) return {level, level, level};
  const double position = level / 255.0 * 4.0;  // four intervals between five control colours
  const int i = std::min(static_cast<int>(position), 3);
  const double t = position - i;
  auto mix = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(a + t * (static_cast<double>(b) - a)));
  };
  return {mix(kViridis[i].r, kViridis[i + 1].r), mix(kViridis[i].g, kViridis[i + 1].g),
          mix(kViridis[i].b, kViridis[i + 1].b)};
}

Canvas DrawFigure(const FigureInput& input) {
  const FigureSize size = FigureSizeFor(input.rows, input.cols);
  Canvas canvas(size.width, size.height, kPaper);
  const PlotMapping map{kMarginLeft,
                        size.height - kMarginBottom,
                        PlotExtent(input.rows, kMinPlotWidth, kMaxPlotWidth),
                        PlotExtent(input.cols, kMinPlotHeight, kMaxPlotHeight),
                        input.rows,
                        input.cols,
                        input.sampleRate,
                        input.time.first + input.timeOffset,
                        input.time.step,
                        input.frequency.first,
                        input.frequency.step};
  if (map.width > 0 && map.height > 0) {
    DrawImage(canvas, input, map);
    DrawAxes(canvas, input, map);
    DrawColourBar(canvas, input, map);
    if (!input.curveHz.empty()) DrawCurve(canvas, input, map);
  } else {
    DrawText(canvas, 4, 4, input.title + ": empty matrix", kInk);
  }
  return canvas;
}

}  // namespace demo
