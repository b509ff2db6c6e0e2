// How long each representation will take on the whole signal, said before a long run: each is
// timed on the signal's first samples and scaled by how its cost grows with the length.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/options.h"
#include "tools/demo_host/representations.h"

namespace demo {

// The samples timed (at most the signal): a power of two, so that the Cohen distributions, whose
// transforms are rounded up to one, are timed at a length they really use.
size_t ProbeLength(const DemoOptions& options, size_t length);

// Whether the signal is long enough that the run deserves an estimate without --estimate.
bool DeservesEstimate(const DemoOptions& options, size_t length);

// Seconds for `kind` on `length` samples, given `probeSeconds` on `probeLength` of them: linear
// for the frame-by-frame representations, n·log n for the adaptive search and the Gabor
// spectrograms (measured: they grow a little faster than the signal), and D·log D for the
// Cohen distributions, whose Doppler transforms have D = the length rounded up to a power of
// two.
double ScaleProbeSeconds(RepresentationKind kind, double probeSeconds, size_t probeLength,
                         size_t length);

// Seconds per representation, in the order of Representations() (0 for those not made), from a
// timed run of each on the signal's first ProbeLength samples.
std::vector<double> EstimateSeconds(const ChirpaEntryPoints& api,
                                    const std::vector<double>& samples, const DemoOptions& options);

// "12 s", "3 min 20 s", "1 h 05 min".
std::string Duration(double seconds);

}  // namespace demo
