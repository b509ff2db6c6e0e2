// Signal sources of the demo host. The built-in mix is laid out so that each representation
// shows something distinct: a chirp (a rising line), two steady tones (horizontal lines whose
// Wigner-Ville cross-term sits midway between them) and a short burst (a compact blob).
#include "tools/demo_host/signal_input.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char c = text[text.size() - suffix.size() + i];
    if (std::tolower(static_cast<unsigned char>(c)) != suffix[i]) return false;
  }
  return true;
}

bool IsTextFile(const std::string& path) {
  return EndsWith(path, ".txt") || EndsWith(path, ".csv") || EndsWith(path, ".dat");
}

// At most this many characters of a line that could not be read are quoted back, with any byte
// that is not printable ASCII shown as '?': a huge or binary line must not flood the terminal.
std::string Excerpt(const std::string& text) {
  constexpr size_t kMostQuoted = 40;
  std::string quoted;
  for (size_t i = 0; i < text.size() && i < kMostQuoted; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    quoted += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
  }
  if (text.size() > kMostQuoted) quoted += "...";
  return quoted;
}

// The library takes int32 lengths.
void CheckLength(size_t length, const std::string& what) {
  if (length == 0) throw DemoError(what + ": the signal is empty (no samples)");
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw DemoError(what + ": the signal has more samples than the library takes (2^31 - 1)");
  }
}

Signal ReadTextSignal(const std::string& path, double sampleRate) {
  std::ifstream in(path);
  if (!in) {
    throw DemoError("cannot open '" + path + "': " + std::strerror(errno));
  }
  Signal signal;
  signal.sampleRate = sampleRate;
  signal.description = path;
  std::string line;
  for (long lineNumber = 1; std::getline(in, line); ++lineNumber) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const size_t first = line.find_first_not_of(" \t\r,");
    if (first == std::string::npos) continue;  // blank or comment
    const size_t last = line.find_last_not_of(" \t\r,");
    const std::string text = line.substr(first, last - first + 1);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
      throw DemoError("'" + path + "' line " + std::to_string(lineNumber) +
                      ": not one finite number: '" + Excerpt(text) + "'");
    }
    signal.samples.push_back(value);
  }
  if (in.bad()) throw DemoError("cannot read '" + path + "': " + std::strerror(errno));
  CheckLength(signal.samples.size(), "'" + path + "'");
  return signal;
}

// Owns a libsndfile handle.
struct SoundFile {
  SNDFILE* file = nullptr;
  ~SoundFile() {
    if (file != nullptr) sf_close(file);
  }
};

Signal ReadSoundSignal(const std::string& path, int channel) {
  SF_INFO info{};
  SoundFile sound;
  sound.file = sf_open(path.c_str(), SFM_READ, &info);
  if (sound.file == nullptr) {
    throw DemoError("cannot read '" + path + "' as a sound file: " + sf_strerror(nullptr));
  }
  if (channel > info.channels) {
    throw DemoError("'" + path + "' has " + std::to_string(info.channels) +
                    " channel(s); there is no channel " + std::to_string(channel));
  }
  if (info.samplerate <= 0) throw DemoError("'" + path + "' gives no usable sample rate");
  CheckLength(static_cast<size_t>(std::max<sf_count_t>(info.frames, 0)), "'" + path + "'");

  Signal signal;
  signal.sampleRate = info.samplerate;
  signal.description =
      path + ", channel " + std::to_string(channel) + " of " + std::to_string(info.channels);
  // Read interleaved frames in blocks and keep the chosen channel.
  constexpr sf_count_t kBlockFrames = 4096;
  std::vector<double> block(static_cast<size_t>(kBlockFrames * info.channels));
  signal.samples.reserve(static_cast<size_t>(info.frames));
  for (;;) {
    const sf_count_t got = sf_readf_double(sound.file, block.data(), kBlockFrames);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      signal.samples.push_back(block[static_cast<size_t>(f * info.channels + channel - 1)]);
    }
  }
  if (sf_error(sound.file) != SF_ERR_NO_ERROR) {
    throw DemoError("cannot read '" + path + "': " + sf_strerror(sound.file));
  }
  // Floating-point sound files can hold NaN or infinities, which no representation can show.
  for (size_t n = 0; n < signal.samples.size(); ++n) {
    if (!std::isfinite(signal.samples[n])) {
      throw DemoError("'" + path + "': sample " + std::to_string(n) + " of channel " +
                      std::to_string(channel) + " is not a finite number");
    }
  }
  CheckLength(signal.samples.size(), "'" + path + "'");
  return signal;
}

}  // namespace

Signal MakeBuiltinSignal(BuiltinSignal which, double sampleRate, double seconds) {
  constexpr double kTwoPi = 2.0 * std::numbers::pi;
  // Frequencies are given for 8 kHz. The tones and the burst sit on bin centres of 256, 512
  // and 1024 bins (multiples of 31.25 Hz), where the Wigner-Ville lines are sharpest; the
  // tones' cross-term at 3000 Hz beats at 750 Hz, which a time step of 16 samples does not
  // alias to a steady line.
  const double scale = sampleRate / 8000.0;
  const double chirpStart = 100.0 * scale, chirpEnd = 1900.0 * scale;
  const double toneLow = 2625.0 * scale, toneHigh = 3375.0 * scale;
  const double burstFrequency = 1500.0 * scale, burstTime = 0.5, burstWidth = 0.006;
  // Checked as a double before any size is formed: --rate 1e300 must not reach a conversion or
  // an allocation.
  constexpr double kMostBuiltinSamples = 33554432.0;  // 2^25: 256 MB of samples
  const double samples = std::round(seconds * sampleRate);
  if (!(samples <= kMostBuiltinSamples)) {
    char text[200];
    std::snprintf(text, sizeof(text),
                  "--rate %g with --seconds %g asks for %.3g samples; the built-in signal has at "
                  "most %.0f",
                  sampleRate, seconds, samples, kMostBuiltinSamples);
    throw DemoError(text, kExitUsage);
  }
  const auto length = static_cast<size_t>(samples);

  Signal signal;
  signal.sampleRate = sampleRate;
  signal.description =
      which == BuiltinSignal::kMix ? "built-in chirp, two tones and a burst" : "built-in chirp";
  signal.samples.resize(length);
  // Linear chirp: phase 2π(f0·t + (f1 − f0)·t²/(2T)), so the frequency rises from f0 at 0 to f1
  // at the end T.
  const double sweep = (chirpEnd - chirpStart) / seconds;
  for (size_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / sampleRate;
    double x = std::sin(kTwoPi * (chirpStart * t + 0.5 * sweep * t * t));
    if (which == BuiltinSignal::kMix) {
      x += std::sin(kTwoPi * toneLow * t) + std::sin(kTwoPi * toneHigh * t);
      const double u = (t - burstTime) / burstWidth;
      x += 2.0 * std::exp(-0.5 * u * u) * std::sin(kTwoPi * burstFrequency * t);
    }
    signal.samples[n] = x;
  }
  CheckLength(length, "built-in signal");
  return signal;
}

Signal ReadSignalFile(const DemoOptions& options) {
  const std::string& path = options.signalPath;
  // Say plainly when the file is missing, before a reader gives its own wording.
  if (std::ifstream probe(path); !probe) {
    throw DemoError("cannot open '" + path + "': " + std::strerror(errno));
  }
  return IsTextFile(path) ? ReadTextSignal(path, options.sampleRate)
                          : ReadSoundSignal(path, options.channel);
}

}  // namespace demo
