// The wavelet demo host: the demo host's built-in signal through libwavrahost, as the host
// calls it. It writes two pictures: scalogram.png, the magnitude of the continuous transform
// (Morlet) at scales 1 … S, and dwt_levels.png, the signal with the details and the last
// approximation of a multi-level DWT (8-tap Daubechies pair, symmetric extension).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hostarrays/host_array.h"
#include "tools/demo_host/chirpa_library.h"
#include "tools/demo_host/demo_error.h"
#include "tools/demo_host/output_files.h"
#include "tools/demo_host/png_writer.h"
#include "tools/demo_host/signal_input.h"
#include "tools/wavelet_demo/wavelet_figures.h"
#include "tools/wavelet_demo/wavelet_libraries.h"

namespace demo {
namespace {

constexpr const char* kHelp =
    "usage: wavelet_demo [options]\n"
    "Analyses the built-in test signal (2 s at 8 kHz: a chirp, two tones, a burst) through\n"
    "libwavrahost and writes two pictures into the output folder:\n"
    "  scalogram.png   |CWT coefficients| (Morlet wavelet) at scales 1, 2, ..., S over time\n"
    "  dwt_levels.png  the signal, the details of each DWT level and the last approximation\n"
    "options:\n"
    "  --out DIR        output folder (default out)\n"
    "  --signal KIND    mix (the chirp, tones and burst) or chirp (the chirp alone); default mix\n"
    "  --scales S       number of scales, 1..1024 (default 64)\n"
    "  --step H         keep every H-th time position of the CWT, 1..256 (default 16)\n"
    "  --levels J       DWT levels, 1..10 (default 5)\n"
    "  --colours MAP    grey or viridis (default grey)\n"
    "  --lib DIR        folder holding libwavra.so and libwavrahost.so (default ../lib beside\n"
    "                   the program)\n"
    "  --help           this text\n";

// An empty libraryDir means the library folder is found beside the program.
struct WaveletDemoOptions {
  std::string outputDir = "out";
  BuiltinSignal signal = BuiltinSignal::kMix;
  int scales = 64;
  int step = 16;
  int levels = 5;
  ColourMap colours = ColourMap::kGrey;
  std::string libraryDir;
  bool help = false;
};

// strtol in base 10 plus the end check rejects empty text and trailing characters such as "12x",
// errno catches values beyond long, and the range check does the rest: "--scales 0" fails with
// "takes a whole number from 1 to 1024, not '0'".
int ParseInt(const std::string& option, const char* text, int lowest, int highest) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < lowest || value > highest) {
    throw DemoError(option + " takes a whole number from " + std::to_string(lowest) + " to " +
                        std::to_string(highest) + ", not '" + text + "'",
                    kExitUsage);
  }
  return static_cast<int>(value);
}

// Every option except --help takes the next argument, and that check comes before the name is
// recognised, so a lone unknown option at the end is reported as "unknown option or missing
// value". --help does not stop parsing, so a later bad option still throws. A repeated option
// keeps its last value.
WaveletDemoOptions ParseOptions(int argc, char** argv) {
  WaveletDemoOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      options.help = true;
      continue;
    }
    if (i + 1 >= argc) throw DemoError("unknown option or missing value: " + option, kExitUsage);
    const char* value = argv[++i];
    if (option == "--out") {
      options.outputDir = value;
    } else if (option == "--signal") {
      const std::string kind = value;
      if (kind != "mix" && kind != "chirp") {
        throw DemoError("--signal takes mix or chirp, not '" + kind + "'", kExitUsage);
      }
      options.signal = kind == "mix" ? BuiltinSignal::kMix : BuiltinSignal::kChirp;
    } else if (option == "--scales") {
      options.scales = ParseInt(option, value, 1, 1024);
    } else if (option == "--step") {
      options.step = ParseInt(option, value, 1, 256);
    } else if (option == "--levels") {
      options.levels = ParseInt(option, value, 1, 10);
    } else if (option == "--colours") {
      const std::string map = value;
      if (map != "grey" && map != "viridis") {
        throw DemoError("--colours takes grey or viridis, not '" + map + "'", kExitUsage);
      }
      options.colours = map == "grey" ? ColourMap::kGrey : ColourMap::kViridis;
    } else if (option == "--lib") {
      options.libraryDir = value;
    } else {
      throw DemoError("unknown option: " + option, kExitUsage);
    }
  }
  return options;
}

constexpr int32_t kDouble = zel::host::kTypeDouble;

// Writes the picture under a temporary name and renames it when whole.
void Publish(const Canvas& canvas, const std::string& path) {
  // If WritePng throws, Publish is not reached and the picture is never renamed into place.
  PendingFiles files;
  WritePng(canvas, files.Open(path), path);
  files.Publish();
}

// A one-dimensional host array of doubles holding the values.
struct DoublesArray : HostArray {
  // Sizes the host array to the vector's length before copying the values into its elements.
  explicit DoublesArray(const std::vector<double>& values)
      : HostArray(kDouble, {static_cast<int32_t>(values.size())}) {
    std::copy(values.begin(), values.end(), elements<double>());
  }
};

// Computes the Morlet CWT at scales 1, 2, …, S through the library and draws the magnitudes. The
// output and the two wavelet arrays start with zero size and are passed as handles for the library
// to fill.
void Scalogram(const WaveletEntryPoints& api, const Signal& signal,
               const WaveletDemoOptions& options, const std::string& path) {
  std::vector<double> scaleValues(options.scales);
  for (int j = 0; j < options.scales; ++j) scaleValues[j] = j + 1.0;
  const DoublesArray x(signal.samples), scales(scaleValues);
  const HostArray out(kDouble, {0, 0}), grid(kDouble, {0}), table(kDouble, {0});
  HostArrayPair wavelet{grid.handle(), table.handle()};
  constexpr int32_t kMorlet = 2;
  CheckWaveletCode(api.conWaveletTransform(x.handle(), kMorlet, nullptr, scales.handle(),
                                           options.step, out.handle(), &wavelet),
                   "ZelConWaveletTransformH");
  // The output is then read as rows of time positions by columns of scales, the layout the figure
  // and the printed line both use.
  const int rows = out.dim(0), cols = out.dim(1);
  std::vector<double> magnitude(static_cast<size_t>(rows) * cols);
  for (size_t i = 0; i < magnitude.size(); ++i) magnitude[i] = std::fabs(out.elements<double>()[i]);
  // secondsPerRow is the time between kept positions: step 16 at 8000 Hz gives 2 ms per row.
  const ScalogramInput figure{magnitude,
                              rows,
                              scaleValues,
                              options.step / signal.sampleRate,
                              options.colours,
                              "scalogram: magnitude of the wavelet coefficients (morlet), " +
                                  std::to_string(cols) + " scales, step " +
                                  std::to_string(options.step) + ", " + signal.description};
  Publish(DrawScalogram(figure), path);
  std::printf("scalogram: %d times x %d scales -> %s\n", rows, cols, path.c_str());
}

// Daubechies lowpass with four vanishing moments (published values); the highpass is its
// alternating-sign mirror.
constexpr double kDaubechies4[] = {0.2303778133088964,  0.7148465705529154,  0.6308807679298587,
                                   -0.0279837694168599, -0.1870348117190931, 0.0308413818355607,
                                   0.0328830116668852,  -0.0105974017850690};

// Runs a multi-level DWT with an 8-tap Daubechies pair. The highpass is the lowpass reversed with
// alternating signs, hi[k] = (−1)^k·lo[7 − k], so hi[0] = lo[7] and hi[1] = −lo[6]. The
// coefficient buffer is sized ahead of the call from the span the library reports for the pair.
void DwtLevels(const WaveletEntryPoints& api, const Signal& signal,
               const WaveletDemoOptions& options, const std::string& path) {
  constexpr int32_t kTaps = 8, kSymmetric = 1;
  double lo[kTaps], hi[kTaps];
  for (int k = 0; k < kTaps; ++k) {
    lo[k] = kDaubechies4[k];
    hi[k] = (k % 2 ? -1.0 : 1.0) * kDaubechies4[kTaps - 1 - k];
  }
  int32_t span = 0;
  CheckWaveletCode(api.outFilterLen(kTaps, kTaps, &span), "OutFilterLen");
  // Each level keeps ceil((m + L) / 2) coefficients of its m inputs.
  const int levels = options.levels;
  int64_t total = 0, m = static_cast<int64_t>(signal.samples.size());
  for (int j = 0; j < levels; ++j) {
    // (m + L + 1)/2 in integer division is ceil((m + L)/2); for m = 16000 and a span of 7 the
    // level keeps 8004.
    m = (m + span + 1) / 2;
    total += m;
  }
  // The final approximation is as long as the last level's detail, so its length is added once
  // more.
  total += m;
  std::vector<double> coefficients(total);
  // levels + 2 entries: K_J twice (approximation and detail J), then K_{J−1} down to K_1, then n.
  std::vector<int32_t> lengths(levels + 2);
  CheckWaveletCode(
      api.dwt(signal.samples.data(), static_cast<int32_t>(signal.samples.size()), lo, kTaps, hi,
              kTaps, nullptr, nullptr, levels, kSymmetric, 0, coefficients.data(),
              static_cast<int32_t>(total), lengths.data(), levels + 2),
      "DWT");
  // [approximation J | detail J | ... | detail 1], lengths K_J, K_J, ..., K_1, n.
  DwtLevelsInput figure;
  figure.signal = signal.samples;
  figure.filterSpan = span;
  figure.sampleRate = signal.sampleRate;
  // The spans borrow coefficients and signal.samples, so the figure has to be drawn before this
  // function returns, as it is below.
  figure.approximation = std::span<const double>(coefficients.data(), lengths[0]);
  figure.details.resize(levels);
  size_t offset = lengths[0];
  // details[j − 1] holds level j, finest first; with 5 levels, j = 5 reads lengths[1] and j = 1
  // reads lengths[5], while lengths[6] (n) is never read.
  for (int j = levels; j >= 1; --j) {
    const size_t count = lengths[levels + 1 - j];
    figure.details[j - 1] = std::span<const double>(coefficients.data() + offset, count);
    offset += count;
  }
  figure.title = "discrete wavelet transform in " + std::to_string(levels) +
                 " levels (8-tap daubechies pair, symmetric extension), " + signal.description;
  Publish(DrawDwtLevels(figure), path);
  std::printf("DWT: %d levels, %lld coefficients -> %s\n", levels, static_cast<long long>(total),
              path.c_str());
}

// --help returns before any library is loaded. The signal is always 2 s at 8 kHz. Output folder
// and signal cleanup are set up before either picture; if the scalogram throws, the DWT picture is
// not made.
int Run(int argc, char** argv) {
  const WaveletDemoOptions options = ParseOptions(argc, argv);
  if (options.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  // LibraryBesideProgram gives a path to libwavra.so; parent_path keeps only its folder.
  const std::string libraryDir =
      options.libraryDir.empty()
          ? std::filesystem::path(LibraryBesideProgram("libwavra.so")).parent_path().string()
          : options.libraryDir;
  const WaveletLibraries libraries(libraryDir);
  const Signal signal = MakeBuiltinSignal(options.signal, 8000.0, 2.0);
  PrepareOutputFolder(options.outputDir);
  RemovePendingFilesOnSignals();
  Scalogram(libraries.api(), signal, options, options.outputDir + "/scalogram.png");
  DwtLevels(libraries.api(), signal, options, options.outputDir + "/dwt_levels.png");
  return 0;
}

}  // namespace
}  // namespace demo

// A DemoError carries its own exit status (kExitUsage for bad options); any other std::exception
// exits with kExitFailure.
int main(int argc, char** argv) {
  try {
    return demo::Run(argc, argv);
  } catch (const demo::DemoError& error) {
    std::fprintf(stderr, "wavelet_demo: %s\n", error.what());
    return error.exitStatus();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "wavelet_demo: %s\n", error.what());
    return demo::kExitFailure;
  }
}
