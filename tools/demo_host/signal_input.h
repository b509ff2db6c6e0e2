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
  std::string description;  // for the progress lines, e.g. "song.wav, channel 1 of 2"
  std::string name;         // the file's name without its folder, or what the signal is
  std::string channels;     // e.g. "channel 1 of 2", "mix of 2 channels"; empty: one channel
  size_t startSample = 0;   // of the part kept by KeepTimeRange, in the whole signal
};

// Built-in signals at the given rate and length: kMix is a linear chirp from 100 Hz to 1900 Hz,
// tones at 2625 Hz and 3375 Hz and a Gaussian burst at 1500 Hz around 0.5 s (frequencies scale
// with the rate, as fractions of 8 kHz); kChirp is the chirp alone.
Signal MakeBuiltinSignal(BuiltinSignal which, double sampleRate, double seconds);

// Reads options.signalPath: text when the name ends in .txt, .csv or .dat (sample rate from
// options.sampleRate), else a sound file (its own rate, channel options.channel or the mix of
// all with options.mono); "-" reads standard input, a sound file if libsndfile recognises it,
// else text. Throws DemoError naming the file and the problem (missing, unreadable, no such
// channel, a line that is not a number, no samples at all). Warns of a WAV file shorter than
// its header says, and of a --rate that a sound file overrides.
Signal ReadSignalFile(const DemoOptions& options);

// Keeps the part from options.start for options.duration; refuses (exit status 2) a start at
// or past the end. Warns when what is kept is silent.
void KeepTimeRange(const DemoOptions& options, Signal* signal);

}  // namespace demo
