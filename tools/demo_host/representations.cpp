// One representation per entry point: the spectrograms take the window samples in an
// STFTSettings record, the Wigner-Ville and generated-kernel Cohen distributions take the bin
// count and time step directly. The library checks every setting and its code is passed on.
#include "tools/demo_host/representations.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/demo_host/analysis_window.h"

namespace demo {
namespace {

void ComputeSpectrogram(const ChirpaEntryPoints& api, uintptr_t ref, HostArrayHandle signal,
                        const DemoOptions& options, bool reassign) {
  // A window length that is not positive still reaches the library, which refuses it.
  HostArray window(10, {options.windowLength});
  // The window samples are copied into a host array of windowLength doubles, which the settings
  // record then refers to by handle.
  const std::vector<double> samples = MakeWindow(options.window, options.windowLength);
  std::copy(samples.begin(), samples.end(), window.elements<double>());
  const STFTSettings settings{window.handle(), options.timeStep, options.bins};
  // The reassignment flag goes to the library by address as a single byte.
  const uint8_t reassignByte = reassign ? 1 : 0;
  CheckCode(api.reSTFTSp(ref, signal, &settings, &reassignByte), "ZelReSTFTSpH");
}

// The Gabor transform with the dual of the chosen window, which is centred in the smallest
// multiple of the bin count that holds it (the lattice wants the length a multiple of the bins
// and of the step). The expansion with the window itself then rebuilds the signal; the largest
// error of that round trip is printed.
std::string ComputeGabor(const ChirpaEntryPoints& api, uintptr_t ref, HostArrayHandle signal,
                         const DemoOptions& options) {
  // The bin count is clamped only for this division. The settings still carry options.bins, so the
  // library sees the original value.
  const int bins = std::max(options.bins, 1);
  // Rounds the window length up to a multiple of the bins: a 100-sample window with 64 bins gives
  // (100 + 63) / 64 = 2, so 128 samples. A length of 0 or less still gives one multiple.
  const int length = std::max((options.windowLength + bins - 1) / bins, 1) * bins;
  HostArray window(10, {length});
  const std::vector<double> samples = MakeWindow(options.window, options.windowLength);
  std::fill(window.elements<double>(), window.elements<double>() + length, 0.0);
  // Centred in the padded window: (128 − 100) / 2 = 14 zeros come before the samples, and the rest
  // of the padding was zeroed just above.
  std::copy(samples.begin(), samples.end(),
            window.elements<double>() + (length - options.windowLength) / 2);
  const GaborSettings synthesis{window.handle(), options.timeStep, options.bins};
  HostArray dual(10, {0});
  const int32_t mode = 0;
  // fastDual fills `dual` from the padded window; the dual array starts empty and takes its size
  // from the library.
  CheckCode(api.fastDual(&synthesis, &mode, dual.handle()), "ZelFastDualH");
  const GaborSettings analysis{dual.handle(), options.timeStep, options.bins};
  // Analysis uses the dual and stores the coefficients in ref, which is what gets rendered.
  // Synthesis below uses the original window.
  CheckCode(api.reDGT(ref, signal, &analysis), "ZelReDGTH");
  HostArray rebuilt(10, {0});
  CheckCode(api.reDGE(ref, rebuilt.handle(), &synthesis), "ZelReDGEH");
  // The rebuilt signal may differ in length from the input, so only the common prefix is compared.
  const int32_t n = std::min(rebuilt.dim(0), QrtGetDim(signal, 0));
  const auto* x = static_cast<const double*>(QrtElements(signal, 10, 1));
  double error = 0.0;
  // Keeps the largest absolute sample difference, reported in the note.
  for (int32_t t = 0; t < n; ++t)
    error = std::max(error, std::abs(rebuilt.elements<double>()[t] - x[t]));
  char note[96];
  std::snprintf(note, sizeof(note),
                "gabor          signal rebuilt by the expansion: largest error %.3g", error);
  return note;
}

// The adaptive spectrogram of 20 chirplet atoms, drawn on the distributions' grid (len/H rows of
// N/2 bins) and stored in the analysis object so that it is rendered like the others.
std::string ComputeAdaptive(const ChirpaEntryPoints& api, uintptr_t ref, HostArrayHandle signal,
                            const DemoOptions& options) {
  constexpr int32_t kAtoms = 20;
  HostArray coefficients(13, {0}), parameters(10, {0}), residual(10, {0});
  double energy = 0;
  // The transform reports the residual energy through `energy`, which the note prints as a
  // percentage.
  CheckCode(api.reAdaptTrans(signal, 0, 0, 0, 0.0, -1, kAtoms, &energy, coefficients.handle(),
                             parameters.handle(), residual.handle()),
            "ZelReAdaptTransH");
  const int32_t length = QrtGetDim(signal, 0);
  FrequencyZoom zoom{1, 0, 0};
  const uint8_t real = 1;
  HostArray image(10, {0, 0}), none(13, {0, 0});
  CheckCode(api.adaptSpEx(parameters.handle(), coefficients.handle(), length, options.timeStep,
                          options.bins, &zoom, &real, image.handle(), 0),
            "ZelAdaptSpExH");
  // The record passed with the image carries the signal length, the time step and the bin count,
  // so the stored image lies on the same grid as the other distributions.
  const int32_t info[7] = {0, length, 1, options.timeStep, options.bins, 0, -1};
  CheckCode(api.setData(ref, 0, image.handle(), none.handle(), info), "ZelSetDataH");
  char note[96];
  std::snprintf(note, sizeof(note), "adaptive: %d atoms, residual energy %.2f %% of the signal's",
                parameters.dim(0), energy);
  return note;
}

}  // namespace

// Shared between the Gabor spectrogram computation, which overwrites it on success, and the
// rendering, which draws it. No other kind clears it, so it holds the curve of the most recent
// successful Gabor spectrogram.
std::vector<double>& LastMeanFrequency() {
  static std::vector<double> curve;
  return curve;
}

namespace {

// The Gabor coefficients for a Gabor spectrogram: the transform with the dual of a Gaussian of
// the spectrogram's own default variance floor(step bins/2)/pi (a window of the bin count's
// length, centred), so that the signal is the expansion on exactly the Gaussians whose pair
// terms the spectrogram sums. The image goes into ref; the coefficients are disposed.
void ComputeGaborSpectrogram(const ChirpaEntryPoints& api, uintptr_t ref, HostArrayHandle signal,
                             const DemoOptions& options, int order) {
  const int length = std::max(options.bins, 1);
  // Widening to int64 keeps step times length from overflowing. With a step of 8 and 64 bins,
  // 8·64/2 = 256, so the variance is 256/π ≈ 81.5.
  const double variance =
      static_cast<double>(static_cast<int64_t>(options.timeStep) * length / 2) / 3.141592653589793;
  HostArray window(10, {length});
  for (int n = 0; n < length; ++n) {
    // The peak sits at index length/2. A variance of 0, from a product below 2, leaves an all-zero
    // window for the library to refuse.
    const double t = n - length / 2;
    window.elements<double>()[n] = variance > 0 ? std::exp(-t * t / (2 * variance)) : 0.0;
  }
  const GaborSettings synthesis{window.handle(), options.timeStep, options.bins};
  HostArray dual(10, {0});
  const int32_t mode = 0;
  CheckCode(api.fastDual(&synthesis, &mode, dual.handle()), "ZelFastDualH");
  const GaborSettings analysis{dual.handle(), options.timeStep, options.bins};
  uintptr_t coefficients = 0;
  // The coefficients live in their own analysis object, so the image can go into ref.
  CheckCode(api.createRef(&coefficients), "ZelCreateRefH");
  const int32_t transformed = api.reDGT(coefficients, signal, &analysis);
  uint8_t recompute = 1;
  uintptr_t output = ref;
  // Each call runs only if the previous one returned 0, and `failed` names the last one attempted,
  // so CheckCode blames the call that actually refused.
  int32_t code = transformed != 0 ? transformed
                                  : api.gaborSp(coefficients, 0, 0.0, order, 1.0, 1.0, 0, 0,
                                                &recompute, &output);
  const char* failed = transformed != 0 ? "ZelReDGTH" : "ZelGaborSpH";
  HostArray curve(10, {0});
  if (code == 0) {
    code = api.mifOfGaborSp(coefficients, 0.0, order, 1.0, curve.handle());
    failed = "ZelMIFOfGaborSpH";
  }
  // The temporary object is disposed on every path before CheckCode can throw.
  api.disposeRef(coefficients);
  CheckCode(code, failed);
  // Reached only on success, so a failed run leaves the previous curve in place.
  LastMeanFrequency().assign(curve.elements<double>(), curve.elements<double>() + curve.dim(0));
}

}  // namespace

int GaborOrder(RepresentationKind kind) {
  switch (kind) {
    case RepresentationKind::kGaborSpectrogram2:
      return 2;
    case RepresentationKind::kGaborSpectrogram4:
      return 4;
    default:
      // Order 0 covers kGaborSpectrogram0 and every kind that is not a Gabor spectrogram.
      return 0;
  }
}

bool IsGaborSpectrogram(RepresentationKind kind) {
  return kind == RepresentationKind::kGaborSpectrogram0 ||
         kind == RepresentationKind::kGaborSpectrogram2 ||
         kind == RepresentationKind::kGaborSpectrogram4;
}

const std::vector<RepresentationInfo>& Representations() {
  // Built once, on the first call, as a function-local static; each kind has exactly one entry.
  static const std::vector<RepresentationInfo> kAll = {
      {RepresentationKind::kSpectrogram, "spectrogram", "spectrogram", "spectrogram"},
      {RepresentationKind::kReassigned, "reassigned", "reassigned", "reassigned spectrogram"},
      {RepresentationKind::kInstantFrequency, "ifreq", "instantaneous_frequency",
       "instantaneous frequency over the spectrogram"},
      {RepresentationKind::kWignerVille, "wigner-ville", "wigner_ville",
       "Wigner-Ville distribution"},
      {RepresentationKind::kChoiWilliams, "choi-williams", "choi_williams",
       "Choi-Williams distribution"},
      {RepresentationKind::kCone, "cone", "cone", "cone-shaped distribution"},
      {RepresentationKind::kGabor, "gabor", "gabor", "Gabor transform"},
      {RepresentationKind::kAdaptive, "adaptive", "adaptive_spectrogram",
       "adaptive spectrogram (20 chirplets)"},
      {RepresentationKind::kGaborSpectrogram0, "gabor-sp0", "gabor_spectrogram_0",
       "Gabor spectrogram, order 0"},
      {RepresentationKind::kGaborSpectrogram2, "gabor-sp2", "gabor_spectrogram_2",
       "Gabor spectrogram, order 2"},
      {RepresentationKind::kGaborSpectrogram4, "gabor-sp4", "gabor_spectrogram_4",
       "Gabor spectrogram, order 4"},
  };
  return kAll;
}

// Returns the name of the first entry point this kind needs that is absent, checked in call order,
// or nullptr when every one is present.
const char* MissingEntryPoint(const ChirpaEntryPoints& api, RepresentationKind kind) {
  switch (kind) {
    case RepresentationKind::kSpectrogram:
    case RepresentationKind::kReassigned:
      return api.reSTFTSp != nullptr ? nullptr : "ZelReSTFTSpH";
    case RepresentationKind::kInstantFrequency:
      // The instantaneous frequency needs the spectrogram first, because its curve is read from
      // the spectrogram's object.
      if (api.reSTFTSp == nullptr) return "ZelReSTFTSpH";
      return api.instantFreq != nullptr ? nullptr : "ZelInstantFreqH";
    case RepresentationKind::kWignerVille:
      return api.reWVD != nullptr ? nullptr : "ZelReWVDH";
    case RepresentationKind::kChoiWilliams:
    case RepresentationKind::kCone:
      return api.reConeAndCWD != nullptr ? nullptr : "ZelReConeAndCWDH";
    case RepresentationKind::kGabor:
      if (api.fastDual == nullptr) return "ZelFastDualH";
      if (api.reDGT == nullptr) return "ZelReDGTH";
      return api.reDGE != nullptr ? nullptr : "ZelReDGEH";
    case RepresentationKind::kAdaptive:
      if (api.reAdaptTrans == nullptr) return "ZelReAdaptTransH";
      if (api.adaptSpEx == nullptr) return "ZelAdaptSpExH";
      return api.setData != nullptr ? nullptr : "ZelSetDataH";
    case RepresentationKind::kGaborSpectrogram0:
    case RepresentationKind::kGaborSpectrogram2:
    case RepresentationKind::kGaborSpectrogram4:
      if (api.fastDual == nullptr) return "ZelFastDualH";
      if (api.reDGT == nullptr) return "ZelReDGTH";
      if (api.gaborSp == nullptr) return "ZelGaborSpH";
      return api.mifOfGaborSp != nullptr ? nullptr : "ZelMIFOfGaborSpH";
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

double RowTimeOffset(RepresentationKind kind, const DemoOptions& options) {
  switch (kind) {
    case RepresentationKind::kSpectrogram:
    case RepresentationKind::kReassigned:
    case RepresentationKind::kInstantFrequency:
      // Moves a row's time from the window's start to its centre: a 256-sample window gives 127.5
      // samples.
      return (options.windowLength - 1) / 2.0;
    default:
      return 0.0;
  }
}

bool UsesDecibels(RepresentationKind kind, const DemoOptions& options) {
  // An explicit --scale choice wins. Otherwise decibels are used for the spectrogram family and
  // the Gabor transform.
  if (options.scale != ValueScale::kAuto) return options.scale == ValueScale::kDecibels;
  return kind == RepresentationKind::kSpectrogram || kind == RepresentationKind::kReassigned ||
         kind == RepresentationKind::kInstantFrequency || kind == RepresentationKind::kGabor;
}

ClipFractions ClipFor(RepresentationKind kind, const DemoOptions& options) {
  const bool spectrogram =
      kind == RepresentationKind::kSpectrogram || kind == RepresentationKind::kReassigned ||
      kind == RepresentationKind::kInstantFrequency || kind == RepresentationKind::kGabor;
  // The other kinds clip kAutoClip at each end by default, and each side can be overridden on its
  // own.
  const double automatic = spectrogram ? 0.0 : kAutoClip;
  return {options.clipLow.value_or(automatic), options.clipHigh.value_or(automatic)};
}

std::string ComputeRepresentation(const ChirpaEntryPoints& api, RepresentationKind kind,
                                  uintptr_t ref, HostArrayHandle signal,
                                  const DemoOptions& options) {
  const uint8_t analytic = options.analytic ? 1 : 0;
  switch (kind) {
    case RepresentationKind::kSpectrogram:
    case RepresentationKind::kInstantFrequency:
      // The instantaneous frequency computes a plain spectrogram here. Its curve is read later
      // from this object when it is rendered.
      ComputeSpectrogram(api, ref, signal, options, false);
      return {};
    case RepresentationKind::kReassigned:
      ComputeSpectrogram(api, ref, signal, options, true);
      return {};
    case RepresentationKind::kWignerVille:
      CheckCode(api.reWVD(ref, signal, options.bins, options.timeStep, &analytic), "ZelReWVDH");
      return {};
    case RepresentationKind::kChoiWilliams:
    case RepresentationKind::kCone: {
      const uint8_t cone = kind == RepresentationKind::kCone ? 1 : 0;
      CheckCode(api.reConeAndCWD(ref, signal, options.alpha, options.bins, options.timeStep,
                                 &analytic, &cone),
                "ZelReConeAndCWDH");
      return {};
    }
    case RepresentationKind::kGabor:
      // Only the Gabor transform and the adaptive spectrogram return a note; every other kind
      // returns an empty string.
      return ComputeGabor(api, ref, signal, options);
    case RepresentationKind::kAdaptive:
      return ComputeAdaptive(api, ref, signal, options);
    case RepresentationKind::kGaborSpectrogram0:
    case RepresentationKind::kGaborSpectrogram2:
    case RepresentationKind::kGaborSpectrogram4:
      ComputeGaborSpectrogram(api, ref, signal, options, GaborOrder(kind));
      return {};
  }
  return {};
}

}  // namespace demo
