// Command line of the demo host: what to analyse, the analysis settings, how to draw the
// pictures and where to put them. Parsing checks the form of each value (a number where a
// number belongs, a known name); whether a setting is usable is left to the library to say.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demo {

enum class WindowType { kHann, kHamming, kBlackman, kRectangular, kGaussian };
enum class ColourMap { kGrey, kViridis };
enum class MatrixFormat { kNone, kNpy, kCsv };
enum class BuiltinSignal { kMix, kChirp };
// kAuto: decibels for the spectrograms (powers), linear for the distributions, whose negative
// values have no decibels.
enum class ValueScale { kAuto, kDecibels, kLinear };

struct DemoOptions {
  // Signal: a file (sound or text), or a built-in signal when the path is empty.
  std::string signalPath;
  int channel = 1;             // of a sound file, counted from 1
  double sampleRate = 8000.0;  // of a text file or the built-in signal
  BuiltinSignal builtin = BuiltinSignal::kMix;
  double builtinSeconds = 2.0;

  // Analysis.
  WindowType window = WindowType::kHann;
  int windowLength = 256;
  int timeStep = 16;
  int bins = 512;
  double alpha = 0.0005;  // kernel parameter of Choi-Williams and cone-shaped
  bool analytic = false;
  std::vector<std::string> only;  // representation names; empty: all

  // Pictures and output.
  ValueScale scale = ValueScale::kAuto;
  // Fractions of the lowest and highest values clipped; unset: none for the spectrograms
  // (decibels compress them already), kAutoClip for the distributions, whose few strongest
  // cells would otherwise leave everything else mid-grey.
  std::optional<double> clipLow;
  std::optional<double> clipHigh;
  ColourMap colours = ColourMap::kGrey;
  MatrixFormat matrix = MatrixFormat::kNone;
  std::string outputDir = "out";
  std::string libraryPath;  // empty: ../lib/libchirpa.so beside the program

  // Mask step: a click at (row, column) of each picture makes a region; the object masked to it
  // is drawn as <name>_masked.png. Off when unset.
  std::optional<std::pair<int, int>> maskClick;

  bool help = false;
};

inline constexpr double kAutoClip = 0.01;
inline constexpr int kMaxWindowLength = 1 << 24;
inline constexpr int kMaxBins = 1 << 20;
// The largest matrix (rows × columns) the demo host lets a representation make: 2^26 doubles
// (512 MB); the Wigner-Ville and Cohen computations need several times that in working memory.
inline constexpr double kMaxMatrixCells = 67108864.0;

// Parses argv; throws DemoError (exit status 2) naming the option and the value it refused.
DemoOptions ParseOptions(int argc, char** argv);

// The --help text.
std::string HelpText();

}  // namespace demo
