// The --help text of the demo host, kept apart from the parser so that it reads as one page.
#include "tools/demo_host/options.h"

namespace demo {

std::string HelpText() {
  return R"(Usage: demo_host [options] [SIGNAL_FILE]

Analyses a signal with libchirpa the way the host application does, and writes one PNG picture
per time-frequency representation: time runs left to right (seconds), frequency bottom to top
(Hz, from 0 to half the sample rate), brighter means more energy.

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
                       (.txt, .csv, .dat) holding one sample per line ('#' starts a comment)
  --channel K          channel of a sound file to analyse, counted from 1 (default 1)
  --rate HZ            sample rate of a text file or of the built-in signal (default 8000)
  --builtin NAME       built-in signal: mix (the default above) or chirp (the chirp alone)
  --seconds S          length of the built-in signal in seconds (default 2)

Analysis settings (the library checks them and says what it refuses):
  --window TYPE        hann (default), hamming, blackman, rectangular or gaussian
  --window-length L    window length in samples (default 256); may exceed --bins
  --step H             time step between picture columns, in samples (default 16); a power of
                       two for choi-williams and cone
  --bins N             frequency bins, a power of two (default 512, at most 1048576); a
                       real signal shows N/2
  --alpha A            kernel parameter of choi-williams and cone: larger smooths more and
                       suppresses more cross-terms (default 0.0005; 0 or less: no smoothing)
  --analytic           use the analytic signal in wigner-ville, choi-williams and cone
  --only LIST          comma-separated representations to make, e.g. --only spectrogram,ifreq

Pictures:
  --db                 grey levels in decibels (70 dB below the peak) for every representation
  --linear             grey levels in proportion to the values for every representation
                       (default: dB for the spectrograms, linear for the distributions)
  --clip-low F         fraction of the lowest values drawn black before stretching
  --clip-high F        fraction of the highest values drawn white before stretching
                       (defaults: 0 for the spectrograms, 0.01 for the distributions, whose
                       few strongest cells would otherwise leave the rest mid-grey)
  --colours MAP        grey (default) or viridis (dark blue through green to yellow)
  --mask ROW,COL       also draw NAME_masked.png: a click at picture row ROW (time, from the
                       first frame) and column COL (frequency bin) selects the connected cells
                       at least as bright, and everything else is zeroed (ZelGetMaskH,
                       ZelBinanryMaskH)

Output:
  --out DIR            output folder, made if missing (default out)
  --matrix FORMAT      also write each representation's matrix as npy or csv: rows are times,
                       columns frequency bins, values as drawn (dB or linear); for ifreq
                       two columns, time in s and frequency in Hz
  --library PATH       libchirpa to load (default: ../lib/libchirpa.so beside this program)
  -h, --help           this text

Exit status: 0 when every representation was made, 1 when the signal could not be read or the
library refused a setting or failed (the message names the problem and the library's code),
2 for a bad command line.

Examples:
  demo_host                                  the built-in signal into out/
  demo_host --builtin chirp --only ifreq     the curve of a single chirp
  demo_host song.flac --channel 2 --bins 1024 --step 64 --colours viridis
  demo_host samples.txt --rate 1000 --matrix csv --out results
)";
}

}  // namespace demo
