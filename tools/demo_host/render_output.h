// Turns a computed analysis object into the demo host's files: the picture rendered through
// ZelGetGraphH (with the instantaneous-frequency curve from ZelInstantFreqH drawn over it for
// that representation) and, on request, the numeric matrix.
#pragma once

#include <string>
#include <vector>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/options.h"
#include "tools/demo_host/representations.h"

namespace demo {

// What the pictures say about the signal analysed.
struct SignalContext {
  double sampleRate = 1.0;
  double startSample = 0.0;  // of the part analysed, in the whole signal
  std::string subtitle;      // e.g. "song.wav, 44100 Hz, channel 1 of 2"
};

// The frequency span drawn (Hz) for a real signal analysed with options.bins bins: --fmin and
// --fmax, else everything up to the top bin's upper edge (from bin 1 on a logarithmic axis).
struct FrequencySpan {
  double lowHz;
  double highHz;
};
FrequencySpan SpanFor(const DemoOptions& options, double sampleRate);

// Writes the files of one representation into options.outputDir and returns their paths; none
// when the representation has no cells. Every file is published only when all of them are
// complete. Throws DemoError on a refused call or a file that can't be written.
std::vector<std::string> WriteRepresentation(const ChirpaEntryPoints& api, uintptr_t ref,
                                             const RepresentationInfo& info,
                                             const SignalContext& signal,
                                             const DemoOptions& options);

// A short description of the settings for the picture's title.
std::string SettingsSummary(RepresentationKind kind, const DemoOptions& options);

}  // namespace demo
