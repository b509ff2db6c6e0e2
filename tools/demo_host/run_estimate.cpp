/*
 * Gives the user a time estimate before a long run. It times each wanted representation on the
 * signal's first samples and scales that time up to the full length. ProbeLength picks how many
 * samples are timed, and EstimateSeconds runs every representation on that prefix and scales each
 * measured time. Duration turns the resulting seconds into the text shown to the user.
 */
#include "tools/demo_host/run_estimate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

// The probe is at least 2^15 = 32768 samples, unless the signal itself is shorter.
constexpr size_t kProbeSamples = size_t{1} << 15;

size_t RoundUpToPowerOfTwo(size_t n) {
  size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

double NLogN(double n) {
  return n * std::log2(std::max(n, 2.0));
}

}  // namespace

size_t ProbeLength(const DemoOptions& options, size_t length) {
  // Long enough for a few frames of the longest window or transform.
  const size_t frames = 4 * static_cast<size_t>(std::max(options.windowLength, options.bins));
  // For example, windowLength 1024 and bins 512 give 4096, which is already a power of two; the
  // 32768 floor then wins, and the result is capped at the signal length.
  return std::min(length, std::max(kProbeSamples, RoundUpToPowerOfTwo(frames)));
}

bool DeservesEstimate(const DemoOptions& options, size_t length) {
  // With a 32768-sample probe, a signal needs at least 262144 samples for an estimate.
  return length >= 8 * ProbeLength(options, length);
}

double ScaleProbeSeconds(RepresentationKind kind, double probeSeconds, size_t probeLength,
                         size_t length) {
  // When the probe is the whole signal, the measured time is the answer, and a zero-length probe
  // would divide by zero.
  if (probeLength == 0 || length <= probeLength) return probeSeconds;
  const double p = static_cast<double>(probeLength), n = static_cast<double>(length);
  switch (kind) {
    case RepresentationKind::kChoiWilliams:
    case RepresentationKind::kCone:
      // For example, 100000 samples round up to 131072 against a 32768 probe, so the time is
      // scaled by 131072·17 / (32768·15) ≈ 4.53.
      return probeSeconds * NLogN(static_cast<double>(RoundUpToPowerOfTwo(length))) /
             NLogN(static_cast<double>(RoundUpToPowerOfTwo(probeLength)));
    case RepresentationKind::kAdaptive:
    case RepresentationKind::kGaborSpectrogram0:
    case RepresentationKind::kGaborSpectrogram2:
    case RepresentationKind::kGaborSpectrogram4:
      return probeSeconds * NLogN(n) / NLogN(p);
    default:
      return probeSeconds * n / p;
  }
}

std::vector<double> EstimateSeconds(const ChirpaEntryPoints& api,
                                    const std::vector<double>& samples,
                                    const DemoOptions& options) {
  const size_t probeLength = ProbeLength(options, samples.size());
  const HostArray probe(10, {static_cast<int32_t>(probeLength)});
  // ProbeLength never exceeds samples.size(), so this copy stays in range.
  std::copy_n(samples.begin(), probeLength, probe.elements<double>());
  std::vector<double> seconds;
  for (const RepresentationInfo& info : Representations()) {
    double estimate = 0.0;
    if (Wanted(options, info.name) && MissingEntryPoint(api, info.kind) == nullptr) {
      const auto start = std::chrono::steady_clock::now();
      try {
        // Each representation is computed into its own analysis object, which is destroyed before
        // the clock is read again.
        const AnalysisObject object(api);
        (void)ComputeRepresentation(api, info.kind, object.ref(), probe.handle(), options);
      } catch (const DemoError&) {
        // The real run reports the failure; the probe only times what works.
      }
      const double probeSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // A failed computation is still timed and scaled.
      estimate = ScaleProbeSeconds(info.kind, probeSeconds, probeLength, samples.size());
    }
    // Representations that are unwanted or lack an entry point get 0, which keeps the indices
    // aligned with Representations().
    seconds.push_back(estimate);
  }
  return seconds;
}

std::string Duration(double seconds) {
  char text[48];
  if (seconds < 10) {
    std::snprintf(text, sizeof(text), "%.1f s", seconds);
  } else if (seconds < 60) {
    std::snprintf(text, sizeof(text), "%.0f s", seconds);
  } else if (seconds < 3600) {
    // The time is rounded to whole seconds first, so 199.6 gives 200, shown as "3 min 20 s".
    const long whole = std::lround(seconds);
    std::snprintf(text, sizeof(text), "%ld min %02ld s", whole / 60, whole % 60);
  } else {
    // For example, 3900 s is 65 minutes, shown as "1 h 05 min".
    const long minutes = std::lround(seconds / 60);
    std::snprintf(text, sizeof(text), "%ld h %02ld min", minutes / 60, minutes % 60);
  }
  return text;
}

}  // namespace demo
