// The representations the demo host makes, each from one entry point of libchirpa, and the
// step that computes one into an analysis object.
#pragma once

#include <string>
#include <vector>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/options.h"

namespace demo {

enum class RepresentationKind {
  kSpectrogram,
  kReassigned,
  kInstantFrequency,
  kWignerVille,
  kChoiWilliams,
  kCone,
  kGabor,
  kAdaptive,
  // the Gabor spectrograms of orders 0, 2 and 4, each with its mean instantaneous frequency
  kGaborSpectrogram0,
  kGaborSpectrogram2,
  kGaborSpectrogram4
};

// The order of a Gabor spectrogram kind (0 for every other kind), and whether a kind is one.
int GaborOrder(RepresentationKind kind);
bool IsGaborSpectrogram(RepresentationKind kind);
// The mean instantaneous frequency (radians per sample, one value per row but the last, NaN
// where the image has no energy) of the last Gabor spectrogram computed.
std::vector<double>& LastMeanFrequency();

struct RepresentationInfo {
  RepresentationKind kind;
  const char* name;      // on the command line (--only)
  const char* fileStem;  // of the output files
  const char* title;     // on the picture
};

// In the order they are made.
const std::vector<RepresentationInfo>& Representations();

// The first entry point the representation needs that the loaded library does not export, or
// null when it has them all.
const char* MissingEntryPoint(const ChirpaEntryPoints& api, RepresentationKind kind);

// Samples added to each row's time: a spectrogram row starts its frame at the time the axis
// gives, so its centre lies (L − 1)/2 samples later; the distributions are centred already.
double RowTimeOffset(RepresentationKind kind, const DemoOptions& options);

// Whether the picture shows decibels: as chosen, or for kAuto the spectrograms only.
bool UsesDecibels(RepresentationKind kind, const DemoOptions& options);

// The fractions of the lowest and highest values clipped in the picture: as chosen, else
// those of kAuto (see DemoOptions).
struct ClipFractions {
  double low;
  double high;
};
ClipFractions ClipFor(RepresentationKind kind, const DemoOptions& options);

// Fills the analysis object with the representation of the signal (a DoubleArray1D) under the
// options, and returns a line for the user about the result (the Gabor expansion's error, the
// adaptive residual) or "". Throws DemoError naming the entry point, the problem and the code on
// failure.
std::string ComputeRepresentation(const ChirpaEntryPoints& api, RepresentationKind kind,
                                  uintptr_t ref, HostArrayHandle signal,
                                  const DemoOptions& options);

}  // namespace demo
