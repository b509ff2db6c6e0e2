// Command line of the demo host: what to analyse, the analysis settings, how to draw the
// pictures and where to put them. Every setting is checked here, before any file is read or
// written: a refused value ends the program with one line naming the option and exit status 2.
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
  // "-" reads standard input (a sound file, else text).
  std::string signalPath;
  int channel = 1;             // of a sound file, counted from 1
  bool mono = false;           // mix every channel of a sound file down to one
  double sampleRate = 8000.0;  // of a text file or the built-in signal
  BuiltinSignal builtin = BuiltinSignal::kMix;
  double builtinSeconds = 2.0;
  // The part of the signal analysed: from start (s) for duration (s; unset: to the end).
  double start = 0.0;
  std::optional<double> duration;

  // Analysis.
  WindowType window = WindowType::kHann;
  int windowLength = 256;
  int timeStep = 16;
  int bins = 512;
  double alpha = 0.0005;  // kernel parameter of Choi-Williams and cone-shaped
  // The analytic signal in Wigner-Ville, Choi-Williams and cone: without it the cross-terms
  // between a real signal's positive and negative frequencies fill the picture.
  bool analytic = true;
  std::vector<std::string> only;  // representation names; empty: all

  // Pictures and output.
  ValueScale scale = ValueScale::kAuto;
  // Fractions of the lowest and highest values clipped; unset: none for the spectrograms
  // (decibels compress them already), kAutoClip for the distributions, whose few strongest
  // cells would otherwise leave everything else mid-grey.
  std::optional<double> clipLow;
  std::optional<double> clipHigh;
  ColourMap colours = ColourMap::kGrey;
  // Decibels: the range drawn below the top (the peak, or 0 dBFS), and whether the top is the
  // picture's peak or the power of a full-scale sine (spectrograms only).
  double dbRange = 70.0;
  bool dbfs = false;
  // Frequency range drawn (Hz; unset: 0 and half the sample rate) and its scale.
  std::optional<double> fmin;
  std::optional<double> fmax;
  bool logFrequency = false;
  // The plot's size in pixels, whatever the matrix's shape (the margins come on top).
  int plotWidth = 800;
  int plotHeight = 400;
  MatrixFormat matrix = MatrixFormat::kNone;
  std::string outputDir = "out";
  std::string libraryPath;  // empty: ../lib/libchirpa.so beside the program

  // Mask step: a click at (row, column) of each picture makes a region; the object masked to it
  // is drawn as <name>_masked.png. Off when unset.
  std::optional<std::pair<int, int>> maskClick;

  bool help = false;
  bool version = false;
  bool estimate = false;  // time each representation on the signal's start and say how long
  bool progress = false;  // progress lines even when standard output is not a terminal

  // Options that were given but are ignored, or that conflict: one line each, printed before
  // the work starts.
  std::vector<std::string> warnings;
  // Which options were given, to tell an ignored one from a default.
  bool channelGiven = false, rateGiven = false, builtinGiven = false, secondsGiven = false;
  bool scaleGiven = false, clipGiven = false;
};

inline constexpr double kAutoClip = 0.01;
inline constexpr int kMaxWindowLength = 1 << 24;
inline constexpr int kMaxBins = 1 << 20;
// The largest matrix (rows × columns) the demo host lets a representation make: 2^26 doubles
// (512 MB); the Wigner-Ville and Cohen computations need several times that in working memory.
inline constexpr double kMaxMatrixCells = 67108864.0;
inline constexpr int kMinPlotSide = 64, kMaxPlotSide = 8000;

// Parses argv and checks every setting that does not depend on the signal; throws DemoError
// (exit status 2) naming the option and the value it refused.
DemoOptions ParseOptions(int argc, char** argv);

// Whether the representation with this command-line name is made.
bool Wanted(const DemoOptions& options, const std::string& name);

// The --help text.
std::string HelpText();

}  // namespace demo
