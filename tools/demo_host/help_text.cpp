// The --help text of the demo host, kept apart from the parser so that it reads as one page.
#include "tools/demo_host/options.h"

namespace demo {

// Builds a new std::string from the literal on every call and returns it; nothing here reads the
// option parser or its defaults. The numbers the text states (window length 256, step 16, 512
// bins, 70 dB, the 64 to 8000 pixel limits and the rest) are typed by hand, so any change to an
// option, default or range elsewhere must be copied into this text as well.
std::string HelpText() {
  // A raw string literal with an empty delimiter: line breaks, indentation and quotes are kept
  // exactly as written, and no escapes are read. The text must therefore never contain a closing
  // parenthesis followed directly by a double quote, which would end the literal early. It starts
  // at "Usage:" with no leading newline and ends with one newline. The option descriptions are
  // lined up in columns with spaces only, so an edit has to pad by hand to keep the columns
  // straight.
  return R"(Usage: demo_host [options] [SIGNAL_FILE]

Analyses a signal with libchirpa the way the host application does, and writes one PNG picture
per time-frequency representation: time runs left to right (seconds), frequency bottom to top
(Hz, from 0 to half the sample rate), brighter means more energy. Each picture's title names the
representation and its settings, then the signal: file name, sample rate and channel.

Without SIGNAL_FILE it analyses a built-in test signal: two seconds at 8 kHz holding a rising
linear chirp (100 Hz to 1900 Hz), two steady tones (2625 Hz and 3375 Hz) and a short Gaussian
burst (1500 Hz around 0.5 s), so that every representation has something to show.

Representations (one picture each, in the output folder):
  spectrogram     spectrogram.png              short-time Fourier spectrogram
  reassigned      reassigned.png               reassigned spectrogram (sharper lines)
  ifreq           instantaneous_frequency.png  the spectrogram with its instantaneous-
                                               frequency curve drawn over: the power-weighted
                                               mean frequency, which follows a single
                                               component (try --builtin chirp) and lies
                                               between several
  wigner-ville    wigner_ville.png             Wigner-Ville distribution
  choi-williams   choi_williams.png            Choi-Williams distribution
  cone            cone.png                     cone-shaped (Zhao-Atlas-Marks) distribution
  gabor           gabor.png                    Gabor transform with the dual of the window;
                                               the expansion rebuilds the signal and its
                                               largest error is printed
  adaptive        adaptive_spectrogram.png     adaptive spectrogram of 20 Gaussian chirplets
                                               (prints the residual energy left)
  gabor-sp0       gabor_spectrogram_0.png      Gabor spectrograms of orders 0, 2 and 4 (the
  gabor-sp2       gabor_spectrogram_2.png      pair terms of Gaussian atoms up to that lattice
  gabor-sp4       gabor_spectrogram_4.png      distance) with their mean instantaneous
                                               frequency drawn over
A representation whose entry point the loaded library does not export is skipped with a note.

Signal:
  SIGNAL_FILE          a sound file (WAV, FLAC, ... anything libsndfile reads), or a text file
                       (.txt, .csv, .dat) holding one sample per line ('#' starts a comment);
                       - reads standard input (a sound file, else text at --rate)
  --channel K          channel of a sound file to analyse, counted from 1 (default 1)
  --mono               analyse the mean of all channels instead of one
  --rate HZ            sample rate of a text file or of the built-in signal (default 8000)
  --builtin NAME       built-in signal: mix (the default above) or chirp (the chirp alone)
  --seconds S          length of the built-in signal in seconds (default 2)
  --start S            analyse from S seconds into the signal (default 0)
  --duration S         analyse S seconds (default: to the end)

Analysis settings (checked before any work: a bad value stops with exit status 2):
  --window TYPE        hann (default), hamming, blackman, rectangular or gaussian
  --window-length L    window length in samples (default 256); may exceed --bins, not the
                       signal
  --step H             time step between picture columns, in samples (default 16); a power of
                       two for choi-williams and cone
  --bins N             frequency bins, a power of two from 2 (default 512, at most 1048576);
                       a real signal shows N/2
  --alpha A            kernel parameter of choi-williams and cone: larger smooths more and
                       suppresses more cross-terms (default 0.0005; 0 or less: no smoothing)
  --analytic, --real   wigner-ville, choi-williams and cone of the analytic signal (the
                       default) or of the real signal itself, whose cross-terms between
                       positive and negative frequencies fill the picture with false lines
  --only LIST          comma-separated representations to make, e.g. --only spectrogram,ifreq;
                       repeated --only options add up

Pictures:
  -x, --width W        plot width in pixels (default 800, 64 to 8000); the margins with the
                       axes, titles and colour bar come on top
  -y, --height H       plot height in pixels (default 400, 64 to 8000)
  --fmin HZ, --fmax HZ frequency range drawn (default 0 to the top bin); the range of values
                       drawn and the matrix files follow it
  --log-frequency      logarithmic frequency axis (from --fmin, else from bin 1)
  --db                 grey levels in decibels for every representation
  --linear             grey levels in proportion to the values for every representation
                       (default: dB for the spectrograms and the Gabor transform, linear for
                       the distributions, whose negative values have no decibels)
  -z, --db-range DB    decibels drawn below the top (default 70)
  --dbfs               the top is 0 dBFS, the power of a full-scale sine (amplitude 1, as
                       libsndfile scales sound files) at a bin's centre, instead of the
                       picture's loudest cell; spectrograms only
  --clip-low F         linear pictures: fraction of the lowest values drawn black
  --clip-high F        linear pictures: fraction of the highest values drawn white
                       (defaults: 0 for the spectrograms, 0.01 for the distributions, whose
                       few strongest cells would otherwise leave the rest mid-grey)
  --colours MAP        grey (default) or viridis (dark blue through green to yellow)
  --mask ROW,COL       also draw NAME_masked.png: a click at matrix row ROW (time, from the
                       first frame) and column COL (frequency bin) selects the connected cells
                       at least as bright, and everything else is zeroed (ZelGetMaskH,
                       ZelBinanryMaskH)

Output:
  --out DIR            output folder, made if missing (default out); checked writable before
                       any work. Each file is written under a hidden temporary name and
                       renamed when complete: a failure or Ctrl-C never leaves a cut file
  --matrix FORMAT      also write each representation's matrix, values as drawn (dB, not
                       below the range, or linear), columns of the frequency range drawn:
                       csv: a header row "time_s,<frequency of each column in Hz>", then one
                       line per row: its time in s, then its values;
                       npy: NAME.npy (rows x columns) beside NAME_times.npy (s) and
                       NAME_frequencies.npy (Hz). For ifreq two columns, time in s and
                       frequency in Hz (nan where the curve is broken)
  --library PATH       libchirpa to load (default: ../lib/libchirpa.so beside this program)
  --estimate           before the work, time each representation on the signal's first
                       samples and print how long the whole run should take (done anyway
                       for a long signal: 8 times those samples or more)
  --progress           progress lines even when standard output is not a terminal (a line
                       at every tenth of a representation's estimated time)
  -h, --help           this text
  --version            the program's version

Conventions (where they differ from scipy.signal and librosa):
  - Windows are symmetric: w(m) for m = 0 ... L-1 over x = m/(L-1) (scipy.signal.get_window
    and librosa make periodic ones by default). The Gaussian's standard deviation is L/6.
  - A spectrogram cell is |X[k]|^2 / N, X the N-point DFT of the windowed frame (folded to N
    when L > N), for bins k = 0 ... N/2-1: no bin is doubled for its negative frequency (a
    one-sided scipy spectrum doubles every bin but DC), so DC weighs twice as much against the
    others as there, and there is no Nyquist column.
  - Frames start at r*H samples and are not padded at the ends; the pictures and matrix files
    put each row at its frame's centre, r*H + (L-1)/2 (scipy.signal.spectrogram says
    r*H + L/2; librosa centres frames on r*H by padding the signal).
  - dB are relative to the loudest cell drawn, not dBFS, unless --dbfs is given.
  - The instantaneous-frequency curve is the power-weighted mean frequency of each frame; it
    is broken where a frame is more than 60 dB below the loudest.

Warnings (one line each on standard error; the work goes on): options that are ignored or
conflict, a silent signal, a WAV file shorter than its header says, powers that overflow.
Progress: a line per representation made, with its time. Before a long signal's run, the
estimated computing time of each representation and the memory its matrices take. On a
terminal, a line while each one runs, with the share of its estimated time passed and the
time left for those estimated at 2 s or more (the library itself reports no progress).

Exit status: 0 when every representation was made, 1 when the signal could not be read, a
file could not be written or the library failed (the message names the problem and the
library's code), 2 for a bad command line or setting.

Examples:
  demo_host                                  the built-in signal into out/
  demo_host --builtin chirp --only ifreq     the curve of a single chirp
  demo_host song.flac --channel 2 --bins 1024 --step 64 --colours viridis
  demo_host song.wav --start 10 --duration 5 --fmax 5000 --log-frequency -x 1200 -y 600
  demo_host speech.wav --only spectrogram --dbfs -z 90 --matrix npy
  sox song.flac -t wav - | demo_host - --mono
  demo_host samples.txt --rate 1000 --matrix csv --out results
)";
}

}  // namespace demo
