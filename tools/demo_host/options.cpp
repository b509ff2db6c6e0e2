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

// Every refusal ends here: the message gets " (see --help)" and the DemoError carries kExitUsage,
// which main returns as the exit status. Being [[noreturn]] lets ParseWindow end after it without
// a return value.
[[noreturn]] void Refuse(const std::string& message) {
  throw DemoError(message + " (see --help)", kExitUsage);
}

int ParseInt(const std::string& option, const std::string& text) {
  // strtol sets errno only when it fails, so errno must be cleared first, or a stale ERANGE from
  // an earlier call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text must be checked on its own, because strtol then leaves end at the terminating '\0'.
  // Trailing text such as "12abc" leaves end at 'a' and is refused. Leading spaces and a sign are
  // accepted by strtol. The bounds keep the long within an int (from -2147483647 to 2147483647)
  // before the cast.
  if (text.empty() || *end != '\0' || errno == ERANGE || value < -2147483647L ||
      value > 2147483647L) {
    Refuse(option + " wants a whole number, not '" + text + "'");
  }
  return static_cast<int>(value);
}

// Sizes the host itself would have to allocate are capped; values below 1 are refused once
// every option is read.
int ParseAtMost(const std::string& option, const std::string& text, int most) {
  // Only the upper bound is checked here. For example, --bins 0 passes this check and is refused
  // later by CheckSettings, with its own message.
  const int value = ParseInt(option, text);
  if (value > most) Refuse(option + " can be at most " + std::to_string(most) + ", not " + text);
  return value;
}

double ParseDouble(const std::string& option, const std::string& text) {
  errno = 0;
  char* end = nullptr;
  // strtod accepts "inf" and "nan", so the isfinite test is what refuses them. ERANGE refuses
  // values too large for a double, such as "1e999".
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    Refuse(option + " wants a number, not '" + text + "'");
  }
  return value;
}

double ParseFraction(const std::string& option, const std::string& text) {
  const double value = ParseDouble(option, text);
  // The range is half-open, so 0 clips nothing and 1 is refused. CheckSettings also refuses a low
  // and a high clip that together reach 1.
  if (value < 0.0 || value >= 1.0) {
    Refuse(option + " wants a fraction from 0 up to (not including) 1, not " + text);
  }
  return value;
}

WindowType ParseWindow(const std::string& text) {
  // Names are matched exactly and are case-sensitive, so "Hann" is refused.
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
  // The loop runs while start <= size so that the item after the last comma is read. For "a,b":
  // "a" is taken, start becomes 2, find gives npos, "b" is taken, start becomes 4 and the loop
  // stops. Empty items are dropped, so "a,,b" gives {a, b} and "," gives nothing.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string::npos ? text.size() : comma;
    if (end > start) items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

bool IsPowerOfTwo(int value) {
  // value - 1 flips the lowest set bit and every bit below it, so the AND is zero only when a
  // single bit is set. For example, 512 & 511 = 0, but 48 & 47 = 32.
  return value > 0 && (value & (value - 1)) == 0;
}

// The settings that do not depend on the signal, each refused with the option's name. Sizes
// that the library would refuse are refused here too, before any file is read or written.
void CheckSettings(DemoOptions& options) {
  // This runs only after every argument has been read, so the order of the options does not
  // matter. For example, --only cone given after --step 10 is still refused.
  const std::string bins = std::to_string(options.bins);
  // This check excludes 1, which is 2^0. The upper bound, kMaxBins, was already enforced by
  // ParseAtMost.
  if (options.bins < 2 || !IsPowerOfTwo(options.bins)) {
    Refuse("--bins wants a power of two from 2 to " + std::to_string(kMaxBins) + ", not " + bins);
  }
  if (options.windowLength < 1) {
    Refuse("--window-length wants at least 1 sample, not " + std::to_string(options.windowLength));
  }
  if (options.timeStep < 1) {
    Refuse("--step wants at least 1 sample, not " + std::to_string(options.timeStep));
  }
  // With --only empty, Wanted is true for every name. So a step that is not a power of two, such
  // as --step 10, is refused unless --only leaves out both choi-williams and cone.
  if (!IsPowerOfTwo(options.timeStep) &&
      (Wanted(options, "choi-williams") || Wanted(options, "cone"))) {
    Refuse("--step must be a power of two for choi-williams and cone, not " +
           std::to_string(options.timeStep) + " (or leave them out with --only)");
  }
  // An unset clip counts as 0 here. For example, 0.4 + 0.5 passes, while 0.5 + 0.5 is refused.
  if (options.clipLow.value_or(0.0) + options.clipHigh.value_or(0.0) >= 1.0) {
    Refuse("--clip-low and --clip-high together must clip less than everything");
  }
  // The order is checked only when both limits are given. The limits are checked against the
  // signal's top frequency in CheckSettingsAgainst.
  if (options.fmin && options.fmax && *options.fmax <= *options.fmin) {
    Refuse("--fmax must be above --fmin, not " + std::to_string(*options.fmax) +
           " <= " + std::to_string(*options.fmin));
  }
  // Warnings are collected rather than printed. Run prints them after CheckRepresentationNames, so
  // a refusal anywhere before that prints only the error.
  if (options.mono && options.channelGiven) {
    options.warnings.push_back("--channel is ignored: --mono mixes every channel");
  }
  if (options.scale == ValueScale::kLinear && options.dbfs) {
    options.warnings.push_back("--dbfs is ignored: --linear draws no decibels");
  }
  // This compares against the default, so an explicit -z 70 with --linear gets no warning.
  if (options.scale == ValueScale::kLinear && options.dbRange != 70.0) {
    options.warnings.push_back("-z is ignored: --linear draws no decibels");
  }
  if (options.scale == ValueScale::kDecibels && options.clipGiven) {
    options.warnings.push_back(
        "--clip-low and --clip-high are ignored with --db: -z sets the range drawn");
  }
  if (options.signalPath.empty()) {
    if (options.channelGiven || options.mono) {
      options.warnings.push_back("--channel and --mono are ignored: the built-in signal has one");
    }
  } else {
    if (options.builtinGiven) options.warnings.push_back("--builtin is ignored: a file is given");
    if (options.secondsGiven) {
      options.warnings.push_back("--seconds is ignored: a file is given (try --duration)");
    }
  }
}

}  // namespace

bool Wanted(const DemoOptions& options, const std::string& name) {
  // An empty list means every representation. Names are not checked here; CheckRepresentationNames
  // in Run refuses unknown ones.
  if (options.only.empty()) return true;
  for (const std::string& item : options.only) {
    if (item == name) return true;
  }
  return false;
}

DemoOptions ParseOptions(int argc, char** argv) {
  DemoOptions options;
  // Parsing starts at 1 to skip the program name.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // "-" alone names standard input.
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
    // The split is at the first '=', so "--out=a=b" gives the value "a=b". Every option, flags
    // included, is split this way, which lets flag() refuse "--help=1".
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
    // Advancing i keeps the value from being read again as an argument. value holds the text in
    // both forms, which is why the refusals below can quote value after next().
    auto next = [&]() -> const std::string& {
      if (!hasValue) {
        if (i + 1 >= argc) Refuse(arg + " needs a value");
        value = argv[++i];
      }
      return value;
    };
    if (arg == "-h" || arg == "--help") {
      flag(options.help);
    } else if (arg == "--version") {
      flag(options.version);
    } else if (arg == "--estimate") {
      flag(options.estimate);
    } else if (arg == "--progress") {
      flag(options.progress);
    } else if (arg == "--analytic" || arg == "--real") {
      // The throwaway bool only gets flag()'s no-value check. The last of --analytic or --real
      // given wins.
      bool set = false;
      flag(set);
      options.analytic = arg == "--analytic";
    } else if (arg == "--linear" || arg == "--db") {
      bool set = false;
      flag(set);
      const ValueScale chosen = arg == "--db" ? ValueScale::kDecibels : ValueScale::kLinear;
      // Only a switch between the two scales warns; repeating the same one does not. The last one
      // given is used.
      if (options.scaleGiven && chosen != options.scale) {
        options.warnings.push_back("--db and --linear conflict: the last given, " + arg +
                                   ", is used");
      }
      options.scale = chosen;
      options.scaleGiven = true;
    } else if (arg == "--dbfs") {
      flag(options.dbfs);
    } else if (arg == "--log-frequency") {
      flag(options.logFrequency);
    } else if (arg == "--mono") {
      flag(options.mono);
    } else if (arg == "--channel") {
      options.channel = ParseInt(arg, next());
      if (options.channel < 1) Refuse("--channel counts from 1, not " + value);
      options.channelGiven = true;
    } else if (arg == "--rate") {
      options.sampleRate = ParseDouble(arg, next());
      if (options.sampleRate <= 0.0) Refuse("--rate wants a positive sample rate, not " + value);
      options.rateGiven = true;
    } else if (arg == "--builtin") {
      const std::string& name = next();
      if (name == "mix") {
        options.builtin = BuiltinSignal::kMix;
      } else if (name == "chirp") {
        options.builtin = BuiltinSignal::kChirp;
      } else {
        Refuse("--builtin: unknown signal '" + name + "' (mix or chirp)");
      }
      options.builtinGiven = true;
    } else if (arg == "--seconds") {
      options.builtinSeconds = ParseDouble(arg, next());
      if (options.builtinSeconds <= 0.0 || options.builtinSeconds > 600.0) {
        Refuse("--seconds wants a duration above 0 and at most 600, not " + value);
      }
      options.secondsGiven = true;
    } else if (arg == "--start") {
      options.start = ParseDouble(arg, next());
      if (options.start < 0.0) Refuse("--start wants a time of 0 s or later, not " + value);
    } else if (arg == "--duration") {
      options.duration = ParseDouble(arg, next());
      // The optional was just assigned, so dereferencing it here is valid.
      if (*options.duration <= 0.0) Refuse("--duration wants a length above 0 s, not " + value);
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
      // Repeated --only options add to the list.
      const std::vector<std::string> names = SplitList(next());
      // "--only ," splits to no names and is refused. Repeated --only options append, so
      // duplicates are kept.
      if (names.empty()) Refuse("--only needs at least one representation");
      options.only.insert(options.only.end(), names.begin(), names.end());
    } else if (arg == "--clip-low") {
      options.clipLow = ParseFraction(arg, next());
      options.clipGiven = true;
    } else if (arg == "--clip-high") {
      options.clipHigh = ParseFraction(arg, next());
      options.clipGiven = true;
    } else if (arg == "-z" || arg == "--db-range") {
      options.dbRange = ParseDouble(arg, next());
      if (options.dbRange < 1.0 || options.dbRange > 300.0) {
        Refuse(arg + " wants a range from 1 to 300 dB, not " + value);
      }
    } else if (arg == "--fmin") {
      options.fmin = ParseDouble(arg, next());
      if (*options.fmin < 0.0) Refuse("--fmin wants a frequency of 0 Hz or more, not " + value);
    } else if (arg == "--fmax") {
      options.fmax = ParseDouble(arg, next());
      if (*options.fmax <= 0.0) Refuse("--fmax wants a frequency above 0 Hz, not " + value);
    } else if (arg == "-x" || arg == "--width") {
      // Only the plot area is bounded here. The margins are added on top when the picture is
      // drawn.
      options.plotWidth = ParseInt(arg, next());
      if (options.plotWidth < kMinPlotSide || options.plotWidth > kMaxPlotSide) {
        Refuse(arg + " wants a plot width from " + std::to_string(kMinPlotSide) + " to " +
               std::to_string(kMaxPlotSide) + " pixels, not " + value);
      }
    } else if (arg == "-y" || arg == "--height") {
      options.plotHeight = ParseInt(arg, next());
      if (options.plotHeight < kMinPlotSide || options.plotHeight > kMaxPlotSide) {
        Refuse(arg + " wants a plot height from " + std::to_string(kMinPlotSide) + " to " +
               std::to_string(kMaxPlotSide) + " pixels, not " + value);
      }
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
      // Because SplitList drops empty items, "3,,4" also gives two items. The numbers are not
      // range-checked here: ParseInt accepts negatives, and they reach WriteMaskedPicture as they
      // are.
      if (at.size() != 2) Refuse("--mask wants ROW,COL, not '" + value + "'");
      options.maskClick = std::make_pair(ParseInt(arg, at[0]), ParseInt(arg, at[1]));
    } else {
      Refuse("unknown option '" + arg + "'");
    }
  }
  // --help and --version skip CheckSettings, so "--bins 3 --help" still prints the help. Value
  // errors found during the loop, such as "--bins x", are refused before this point.
  if (options.help || options.version) return options;
  CheckSettings(options);
  return options;
}

}  // namespace demo
