// Command-line parsing of the demo host: "--name value" or "--name=value", flags without a
// value, and at most one positional argument (the signal file).
#include "tools/demo_host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

[[noreturn]] void Refuse(const std::string& message) {
  throw DemoError(message + " (see --help)", kExitUsage);
}

int ParseInt(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || value < -2147483647L ||
      value > 2147483647L) {
    Refuse(option + " wants a whole number, not '" + text + "'");
  }
  return static_cast<int>(value);
}

// Sizes the host itself would have to allocate are capped; values below 1 still reach the
// library, which says what it refuses.
int ParseAtMost(const std::string& option, const std::string& text, int most) {
  const int value = ParseInt(option, text);
  if (value > most) Refuse(option + " can be at most " + std::to_string(most) + ", not " + text);
  return value;
}

double ParseDouble(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    Refuse(option + " wants a number, not '" + text + "'");
  }
  return value;
}

double ParseFraction(const std::string& option, const std::string& text) {
  const double value = ParseDouble(option, text);
  if (value < 0.0 || value >= 1.0) {
    Refuse(option + " wants a fraction from 0 up to (not including) 1, not " + text);
  }
  return value;
}

WindowType ParseWindow(const std::string& text) {
  if (text == "hann") return WindowType::kHann;
  if (text == "hamming") return WindowType::kHamming;
  if (text == "blackman") return WindowType::kBlackman;
  if (text == "rectangular") return WindowType::kRectangular;
  if (text == "gaussian") return WindowType::kGaussian;
  Refuse("--window: unknown window '" + text +
         "' (hann, hamming, blackman, rectangular or gaussian)");
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

DemoOptions ParseOptions(int argc, char** argv) {
  DemoOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.size() < 2 || arg[0] != '-') {
      if (!options.signalPath.empty()) {
        Refuse("only one signal file can be given, got '" + options.signalPath + "' and '" + arg +
               "'");
      }
      options.signalPath = arg;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (const size_t eq = arg.find('='); eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    // Flags take no value; every other option takes the next argument when not given with '='.
    auto flag = [&](bool& target) {
      if (hasValue) Refuse(arg + " takes no value");
      target = true;
    };
    auto next = [&]() -> const std::string& {
      if (!hasValue) {
        if (i + 1 >= argc) Refuse(arg + " needs a value");
        value = argv[++i];
      }
      return value;
    };
    if (arg == "-h" || arg == "--help") {
      flag(options.help);
    } else if (arg == "--analytic") {
      flag(options.analytic);
    } else if (arg == "--linear" || arg == "--db") {
      bool set = false;
      flag(set);
      options.scale = arg == "--db" ? ValueScale::kDecibels : ValueScale::kLinear;
    } else if (arg == "--channel") {
      options.channel = ParseInt(arg, next());
      if (options.channel < 1) Refuse("--channel counts from 1, not " + value);
    } else if (arg == "--rate") {
      options.sampleRate = ParseDouble(arg, next());
      if (options.sampleRate <= 0.0) Refuse("--rate wants a positive sample rate, not " + value);
    } else if (arg == "--builtin") {
      const std::string& name = next();
      if (name == "mix") {
        options.builtin = BuiltinSignal::kMix;
      } else if (name == "chirp") {
        options.builtin = BuiltinSignal::kChirp;
      } else {
        Refuse("--builtin: unknown signal '" + name + "' (mix or chirp)");
      }
    } else if (arg == "--seconds") {
      options.builtinSeconds = ParseDouble(arg, next());
      if (options.builtinSeconds <= 0.0 || options.builtinSeconds > 600.0) {
        Refuse("--seconds wants a duration above 0 and at most 600, not " + value);
      }
    } else if (arg == "--window") {
      options.window = ParseWindow(next());
    } else if (arg == "--window-length") {
      options.windowLength = ParseAtMost(arg, next(), kMaxWindowLength);
    } else if (arg == "--step") {
      options.timeStep = ParseInt(arg, next());
    } else if (arg == "--bins") {
      options.bins = ParseAtMost(arg, next(), kMaxBins);
    } else if (arg == "--alpha") {
      options.alpha = ParseDouble(arg, next());
    } else if (arg == "--only") {
      options.only = SplitList(next());
      if (options.only.empty()) Refuse("--only needs at least one representation");
    } else if (arg == "--clip-low") {
      options.clipLow = ParseFraction(arg, next());
    } else if (arg == "--clip-high") {
      options.clipHigh = ParseFraction(arg, next());
    } else if (arg == "--colours" || arg == "--colors") {
      const std::string& name = next();
      if (name == "grey" || name == "gray") {
        options.colours = ColourMap::kGrey;
      } else if (name == "viridis") {
        options.colours = ColourMap::kViridis;
      } else {
        Refuse(arg + ": unknown colour map '" + name + "' (grey or viridis)");
      }
    } else if (arg == "--matrix") {
      const std::string& name = next();
      if (name == "npy") {
        options.matrix = MatrixFormat::kNpy;
      } else if (name == "csv") {
        options.matrix = MatrixFormat::kCsv;
      } else {
        Refuse("--matrix: unknown format '" + name + "' (npy or csv)");
      }
    } else if (arg == "--out") {
      options.outputDir = next();
      if (options.outputDir.empty()) Refuse("--out needs a folder name");
    } else if (arg == "--library") {
      options.libraryPath = next();
    } else if (arg == "--mask") {
      const std::vector<std::string> at = SplitList(next());
      if (at.size() != 2) Refuse("--mask wants ROW,COL, not '" + value + "'");
      options.maskClick = std::make_pair(ParseInt(arg, at[0]), ParseInt(arg, at[1]));
    } else {
      Refuse("unknown option '" + arg + "'");
    }
  }
  if (options.clipLow.value_or(0.0) + options.clipHigh.value_or(0.0) >= 1.0) {
    Refuse("--clip-low and --clip-high together must clip less than everything");
  }
  return options;
}

}  // namespace demo
