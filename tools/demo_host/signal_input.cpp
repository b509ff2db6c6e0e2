// Signal sources of the demo host. The built-in mix is laid out so that each representation
// shows something distinct: a chirp (a rising line), two steady tones (horizontal lines whose
// Wigner-Ville cross-term sits midway between them) and a short burst (a compact blob).
#include "tools/demo_host/signal_input.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <numbers>
#include <optional>
#include <sstream>
#include <utility>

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

Signal ReadTextSignal(std::istream& in, const std::string& path, const DemoOptions& options) {
  if (options.channelGiven || options.mono) {
    Warn("--channel and --mono are ignored: text holds one channel");
  }
  const double sampleRate = options.sampleRate;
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

// A sound file held in memory (standard input), read through libsndfile's virtual I/O.
struct MemoryFile {
  const std::string* bytes;
  sf_count_t at = 0;
};

SF_VIRTUAL_IO MemoryIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
  };
  io.seek = [](sf_count_t offset, int whence, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes->size());
    const sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? size : 0;
    m->at = std::clamp<sf_count_t>(base + offset, 0, size);
    return m->at;
  };
  io.read = [](void* out, sf_count_t count, void* user) {
    auto* m = static_cast<MemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m->bytes->size());
    const sf_count_t n = std::clamp<sf_count_t>(size - m->at, 0, count);
    std::memcpy(out, m->bytes->data() + m->at, static_cast<size_t>(n));
    m->at += n;
    return n;
  };
  io.write = [](const void*, sf_count_t, void*) { return sf_count_t{0}; };
  io.tell = [](void* user) { return static_cast<MemoryFile*>(user)->at; };
  return io;
}

uint32_t Le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A RIFF WAV file whose data chunk promises more bytes than the file holds was cut short (a
// copy or a recording that stopped): libsndfile reads what is there, the user should know.
// read(offset, n) gives up to n bytes at offset; size is the file's length. Returns the bytes
// promised and present, or nothing when the file is whole or not a RIFF WAV file.
template <class Read>
std::optional<std::pair<uint64_t, uint64_t>> WavShortfall(Read read, uint64_t size) {
  const std::string head = read(0, 12);
  if (head.size() < 12 || head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0) {
    return std::nullopt;
  }
  for (uint64_t at = 12; at + 8 <= size;) {
    const std::string chunk = read(at, 8);
    if (chunk.size() < 8) break;
    const uint32_t length = Le32(reinterpret_cast<const unsigned char*>(chunk.data()) + 4);
    if (chunk.compare(0, 4, "data") == 0) {
      const uint64_t present = size - (at + 8);
      // 0 and 0xFFFFFFFF mark a stream whose length was never filled in.
      if (length != 0 && length != 0xFFFFFFFFu && length > present) {
        return std::make_pair(uint64_t{length}, present);
      }
      return std::nullopt;
    }
    at += 8 + uint64_t{length} + (length & 1u);
  }
  return std::nullopt;
}

void WarnIfTruncated(const std::optional<std::pair<uint64_t, uint64_t>>& shortfall,
                     const std::string& name) {
  if (!shortfall) return;
  Warn("'" + name + "' is truncated: its header promises " + std::to_string(shortfall->first) +
       " bytes of samples, the file holds " + std::to_string(shortfall->second) +
       "; the samples present are analysed");
}

Signal ReadSound(SNDFILE* file, const SF_INFO& info, const std::string& path,
                 const DemoOptions& options) {
  const int channel = options.channel;
  if (!options.mono && channel > info.channels) {
    throw DemoError("'" + path + "' has " + std::to_string(info.channels) +
                    " channel(s); there is no channel " + std::to_string(channel));
  }
  if (info.samplerate <= 0) throw DemoError("'" + path + "' gives no usable sample rate");
  if (options.rateGiven) {
    Warn("--rate is ignored: '" + path + "' gives its own sample rate, " +
         std::to_string(info.samplerate) + " Hz");
  }

  Signal signal;
  signal.sampleRate = info.samplerate;
  if (options.mono && info.channels > 1) {
    signal.channels = "mix of " + std::to_string(info.channels) + " channels";
  } else if (info.channels > 1) {
    signal.channels = "channel " + std::to_string(channel) + " of " + std::to_string(info.channels);
  }
  signal.description =
      path + (options.mono ? ", " + (signal.channels.empty() ? "one channel" : signal.channels)
                           : ", channel " + std::to_string(channel) + " of " +
                                 std::to_string(info.channels));
  // Read interleaved frames in blocks and keep the chosen channel, or the channels' mean.
  constexpr sf_count_t kBlockFrames = 4096;
  std::vector<double> block(static_cast<size_t>(kBlockFrames * info.channels));
  if (info.frames > 0) signal.samples.reserve(static_cast<size_t>(info.frames));
  for (;;) {
    const sf_count_t got = sf_readf_double(file, block.data(), kBlockFrames);
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      const double* frame = block.data() + f * info.channels;
      if (options.mono) {
        double sum = 0.0;
        for (int c = 0; c < info.channels; ++c) sum += frame[c];
        signal.samples.push_back(sum / info.channels);
      } else {
        signal.samples.push_back(frame[channel - 1]);
      }
    }
  }
  if (sf_error(file) != SF_ERR_NO_ERROR) {
    throw DemoError("cannot read '" + path + "': " + sf_strerror(file));
  }
  // Floating-point sound files can hold NaN or infinities, which no representation can show.
  for (size_t n = 0; n < signal.samples.size(); ++n) {
    if (!std::isfinite(signal.samples[n])) {
      throw DemoError(
          "'" + path + "': sample " + std::to_string(n) + " of " +
          (options.mono ? std::string("the mix") : "channel " + std::to_string(channel)) +
          " is not a finite number");
    }
  }
  CheckLength(signal.samples.size(), "'" + path + "'");
  return signal;
}

Signal ReadSoundSignal(const std::string& path, const DemoOptions& options) {
  SF_INFO info{};
  SoundFile sound;
  sound.file = sf_open(path.c_str(), SFM_READ, &info);
  if (sound.file == nullptr) {
    throw DemoError("cannot read '" + path + "' as a sound file: " + sf_strerror(nullptr));
  }
  std::ifstream raw(path, std::ios::binary);
  raw.seekg(0, std::ios::end);
  const auto size = static_cast<uint64_t>(std::max<std::streamoff>(raw.tellg(), 0));
  WarnIfTruncated(
      WavShortfall(
          [&](uint64_t at, size_t n) {
            std::string bytes(n, '\0');
            raw.clear();
            raw.seekg(static_cast<std::streamoff>(at));
            raw.read(bytes.data(), static_cast<std::streamsize>(n));
            bytes.resize(static_cast<size_t>(std::max<std::streamsize>(raw.gcount(), 0)));
            return bytes;
          },
          size),
      path);
  return ReadSound(sound.file, info, path, options);
}

// Standard input: a sound file when libsndfile recognises one, else text.
Signal ReadStandardInput(const DemoOptions& options) {
  const std::string name = "standard input";
  std::string bytes((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (bytes.empty()) throw DemoError(name + ": the signal is empty (no samples)");
  MemoryFile memory{&bytes};
  SF_VIRTUAL_IO io = MemoryIo();
  SF_INFO info{};
  SoundFile sound;
  sound.file = sf_open_virtual(&io, SFM_READ, &info, &memory);
  if (sound.file != nullptr) {
    WarnIfTruncated(
        WavShortfall([&](uint64_t at, size_t n) { return bytes.substr(at, n); }, bytes.size()),
        name);
    return ReadSound(sound.file, info, name, options);
  }
  std::istringstream text(bytes);
  return ReadTextSignal(text, name, options);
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
  Signal signal;
  if (path == "-") {
    signal = ReadStandardInput(options);
    signal.name = "standard input";
  } else {
    // Say plainly when the file is missing, before a reader gives its own wording.
    std::ifstream probe(path);
    if (!probe) throw DemoError("cannot open '" + path + "': " + std::strerror(errno));
    signal =
        IsTextFile(path) ? ReadTextSignal(probe, path, options) : ReadSoundSignal(path, options);
    const size_t slash = path.rfind('/');
    signal.name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return signal;
}

void KeepTimeRange(const DemoOptions& options, Signal* signal) {
  const double total = static_cast<double>(signal->samples.size());
  const double first = std::round(options.start * signal->sampleRate);
  if (first >= total) {
    char text[160];
    std::snprintf(text, sizeof(text), "--start %g s is at or past the end of the signal (%.3f s)",
                  options.start, total / signal->sampleRate);
    throw DemoError(text, kExitUsage);
  }
  double end = total;
  if (options.duration)
    end = std::min(total, first + std::round(*options.duration * signal->sampleRate));
  if (end <= first) end = first + 1;  // a duration shorter than a sample keeps one
  const auto begin = static_cast<size_t>(first), stop = static_cast<size_t>(end);
  if (begin > 0 || stop < signal->samples.size()) {
    signal->samples = std::vector<double>(signal->samples.begin() + static_cast<ptrdiff_t>(begin),
                                          signal->samples.begin() + static_cast<ptrdiff_t>(stop));
  }
  signal->startSample = begin;
  if (std::all_of(signal->samples.begin(), signal->samples.end(),
                  [](double x) { return x == 0.0; })) {
    Warn("the signal is silent (every sample analysed is 0): the pictures are blank");
  }
}

}  // namespace demo
