// Output of one representation. ZelGetGraphH gives the power matrix (rows = times, columns =
// frequency bins) with its axis pairs: time {0, H} in samples, frequency {first/N, 1/N} in
// cycles per sample; the demo host maps the powers to grey levels itself (value_levels.h), so
// that the range drawn follows the frequency span and the decibel options. ZelInstantFreqH gives
// (first + m)·N per row for a mean bin m, so the curve in Hz is value/N · (1/N) · rate =
// value · step² · rate with step = 1/N.
#include "tools/demo_host/render_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tools/demo_host/analysis_window.h"
#include "tools/demo_host/demo_error.h"
#include "tools/demo_host/figure.h"
#include "tools/demo_host/mask_step.h"
#include "tools/demo_host/matrix_output.h"
#include "tools/demo_host/output_files.h"
#include "tools/demo_host/png_writer.h"
#include "tools/demo_host/value_levels.h"

namespace demo {
namespace {

// Frames quieter than this far below the loudest have no instantaneous frequency worth
// drawing: the curve breaks there instead of wandering through the noise of a silence.
constexpr double kCurveFloorDb = 60.0;

struct Rendering {
  HostArray power{10, {0, 0}};
  HostArray image{5, {0, 0}};
  AxisPair time{}, frequency{};
};

// The linear power matrix and its axes.
void Render(const ChirpaEntryPoints& api, uintptr_t ref, Rendering* out) {
  const uint8_t noImage = 1, dB = 0;
  double timeAxis[2] = {}, frequencyAxis[2] = {}, valueAxis[2] = {};
  CheckCode(api.getGraph(ref, 0, &noImage, &dB, 0.0, 0.0, out->power.handle(), out->image.handle(),
                         timeAxis, frequencyAxis, valueAxis),
            "ZelGetGraphH");
  out->time = {timeAxis[0], timeAxis[1]};
  out->frequency = {frequencyAxis[0], frequencyAxis[1]};
}

bool IsSpectrogramFamily(RepresentationKind kind) {
  return kind == RepresentationKind::kSpectrogram || kind == RepresentationKind::kReassigned ||
         kind == RepresentationKind::kInstantFrequency;
}

// NaN for the rows whose power lies more than kCurveFloorDb below the loudest row's.
void BreakCurveInSilence(const double* power, int rows, int cols, std::vector<double>* curve) {
  std::vector<double> energy(static_cast<size_t>(rows), 0.0);
  double loudest = 0.0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) energy[r] += power[static_cast<size_t>(r) * cols + c];
    loudest = std::max(loudest, energy[r]);
  }
  const double floor = loudest * std::pow(10.0, -kCurveFloorDb / 10.0);
  for (size_t r = 0; r < curve->size() && r < energy.size(); ++r) {
    if (!(energy[r] > floor)) (*curve)[r] = std::numeric_limits<double>::quiet_NaN();
  }
}

std::vector<double> InstantFrequencyHz(const ChirpaEntryPoints& api, uintptr_t ref,
                                       const AxisPair& frequency, double sampleRate) {
  HostArray curve(10, {0});
  int32_t timeStep = 0;
  CheckCode(api.instantFreq(ref, 0.0, curve.handle(), &timeStep), "ZelInstantFreqH");
  const double* values = curve.elements<double>();
  std::vector<double> hertz(static_cast<size_t>(curve.dim(0)));
  for (size_t t = 0; t < hertz.size(); ++t) {
    hertz[t] = values[t] * frequency.step * frequency.step * sampleRate;
  }
  return hertz;
}

}  // namespace

std::string SettingsSummary(RepresentationKind kind, const DemoOptions& options) {
  std::string text;
  switch (kind) {
    case RepresentationKind::kSpectrogram:
    case RepresentationKind::kReassigned:
    case RepresentationKind::kInstantFrequency:
      text = WindowName(options.window) + " " + std::to_string(options.windowLength) + ", ";
      break;
    case RepresentationKind::kGabor:
      text = "dual of " + WindowName(options.window) + " " + std::to_string(options.windowLength) +
             ", ";
      break;
    case RepresentationKind::kGaborSpectrogram0:
    case RepresentationKind::kGaborSpectrogram2:
    case RepresentationKind::kGaborSpectrogram4:
      text = "Gaussian atoms, mean frequency drawn over, ";
      break;
    case RepresentationKind::kChoiWilliams:
    case RepresentationKind::kCone: {
      char alpha[32];
      std::snprintf(alpha, sizeof(alpha), "alpha %g, ", options.alpha);
      text = alpha;
    }
      [[fallthrough]];
    case RepresentationKind::kWignerVille:
      text += options.analytic ? "analytic, " : "real, ";
      break;
    case RepresentationKind::kAdaptive:
      text = "20 atoms, ";
      break;
  }
  text +=
      "step " + std::to_string(options.timeStep) + ", " + std::to_string(options.bins) + " bins, ";
  if (UsesDecibels(kind, options)) {
    char range[48];
    std::snprintf(range, sizeof(range), "%g dB range", options.dbRange);
    return text + range + (options.dbfs && IsSpectrogramFamily(kind) ? " below full scale" : "");
  }
  text += "linear";
  const ClipFractions clip = ClipFor(kind, options);
  if (clip.low > 0.0 || clip.high > 0.0) {
    char clipped[64];
    std::snprintf(clipped, sizeof(clipped), ", clipped %g%% low %g%% high", 100.0 * clip.low,
                  100.0 * clip.high);
    text += clipped;
  }
  return text;
}

FrequencySpan SpanFor(const DemoOptions& options, double sampleRate) {
  const double cell = sampleRate / options.bins;
  const double top = (options.bins / 2 - 0.5) * cell;  // upper edge of the top bin
  double low = options.fmin.value_or(0.0);
  if (options.logFrequency && low <= 0.0) low = 0.5 * cell;  // from bin 1's lower edge
  return {low, std::min(options.fmax.value_or(top), top)};
}

std::vector<std::string> WriteRepresentation(const ChirpaEntryPoints& api, uintptr_t ref,
                                             const RepresentationInfo& info,
                                             const SignalContext& signal,
                                             const DemoOptions& options) {
  const double sampleRate = signal.sampleRate;
  const std::string stem = options.outputDir + "/" + info.fileStem;
  Rendering picture;
  Render(api, ref, &picture);
  const int rows = picture.power.dim(0), cols = picture.power.dim(1);
  // Settings can leave a representation without a single cell (a time step longer than the
  // signal): there is nothing to draw or store, and a blank picture would mislead.
  if (rows == 0 || cols == 0) return {};
  const double* power = picture.power.elements<double>();

  FigureInput figure;
  figure.rows = rows;
  figure.cols = cols;
  figure.time = picture.time;
  figure.timeOffset = RowTimeOffset(info.kind, options) + signal.startSample;
  figure.frequency = picture.frequency;
  figure.sampleRate = sampleRate;
  const FrequencySpan span = SpanFor(options, sampleRate);
  figure.lowHz = span.lowHz;
  figure.highHz = span.highHz;
  figure.logFrequency = options.logFrequency;
  figure.plotWidth = options.plotWidth;
  figure.plotHeight = options.plotHeight;
  figure.colours = options.colours;
  figure.title = std::string(info.title) + " - " + SettingsSummary(info.kind, options);
  figure.subtitle = signal.subtitle;

  // The columns inside the span decide the range drawn and are the ones stored.
  auto cellOf = [&](double hertz) {
    return (hertz / sampleRate - picture.frequency.first) / picture.frequency.step + 0.5;
  };
  const int firstCol = std::clamp(static_cast<int>(std::floor(cellOf(span.lowHz))), 0, cols - 1);
  const int endCol =
      std::clamp(static_cast<int>(std::ceil(cellOf(span.highHz) - 1e-9)), firstCol + 1, cols);

  LevelSettings scale;
  scale.decibels = UsesDecibels(info.kind, options);
  scale.dbRange = options.dbRange;
  if (scale.decibels && options.dbfs && IsSpectrogramFamily(info.kind)) {
    // 0 dBFS: a sine of amplitude 1 at a bin's centre, whose bin holds (Σw/2)² / N.
    double sum = 0.0;
    for (const double w : MakeWindow(options.window, options.windowLength)) sum += w;
    scale.reference = sum * sum / (4.0 * options.bins);
  }
  const ClipFractions clip = ClipFor(info.kind, options);
  scale.clipLow = clip.low;
  scale.clipHigh = clip.high;
  scale.keepValues = options.matrix != MatrixFormat::kNone;
  const Levels levels = MapToLevels(power, rows, cols, firstCol, endCol, scale);
  if (levels.nonFinite > 0) {
    Warn(std::string(info.name) + ": " + std::to_string(levels.nonFinite) +
         " cells are infinite or not a number (samples too large for the powers)");
  }
  figure.grey = levels.grey.data();
  figure.value = levels.value;
  figure.valueUnit = !scale.decibels ? "value" : scale.reference > 0.0 ? "dBFS" : "dB";

  const bool curve = info.kind == RepresentationKind::kInstantFrequency;
  if (curve) {
    figure.curveHz = InstantFrequencyHz(api, ref, picture.frequency, sampleRate);
    BreakCurveInSilence(power, rows, cols, &figure.curveHz);
  }
  if (IsGaborSpectrogram(info.kind)) {
    // radians per sample to Hz; NaN where the image has no energy breaks the curve
    for (double w : LastMeanFrequency()) {
      figure.curveHz.push_back(w * sampleRate / (2 * 3.141592653589793));
    }
  }

  PendingFiles files;
  WritePng(DrawFigure(figure), files.Open(stem + ".png"), stem + ".png");

  if (options.matrix != MatrixFormat::kNone) {
    const bool npy = options.matrix == MatrixFormat::kNpy;
    const std::string path = stem + (npy ? ".npy" : ".csv");
    std::vector<double> times(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      times[r] = (picture.time.first + r * picture.time.step + figure.timeOffset) / sampleRate;
    }
    if (curve) {
      // Two columns: the time of each row's frame centre (s) and the curve (Hz).
      std::vector<double> table;
      for (size_t t = 0; t < figure.curveHz.size(); ++t) {
        table.push_back(times[t]);
        table.push_back(figure.curveHz[t]);
      }
      const int n = static_cast<int>(figure.curveHz.size());
      if (npy) {
        WriteNpy(files.Open(path), path, table.data(), n, 2);
      } else {
        WriteCsv(files.Open(path), path, "time_s,frequency_hz", nullptr, table.data(), n, 2);
      }
    } else {
      const int drawn = endCol - firstCol;
      std::vector<double> values(static_cast<size_t>(rows) * drawn);
      std::vector<double> hertz(static_cast<size_t>(drawn));
      for (int c = 0; c < drawn; ++c) {
        hertz[c] = (picture.frequency.first + (firstCol + c) * picture.frequency.step) * sampleRate;
      }
      for (int r = 0; r < rows; ++r) {
        std::copy_n(levels.values.begin() + static_cast<ptrdiff_t>(r) * cols + firstCol, drawn,
                    values.begin() + static_cast<ptrdiff_t>(r) * drawn);
      }
      if (npy) {
        WriteNpy(files.Open(path), path, values.data(), rows, drawn);
        const std::string timesPath = stem + "_times.npy";
        const std::string hertzPath = stem + "_frequencies.npy";
        WriteNpy(files.Open(timesPath), timesPath, times.data(), rows, -1);
        WriteNpy(files.Open(hertzPath), hertzPath, hertz.data(), drawn, -1);
      } else {
        WriteCsv(files.Open(path), path, FrequencyHeader(hertz.data(), drawn), times.data(),
                 values.data(), rows, drawn);
      }
    }
  }

  // The mask step changes the object: it comes after everything drawn from it unmasked.
  if (options.maskClick) {
    WriteMaskedPicture(api, ref, figure, options.maskClick->first, options.maskClick->second, scale,
                       firstCol, endCol, files, stem);
  }
  return files.Publish();
}

}  // namespace demo
