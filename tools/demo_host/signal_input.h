// The signal to analyse: the built-in test signal, or samples read from a sound file (through
// libsndfile, one chosen channel) or from a text file of one number per line.
#pragma once

#include <string>
#include <vector>

#include "tools/demo_host/options.h"

namespace demo {

struct Signal {
  std::vector<double> samples;
  double sampleRate = 0.0;
  std::string description;  // for the progress lines, e.g. "song.wav, channel 1"
};

// Built-in signals at the given rate and length: kMix is a linear chirp from 100 Hz to 1900 Hz,
// tones at 2625 Hz and 3375 Hz and a Gaussian burst at 1500 Hz around 0.5 s (frequencies scale
// with the rate, as fractions of 8 kHz); kChirp is the chirp alone.
Signal MakeBuiltinSignal(BuiltinSignal which, double sampleRate, double seconds);

// Reads options.signalPath: text when the name ends in .txt, .csv or .dat (sample rate from
// options.sampleRate), else a sound file (its own rate, channel options.channel). Throws
// DemoError naming the file and the problem (missing, unreadable, no such channel, a line that
// is not a number, no samples at all).
Signal ReadSignalFile(const DemoOptions& options);

}  // namespace demo
