/*
 * Draws the two wavelet pictures onto canvases and returns them for the caller to write: a
 * scalogram as a grid of coloured pixels with time ticks, scale ticks and a colour bar, and a DWT
 * figure with one band per trace (the signal, each detail, the last approximation) over a shared
 * time axis. Both place a 1000-pixel plot inside fixed margins and share Frame and TimeAxis.
 * Levels, tick steps and tick labels come from the demo host's MapLevel, NiceStep and TickLabel.
 */
#include "tools/wavelet_demo/wavelet_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/demo_host/axis_ticks.h"
#include "tools/demo_host/figure.h"
#include "tools/demo_host/font.h"

namespace demo {
namespace {

constexpr Rgb kPaper{255, 255, 255};
constexpr Rgb kInk{0, 0, 0};
constexpr Rgb kTrace{25, 70, 160};
constexpr Rgb kZeroLine{200, 200, 200};

constexpr int kMarginTop = 30, kMarginBottom = 34;
constexpr int kPlotWidth = 1000;

// Scalogram: labels left, a colour bar right.
constexpr int kScalogramLeft = 56, kScalogramRight = 96;
constexpr int kColourBarGap = 16, kColourBarWidth = 14;
constexpr int kMinScalogramHeight = 320;

// DWT levels: a label column left, one band per trace.
constexpr int kLevelsLeft = 112, kLevelsRight = 16;
constexpr int kBandHeight = 64, kBandGap = 10;

// Draws a one-pixel border just outside the rectangle (rows top − 1 and top + height, columns left
// − 1 and left + width), so no plot pixel is covered.
void Frame(Canvas& canvas, int left, int top, int width, int height) {
  canvas.FillRect(left - 1, top - 1, width + 2, 1, kInk);
  canvas.FillRect(left - 1, top + height, width + 2, 1, kInk);
  canvas.FillRect(left - 1, top - 1, 1, height + 2, kInk);
  canvas.FillRect(left + width, top - 1, 1, height + 2, kInk);
}

// Time ticks under a plot spanning [0, seconds] over width pixels from left.
void TimeAxis(Canvas& canvas, int left, int bottom, int width, double seconds) {
  // Asks for about one tick per 90 pixels (11 over 1000). The 1e-9·step tolerance keeps the tick
  // at the end when repeated additions land a hair above seconds.
  const double step = NiceStep(seconds, std::max(width / 90, 2));
  for (double t = 0.0; t <= seconds + step * 1e-9; t += step) {
    const int x = left + static_cast<int>(std::lround(t / seconds * width));
    canvas.FillRect(x, bottom + 1, 1, 4, kInk);
    const std::string label = TickLabel(t, step);
    DrawText(canvas, x - TextWidth(label) / 2, bottom + 7, label, kInk);
  }
  // The axis name is right-aligned under the row of tick labels.
  const std::string name = "time (s)";
  DrawText(canvas, left + width - TextWidth(name), bottom + 20, name, kInk);
}

}  // namespace

// Each scale gets ceil(320 / S) pixel rows, at least 1: 64 scales get 5 each for 320 pixels, 1024
// scales get 1 each for 1024, one scale gets 320.
Canvas DrawScalogram(const ScalogramInput& input) {
  const int rows = input.rows, cols = static_cast<int>(input.scales.size());
  const int bandPixels = cols > 0 ? std::max(1, (kMinScalogramHeight + cols - 1) / cols) : 1;
  const int width = kPlotWidth, height = std::max(cols * bandPixels, kMinScalogramHeight / 4);
  Canvas canvas(kScalogramLeft + width + kScalogramRight, kMarginTop + height + kMarginBottom,
                kPaper);
  DrawText(canvas, 4, 4, input.title, kInk);
  // With no times or no scales only the title is drawn.
  if (rows <= 0 || cols <= 0) return canvas;
  const double largest = *std::max_element(input.magnitude.begin(), input.magnitude.end());
  // With all magnitudes 0, toLevel is 0 and every pixel is level 0.
  const double toLevel = largest > 0.0 ? 255.0 / largest : 0.0;
  // A pixel covering several rows shows the largest of them, so short events survive.
  for (int x = 0; x < width; ++x) {
    // Pixel column x covers rows [x·rows/width, (x + 1)·rows/width), widened to at least one row:
    // with 3000 rows each column takes the largest of 3, with 500 rows neighbouring columns repeat
    // a row.
    const int r0 = static_cast<int>(static_cast<long>(x) * rows / width);
    const int r1 = std::max(r0 + 1, static_cast<int>(static_cast<long>(x + 1) * rows / width));
    for (int c = 0; c < cols; ++c) {
      double value = 0.0;
      for (int r = r0; r < r1; ++r) value = std::max(value, input.magnitude[size_t(r) * cols + c]);
      const auto level = static_cast<uint8_t>(std::lround(std::min(255.0, value * toLevel)));
      // Scale c fills pixel rows c·height/S up to (c + 1)·height/S, so the first scale is at the
      // top.
      for (int y = c * height / cols; y < (c + 1) * height / cols; ++y) {
        canvas.Set(kScalogramLeft + x, kMarginTop + y, MapLevel(input.colours, level));
      }
    }
  }
  Frame(canvas, kScalogramLeft, kMarginTop, width, height);
  TimeAxis(canvas, kScalogramLeft, kMarginTop + height, width, rows * input.secondsPerRow);

  // Scale ticks at the rows whose scale is a multiple of a nice step.
  const auto [lowest, highest] = std::minmax_element(input.scales.begin(), input.scales.end());
  // Only scales that are whole multiples of the step (within 1e-9) get a tick, centred in their
  // band at (2c + 1)·height/(2S); with a step of 10 and scales 1…64, that is 10, 20, …, 60.
  const double step = NiceStep(*highest - *lowest, std::max(height / 40, 2));
  for (int c = 0; c < cols; ++c) {
    const double a = input.scales[c];
    if (std::fabs(a / step - std::round(a / step)) > 1e-9) continue;
    const int y = kMarginTop + (2 * c + 1) * height / (2 * cols);
    canvas.FillRect(kScalogramLeft - 5, y, 4, 1, kInk);
    const std::string label = TickLabel(a, std::min(step, 1.0));
    DrawText(canvas, kScalogramLeft - 7 - TextWidth(label), y - 3, label, kInk);
  }
  DrawText(canvas, 4, kMarginTop - 12, "scale", kInk);

  // Colour bar: level 0 at the bottom to the largest magnitude at the top.
  const int barLeft = kScalogramLeft + width + kColourBarGap;
  for (int y = 0; y < height; ++y) {
    // Bar row y counted from the bottom takes level y·256/height, capped at 255: with height 320,
    // y = 160 gives 128 and y = 319 gives 255.
    const auto level = static_cast<uint8_t>(std::min(255, y * 256 / height));
    canvas.FillRect(barLeft, kMarginTop + height - 1 - y, kColourBarWidth, 1,
                    MapLevel(input.colours, level));
  }
  Frame(canvas, barLeft, kMarginTop, kColourBarWidth, height);
  if (largest > 0.0) {
    const double valueStep = NiceStep(largest, std::max(height / 40, 2));
    for (double v = 0.0; v <= largest; v += valueStep) {
      // Ticks are measured up from the bar's bottom edge, so 0 sits at the bottom and the largest
      // magnitude at the top.
      const int y = kMarginTop + height - static_cast<int>(std::lround(v / largest * height));
      canvas.FillRect(barLeft + kColourBarWidth + 1, y, 3, 1, kInk);
      DrawText(canvas, barLeft + kColourBarWidth + 6, y - 3, TickLabel(v, valueStep), kInk);
    }
  }
  DrawText(canvas, barLeft, kMarginTop + height + 7, "magnitude", kInk);
  return canvas;
}

namespace {

// One trace in the band [top, top + kBandHeight): value v at sample position p drawn at
// x = left + p / n · width, y from the band's middle, scaled so the largest |v| fills half
// the band.
struct Band {
  // samples is the signal's length, the position that maps to the band's right edge.
  int left, top, width;
  double samples;

  void Draw(Canvas& canvas, std::span<const double> values, double firstPosition,
            double spacing) const {
    canvas.FillRect(left, top + kBandHeight / 2, width, 1, kZeroLine);
    double largest = 0.0;
    for (const double v : values) largest = std::max(largest, std::fabs(v));
    // The largest |v| is drawn 30 pixels (half the band less 2) from the middle; an all-zero trace
    // divides by 1 and lies on the zero line.
    const double half = (kBandHeight / 2 - 2) / (largest > 0.0 ? largest : 1.0);
    auto x = [&](size_t k) {
      // Positions are clamped to [0, n], so coefficients placed before the signal's start pile up
      // at the left edge instead of leaving the band.
      const double p = std::clamp(firstPosition + static_cast<double>(k) * spacing, 0.0, samples);
      return left + p / samples * width;
    };
    auto y = [&](size_t k) { return top + kBandHeight / 2 - values[k] * half; };
    // With fewer than two values only the zero line and the frame are drawn.
    for (size_t k = 1; k < values.size(); ++k) {
      canvas.Line(x(k - 1), y(k - 1), x(k), y(k), 1, kTrace);
    }
    Frame(canvas, left, top, width, kBandHeight);
  }
};

// "d3", "a5": a level's name, letter and number.
std::string LevelName(char letter, int level) {
  char text[16];
  std::snprintf(text, sizeof(text), "%c%d", letter, level);
  return text;
}

std::string BandLabel(double low, double high) {
  char text[48];
  std::snprintf(text, sizeof(text), "%.0f-%.0f Hz", low, high);
  return text;
}

}  // namespace

Canvas DrawDwtLevels(const DwtLevelsInput& input) {
  const int levels = static_cast<int>(input.details.size());
  // Bands are the signal, one per level and the last approximation; 5 levels give 7 bands and 7·64
  // + 6·10 = 508 pixels.
  const int bands = levels + 2;
  const int height = bands * kBandHeight + (bands - 1) * kBandGap;
  Canvas canvas(kLevelsLeft + kPlotWidth + kLevelsRight, kMarginTop + height + kMarginBottom,
                kPaper);
  DrawText(canvas, 4, 4, input.title, kInk);
  const double n = static_cast<double>(input.signal.size());
  // With an empty signal only the title is drawn.
  if (n < 1) return canvas;
  const Band band{kLevelsLeft, 0, kPlotWidth, n};
  auto bandAt = [&](int i) {
    Band b = band;
    b.top = kMarginTop + i * (kBandHeight + kBandGap);
    return b;
  };
  auto label = [&](int i, const std::string& name, const std::string& detail) {
    const int top = kMarginTop + i * (kBandHeight + kBandGap);
    DrawText(canvas, 6, top + kBandHeight / 2 - 10, name, kInk);
    DrawText(canvas, 6, top + kBandHeight / 2 + 2, detail, kInk);
  };
  // Sample k is placed at k + 0.5, the middle of its share of the width.
  bandAt(0).Draw(canvas, input.signal, 0.5, 1.0);
  label(0, "signal", BandLabel(0.0, input.sampleRate / 2));
  // Coefficient k of level j stands for input sample 2^j k - (2^j - 1) L / 2: each level
  // halves the rate after a filter whose output starts L/2 samples early.
  const double span = input.filterSpan;
  double factor = 1.0;
  for (int j = 1; j <= levels; ++j) {
    factor *= 2.0;
    // The position of coefficient 0, moved by half a step to the middle of what it covers: for j =
    // 1 and a span of 7, −3.5 + 1 = −2.5 with spacing 2; for j = 2, −10.5 + 2 = −8.5 with spacing
    // 4.
    const double first = -(factor - 1.0) * span / 2.0 + factor / 2.0;
    bandAt(j).Draw(canvas, input.details[j - 1], first, factor);
    // Level j's detail is labelled with its band, rate/2^(j+1) to rate/2^j: at 8000 Hz, d1 is
    // 2000-4000 Hz and d2 is 1000-2000 Hz.
    label(j, LevelName('d', j),
          BandLabel(input.sampleRate / (2.0 * factor), input.sampleRate / factor));
  }
  // factor is 2^J after the loop, so the approximation lines up with detail J; with J = 5 at 8000
  // Hz its label reads 0-125 Hz.
  const double first = -(factor - 1.0) * span / 2.0 + factor / 2.0;
  bandAt(levels + 1).Draw(canvas, input.approximation, first, factor);
  label(levels + 1, LevelName('a', levels), BandLabel(0.0, input.sampleRate / (2.0 * factor)));
  // The axis spans n/rate seconds, 16000/8000 = 2 s for the built-in signal.
  TimeAxis(canvas, kLevelsLeft, kMarginTop + height, kPlotWidth, n / input.sampleRate);
  return canvas;
}

}  // namespace demo
