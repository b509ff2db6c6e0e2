// The demo host: does what the host application does with libchirpa. It uses libqrt as its
// memory manager, loads the library, makes an analysis object per representation, calls the
// entry point, reads the result back through ZelGetGraphH and draws it into a PNG picture, and
// disposes the object. See --help.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "tools/demo_host/analysis_window.h"
#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/demo_error.h"
#include "tools/demo_host/options.h"
#include "tools/demo_host/output_files.h"
#include "tools/demo_host/progress.h"
#include "tools/demo_host/render_output.h"
#include "tools/demo_host/representations.h"
#include "tools/demo_host/run_estimate.h"
#include "tools/demo_host/signal_input.h"

namespace demo {
namespace {

void CheckRepresentationNames(const DemoOptions& options) {
  for (const std::string& name : options.only) {
    bool known = false;
    std::string names;
    for (const RepresentationInfo& info : Representations()) {
      known = known || name == info.name;
      names += std::string(names.empty() ? "" : ", ") + info.name;
    }
    if (!known) {
      throw DemoError("--only: unknown representation '" + name + "' (" + names + ")", kExitUsage);
    }
  }
}

// Every representation makes about len/H rows of N/2 columns; refuse sizes that would exhaust
// memory before the library tries.
void CheckMatrixSize(const DemoOptions& options, size_t length) {
  const double cells =
      (static_cast<double>(length) / options.timeStep + 1.0) * std::max(options.bins / 2, 1);
  if (cells > kMaxMatrixCells) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "a time step of %d and %d bins would make matrices of %.0f million cells "
                  "(at most %.0f million): use a larger --step or fewer --bins",
                  options.timeStep, options.bins, cells / 1e6, kMaxMatrixCells / 1e6);
    throw DemoError(text, kExitUsage);
  }
}

bool AnySpectrogramWanted(const DemoOptions& options) {
  return Wanted(options, "spectrogram") || Wanted(options, "reassigned") ||
         Wanted(options, "ifreq");
}

// The settings that depend on the signal, checked before any work, with exit status 2.
void CheckSettingsAgainst(DemoOptions& options, const Signal& signal) {
  CheckMatrixSize(options, signal.samples.size());
  if (AnySpectrogramWanted(options) &&
      static_cast<size_t>(options.windowLength) > signal.samples.size()) {
    throw DemoError("--window-length " + std::to_string(options.windowLength) +
                        " is longer than the signal analysed (" +
                        std::to_string(signal.samples.size()) + " samples)",
                    kExitUsage);
  }
  const double top = (options.bins / 2 - 0.5) * signal.sampleRate / options.bins;
  char text[200];
  if (options.fmin && *options.fmin >= top) {
    std::snprintf(text, sizeof(text),
                  "--fmin %g Hz is not below the highest frequency shown, %g Hz (half the "
                  "sample rate less half a bin)",
                  *options.fmin, top);
    throw DemoError(text, kExitUsage);
  }
  if (options.fmax && *options.fmax > top) {
    std::snprintf(text, sizeof(text),
                  "--fmax %g Hz is above the highest frequency shown; %g Hz "
                  "is used",
                  *options.fmax, top);
    Warn(text);
  }
  if (options.dbfs && options.scale != ValueScale::kLinear && !AnySpectrogramWanted(options)) {
    Warn("--dbfs applies to the spectrograms only; the other pictures are drawn below their peak");
  }
}

// The memory that the matrices alone take on a long signal, said before the work starts: the
// library's matrix of doubles, the copy read back and the grey levels (and the values drawn, for
// the matrix files), on top of the library's working memory.
void NoteLargeMatrices(const DemoOptions& options, size_t length) {
  constexpr double kNoteAbove = 256.0 * 1024 * 1024;
  const double cells = (static_cast<double>(length) / options.timeStep + 1.0) * (options.bins / 2);
  const double perCell = 8.0 + 8.0 + 1.0 + (options.matrix != MatrixFormat::kNone ? 8.0 : 0.0);
  if (cells * perCell < kNoteAbove) return;
  std::printf(
      "note:    matrices of up to %.0f million cells, %.1f GB while each is drawn (and the "
      "library's working memory)\n",
      cells / 1e6, cells * perCell / 1e9);
}

// Before a long run (or with --estimate): the computing time of each representation, from timed
// runs on the signal's first samples. Empty when no estimate is made.
std::vector<double> EstimateRun(const ChirpaEntryPoints& api, const Signal& signal,
                                const DemoOptions& options) {
  if (!options.estimate && !DeservesEstimate(options, signal.samples.size())) return {};
  std::vector<double> seconds = EstimateSeconds(api, signal.samples, options);
  double total = 0;
  std::string parts;
  for (size_t i = 0; i < seconds.size(); ++i) {
    if (seconds[i] <= 0) continue;
    total += seconds[i];
    parts += (parts.empty() ? "" : ", ") + std::string(Representations()[i].name) + " " +
             Duration(seconds[i]);
  }
  std::printf("estimate: about %s of computing (%s), timed on the first %zu samples\n",
              Duration(total).c_str(), parts.c_str(), ProbeLength(options, signal.samples.size()));
  return seconds;
}

// Percentages for the long ones on a terminal; for every estimated one when asked (--progress).
double ProgressEstimate(const std::vector<double>& estimates, size_t index, bool terminal) {
  constexpr double kLongOnTerminal = 2.0;
  if (index >= estimates.size()) return 0.0;
  return terminal && estimates[index] < kLongOnTerminal ? 0.0 : estimates[index];
}

int Run(DemoOptions& options) {
  CheckRepresentationNames(options);
  for (const std::string& warning : options.warnings) Warn(warning);
  Signal signal =
      options.signalPath.empty()
          ? MakeBuiltinSignal(options.builtin, options.sampleRate, options.builtinSeconds)
          : ReadSignalFile(options);
  KeepTimeRange(options, &signal);
  CheckSettingsAgainst(options, signal);
  const std::string libraryPath =
      options.libraryPath.empty() ? DefaultLibraryPath() : options.libraryPath;
  const ChirpaLibrary library(libraryPath);
  PrepareOutputFolder(options.outputDir);
  RemovePendingFilesOnSignals();

  std::printf("library: %s\n", library.path().c_str());
  std::printf("signal:  %s: %zu samples at %g Hz (%.3f s", signal.description.c_str(),
              signal.samples.size(), signal.sampleRate,
              static_cast<double>(signal.samples.size()) / signal.sampleRate);
  if (signal.startSample > 0) {
    std::printf(" from %.3f s", static_cast<double>(signal.startSample) / signal.sampleRate);
  }
  std::printf(")\n");

  SignalContext context;
  context.sampleRate = signal.sampleRate;
  context.startSample = static_cast<double>(signal.startSample);
  char rate[64];
  std::snprintf(rate, sizeof(rate), ", %g Hz", signal.sampleRate);
  context.subtitle = (signal.name.empty() ? signal.description : signal.name) + rate +
                     (signal.channels.empty() ? "" : ", " + signal.channels);

  const HostArray samples(10, {static_cast<int32_t>(signal.samples.size())});
  std::copy(signal.samples.begin(), signal.samples.end(), samples.elements<double>());

  NoteLargeMatrices(options, signal.samples.size());
  const std::vector<double> estimates = EstimateRun(library.api(), signal, options);
  // On a terminal each representation says when it starts, and how far it is when it is long;
  // the line it ends with replaces that.
  const bool terminal = isatty(fileno(stdout)) != 0;
  const ProgressStyle style = terminal           ? ProgressStyle::kTerminal
                              : options.progress ? ProgressStyle::kLines
                                                 : ProgressStyle::kNone;
  int failures = 0, made = 0, empty = 0;
  for (size_t index = 0; index < Representations().size(); ++index) {
    const RepresentationInfo& info = Representations()[index];
    if (!Wanted(options, info.name)) continue;
    if (const char* missing = MissingEntryPoint(library.api(), info.kind)) {
      std::printf("%-14s skipped: the loaded library does not export %s\n", info.name, missing);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    try {
      const AnalysisObject object(library.api());
      std::string note;
      RunWithProgress(info.name, ProgressEstimate(estimates, index, terminal), style, [&] {
        note = ComputeRepresentation(library.api(), info.kind, object.ref(), samples.handle(),
                                     options);
      });
      if (!note.empty()) std::printf("%s\n", note.c_str());
      const double computeSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::vector<std::string> files =
          WriteRepresentation(library.api(), object.ref(), info, context, options);
      if (files.empty()) {
        std::printf(
            "%-14s empty: these settings give no rows or no columns (a time step longer "
            "than the signal?); nothing written\n",
            info.name);
        ++empty;
        continue;
      }
      const double totalSeconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::string list;
      for (const std::string& file : files) list += " " + file;
      std::printf("%-14s %7.3f s (computed in %.3f s) ->%s\n", info.name, totalSeconds,
                  computeSeconds, list.c_str());
      ++made;
    } catch (const DemoError& error) {
      std::fflush(stdout);
      std::fprintf(stderr, "demo_host: %s: %s\n", info.name, error.what());
      ++failures;
    }
    std::fflush(stdout);
  }
  if (failures > 0) {
    std::fprintf(stderr, "demo_host: %d representation(s) failed\n", failures);
    return kExitFailure;
  }
  if (made > 0) {
    std::printf("pictures are in %s/\n", options.outputDir.c_str());
  } else if (empty > 0) {
    std::printf("no pictures were made: every representation asked for came out empty\n");
  } else {
    std::printf("no pictures were made: the library exports none of the entry points asked for\n");
  }
  return 0;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  try {
    demo::DemoOptions options = demo::ParseOptions(argc, argv);
    if (options.help) {
      std::fputs(demo::HelpText().c_str(), stdout);
      return 0;
    }
    if (options.version) {
      std::printf("demo_host %s\n", ZEL_VERSION);
      return 0;
    }
    return demo::Run(options);
  } catch (const demo::DemoError& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "demo_host: %s\n", error.what());
    return error.exitStatus();
  } catch (const std::exception& error) {
    // Out of memory while reading a huge file, and the like.
    std::fflush(stdout);
    std::fprintf(stderr, "demo_host: %s\n", error.what());
    return demo::kExitFailure;
  }
}
