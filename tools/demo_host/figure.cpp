// Figure drawing. Row r of the matrix covers the plot pixels x in [r·P/R, (r+1)·P/R) for a plot
// P pixels wide and R rows. Vertically each pixel stands for a span of frequencies (equal
// spans on a linear axis, equal ratios on a logarithmic one), and column c covers the
// frequencies whose cell coordinate (f/rate − first)/step + 1/2 lies in [c, c + 1). A pixel
// covering several cells shows the brightest of them, so thin lines survive when the matrix is
// shrunk.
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
  double lowHz, highHz;
  bool logFrequency;

  double X(double seconds) const {
    const double cell = (seconds * sampleRate - timeFirst) / timeStep;
    return left + (cell + 0.5) * width / rows;
  }
  // The fraction of the plot's height (from the bottom) at a frequency, and back.
  double Fraction(double hertz) const {
    if (logFrequency) return std::log(hertz / lowHz) / std::log(highHz / lowHz);
    return (hertz - lowHz) / (highHz - lowHz);
  }
  double HertzAt(double fraction) const {
    if (logFrequency) return lowHz * std::pow(highHz / lowHz, fraction);
    return lowHz + fraction * (highHz - lowHz);
  }
  double Y(double hertz) const { return bottom - Fraction(hertz) * height; }
  double Cell(double hertz) const { return (hertz / sampleRate - freqFirst) / freqStep + 0.5; }
  double Seconds(double cell) const { return (timeFirst + cell * timeStep) / sampleRate; }
};

void DrawImage(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  for (int x = 0; x < map.width; ++x) {
    const int r0 = static_cast<int>(static_cast<long>(x) * map.rows / map.width);
    const int r1 =
        std::max(r0 + 1, static_cast<int>(static_cast<long>(x + 1) * map.rows / map.width));
    for (int y = 0; y < map.height; ++y) {
      const double u0 = map.Cell(map.HertzAt(static_cast<double>(y) / map.height));
      const double u1 = map.Cell(map.HertzAt(static_cast<double>(y + 1) / map.height));
      const int c0 = std::clamp(static_cast<int>(std::floor(u0)), 0, map.cols - 1);
      const int c1 = std::clamp(static_cast<int>(std::ceil(u1 - 1e-9)), c0 + 1, map.cols);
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

  // Frequency ticks left of the plot: 1-2-5 steps on a linear axis; 1, 2 and 5 times each power
  // of ten on a logarithmic one, labelled where the labels do not crowd each other.
  auto tick = [&](double f, const std::string& label) {
    const int y = static_cast<int>(std::lround(map.Y(f)));
    canvas.FillRect(map.left - 5, y, 4, 1, kInk);
    if (!label.empty()) DrawText(canvas, map.left - 7 - TextWidth(label), y - 3, label, kInk);
  };
  if (map.logFrequency) {
    int lastLabelled = map.bottom + 100;
    for (double decade = std::pow(10.0, std::floor(std::log10(map.lowHz))); decade <= map.highHz;
         decade *= 10.0) {
      for (const double m : {1.0, 2.0, 5.0}) {
        const double f = m * decade;
        if (f < map.lowHz * (1 - 1e-9) || f > map.highHz * (1 + 1e-9)) continue;
        const int y = static_cast<int>(std::lround(map.Y(f)));
        const bool room = lastLabelled - y >= 12;
        if (room) lastLabelled = y;
        tick(f, room ? TickLabel(f, std::min(decade, 1.0)) : std::string());
      }
    }
  } else {
    const double fStep = NiceStep(map.highHz - map.lowHz, std::max(map.height / 40, 2));
    for (double f = std::ceil(map.lowHz / fStep) * fStep; f <= map.highHz + 1e-9 * fStep;
         f += fStep) {
      tick(f, TickLabel(f, fStep));
    }
  }
  DrawText(canvas, 4, top - 12, "frequency (Hz)", kInk);
  DrawText(canvas, 4, 4, input.title, kInk);
  DrawText(canvas, 4, 16, input.subtitle, kInk);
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

// The curve is broken around rows without a frequency (NaN) and clamped to the plot's span.
void DrawCurve(Canvas& canvas, const FigureInput& input, const PlotMapping& map) {
  for (int r = 1; r < static_cast<int>(input.curveHz.size()); ++r) {
    if (std::isnan(input.curveHz[r - 1]) || std::isnan(input.curveHz[r])) continue;
    const double a = std::clamp(input.curveHz[r - 1], map.lowHz, map.highHz);
    const double b = std::clamp(input.curveHz[r], map.lowHz, map.highHz);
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
  const FigureSize size = FigureSizeFor(input.plotWidth, input.plotHeight);
  Canvas canvas(size.width, size.height, kPaper);
  const PlotMapping map{kMarginLeft,          size.height - kMarginBottom,
                        input.plotWidth,      input.plotHeight,
                        input.rows,           input.cols,
                        input.sampleRate,     input.time.first + input.timeOffset,
                        input.time.step,      input.frequency.first,
                        input.frequency.step, input.lowHz,
                        input.highHz,         input.logFrequency};
  if (input.rows > 0 && input.cols > 0 && input.highHz > input.lowHz) {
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
