// Output of one representation. ZelGetGraphH gives the grey image (rows = times, columns =
// frequency bins) with its axis pairs: time {0, H} in samples, frequency {first/N, 1/N} in
// cycles per sample. ZelInstantFreqH gives (first + m)·N per row for a mean bin m, so the curve
// in Hz is value/N · (1/N) · rate = value · step² · rate with step = 1/N.
#include "tools/demo_host/render_output.h"

#include <cmath>
#include <cstdio>

#include "tools/demo_host/analysis_window.h"
#include "tools/demo_host/figure.h"
#include "tools/demo_host/mask_step.h"
#include "tools/demo_host/matrix_output.h"
#include "tools/demo_host/png_writer.h"

namespace demo {
namespace {

struct Rendering {
  HostArray power{10, {0, 0}};
  HostArray image{5, {0, 0}};
  AxisPair time{}, frequency{}, value{};
};

// noImage false: the grey image; true: the matrix of (dB) powers.
void Render(const ChirpaEntryPoints& api, uintptr_t ref, bool decibels, ClipFractions clip,
            bool noImage, Rendering* out) {
  const uint8_t noImageByte = noImage ? 1 : 0;
  const uint8_t dBByte = decibels ? 1 : 0;
  double timeAxis[2] = {}, frequencyAxis[2] = {}, valueAxis[2] = {};
  CheckCode(api.getGraph(ref, 0, &noImageByte, &dBByte, clip.high, clip.low, out->power.handle(),
                         out->image.handle(), timeAxis, frequencyAxis, valueAxis),
            "ZelGetGraphH");
  out->time = {timeAxis[0], timeAxis[1]};
  out->frequency = {frequencyAxis[0], frequencyAxis[1]};
  out->value = {valueAxis[0], valueAxis[1]};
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
      if (options.analytic) text += "analytic, ";
      break;
    case RepresentationKind::kAdaptive:
      text = "20 atoms, ";
      break;
  }
  text += "step " + std::to_string(options.timeStep) + ", " + std::to_string(options.bins) +
          " bins, " + (UsesDecibels(kind, options) ? "dB" : "linear");
  const ClipFractions clip = ClipFor(kind, options);
  if (clip.low > 0.0 || clip.high > 0.0) {
    char clipped[64];
    std::snprintf(clipped, sizeof(clipped), ", clipped %g%% low %g%% high", 100.0 * clip.low,
                  100.0 * clip.high);
    text += clipped;
  }
  return text;
}

std::vector<std::string> WriteRepresentation(const ChirpaEntryPoints& api, uintptr_t ref,
                                             const RepresentationInfo& info, double sampleRate,
                                             const DemoOptions& options) {
  std::vector<std::string> written;
  const std::string stem = options.outputDir + "/" + info.fileStem;
  const bool decibels = UsesDecibels(info.kind, options);
  Rendering picture;
  const ClipFractions clip = ClipFor(info.kind, options);
  Render(api, ref, decibels, clip, false, &picture);
  // Settings can leave a representation without a single cell (a time step longer than the
  // signal): there is nothing to draw or store, and a blank picture would mislead.
  if (picture.image.dim(0) == 0 || picture.image.dim(1) == 0) return written;

  FigureInput figure;
  figure.grey = picture.image.elements<uint8_t>();
  figure.rows = picture.image.dim(0);
  figure.cols = picture.image.dim(1);
  figure.time = picture.time;
  figure.timeOffset = RowTimeOffset(info.kind, options);
  figure.frequency = picture.frequency;
  figure.sampleRate = sampleRate;
  figure.colours = options.colours;
  figure.value = picture.value;
  figure.valueUnit = decibels ? "dB" : "value";
  figure.title = std::string(info.title) + " - " + SettingsSummary(info.kind, options);
  const bool curve = info.kind == RepresentationKind::kInstantFrequency;
  if (curve) figure.curveHz = InstantFrequencyHz(api, ref, picture.frequency, sampleRate);
  if (IsGaborSpectrogram(info.kind)) {
    // radians per sample to Hz; where the image has no energy the curve holds its last value
    double last = 0.0;
    for (double w : LastMeanFrequency()) {
      if (std::isfinite(w)) last = w * sampleRate / (2 * 3.141592653589793);
      figure.curveHz.push_back(last);
    }
  }
  WritePng(DrawFigure(figure), stem + ".png");
  written.push_back(stem + ".png");

  // The mask step changes the object: it comes after everything drawn from it unmasked.
  const auto masked = [&] {
    if (!options.maskClick) return;
    const std::string path =
        WriteMaskedPicture(api, ref, figure, options.maskClick->first, options.maskClick->second,
                           decibels, clip.low, clip.high, stem);
    if (!path.empty()) written.push_back(path);
  };
  if (options.matrix == MatrixFormat::kNone) {
    masked();
    return written;
  }
  const std::string path = stem + (options.matrix == MatrixFormat::kNpy ? ".npy" : ".csv");
  if (curve) {
    // Two columns: the time of each row's frame centre (s) and the curve (Hz).
    std::vector<double> table;
    for (size_t t = 0; t < figure.curveHz.size(); ++t) {
      table.push_back((picture.time.first + t * picture.time.step + figure.timeOffset) /
                      sampleRate);
      table.push_back(figure.curveHz[t]);
    }
    const int rows = static_cast<int>(figure.curveHz.size());
    if (options.matrix == MatrixFormat::kNpy) {
      WriteNpy(path, table.data(), rows, 2);
    } else {
      WriteCsv(path, table.data(), rows, 2, "time_s,frequency_hz");
    }
  } else {
    Rendering matrix;
    Render(api, ref, decibels, clip, true, &matrix);
    const int rows = matrix.power.dim(0), cols = matrix.power.dim(1);
    if (options.matrix == MatrixFormat::kNpy) {
      WriteNpy(path, matrix.power.elements<double>(), rows, cols);
    } else {
      WriteCsv(path, matrix.power.elements<double>(), rows, cols);
    }
  }
  written.push_back(path);
  masked();
  return written;
}

}  // namespace demo
