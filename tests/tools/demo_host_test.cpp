// Runs the built demo host as a user would and checks what it leaves behind: pictures whose
// PNG header gives the size the options call for, matrix files of the right shape with their
// axes, the instantaneous-frequency curve of a chirp on the chirp and broken across silence, a
// one-line message with exit status 2 and nothing written for every bad setting, warnings that
// do not stop the work, and no file under its final name when a writer fails midway.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/tools/run_program.h"
#include "tools/demo_host/figure_layout.h"

namespace {

using zel::test::MakeTempDir;
using zel::test::RunProgram;
using zel::test::RunResult;

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Width and height from the IHDR chunk, which follows the 8-byte signature: length (4),
// "IHDR" (4), width and height as big-endian uint32.
bool PngSize(const std::string& path, uint32_t* width, uint32_t* height) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof(head))) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!std::equal(kSignature, kSignature + 8, head)) return false;
  if (std::string(reinterpret_cast<char*>(head) + 12, 4) != "IHDR") return false;
  auto be32 = [&](int at) {
    return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) |
           (uint32_t{head[at + 2]} << 8) | uint32_t{head[at + 3]};
  };
  *width = be32(16);
  *height = be32(20);
  return true;
}

// The shape in an .npy header, e.g. "(110, 256)"; and the file's size must match it.
std::string NpyShape(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) return "not npy";
  const size_t headerLength =
      static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]);
  const std::string header = bytes.substr(10, headerLength);
  std::smatch match;
  if (!std::regex_search(header, match, std::regex(R"(\((\d+)(?:, (\d+)|,)\))"))) {
    return "no shape";
  }
  const size_t elements =
      std::stoul(match[1]) * (match[2].matched ? std::stoul(match[2]) : size_t{1});
  if (bytes.size() != 10 + headerLength + 8 * elements) return "wrong data size";
  if (header.find("'<f8'") == std::string::npos) return "not float64";
  return match[0];
}

std::string Shape(int rows, int cols) {
  char text[32];
  std::snprintf(text, sizeof(text), "(%d, %d)", rows, cols);
  return text;
}

// The picture's size follows the plot size asked for (800 × 400 unless -x and -y say otherwise),
// never the matrix's shape.
void ExpectPicture(const std::string& path, int plotWidth = 800, int plotHeight = 400) {
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(PngSize(path, &width, &height)) << path;
  const demo::FigureSize expected = demo::FigureSizeFor(plotWidth, plotHeight);
  EXPECT_EQ(width, static_cast<uint32_t>(expected.width)) << path;
  EXPECT_EQ(height, static_cast<uint32_t>(expected.height)) << path;
}

std::vector<std::vector<double>> ReadCsv(const std::string& path, bool skipHeader) {
  std::ifstream in(path);
  std::vector<std::vector<double>> rows;
  std::string line;
  if (skipHeader) std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> row;
    std::stringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ',')) row.push_back(std::stod(field));
    rows.push_back(row);
  }
  return rows;
}

// A WAV file of interleaved channels: 16-bit PCM (format 1) or 32-bit float (format 3).
template <class Sample>
void WriteWav(const std::string& path, int channels, int rate,
              const std::vector<Sample>& interleaved) {
  constexpr uint16_t kFormat = std::is_floating_point_v<Sample> ? 3 : 1;
  constexpr uint16_t kBytes = sizeof(Sample);
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const uint32_t dataBytes = static_cast<uint32_t>(interleaved.size() * kBytes);
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(kFormat);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * kBytes));
  u16(static_cast<uint16_t>(channels * kBytes));
  u16(8 * kBytes);
  out.write("data", 4);
  u32(dataBytes);
  out.write(reinterpret_cast<const char*>(interleaved.data()), dataBytes);
}

class DemoHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("demo_host");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

// 0.25 s of the built-in signal at 8 kHz with the default settings (window 256, step 16,
// 512 bins): 2000 samples, spectrogram rows (2000 - 256)/16 + 1 = 110, distribution rows
// 2000/16 = 125, and 256 columns (a real signal shows half of the bins).
TEST_F(DemoHostTest, DefaultSettingsWriteEveryPictureAndMatrix) {
  const RunResult run =
      RunProgram("demo_host", "--seconds 0.25 --matrix npy --out " + dir_ + "/pictures");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  struct Expected {
    const char* name;
    const char* stem;
    int rows;
    int cols;
    bool alwaysThere;  // entry points that every libchirpa exports by now
  };
  const Expected kExpected[] = {
      {"spectrogram", "spectrogram", 110, 256, true},
      {"reassigned", "reassigned", 110, 256, true},
      {"ifreq", "instantaneous_frequency", 110, 256, true},
      {"wigner-ville", "wigner_ville", 125, 256, false},
      {"choi-williams", "choi_williams", 125, 256, false},
      {"cone", "cone", 125, 256, false},
      {"gabor", "gabor", 125, 256, false},
      {"adaptive", "adaptive_spectrogram", 125, 256, false},
      {"gabor-sp0", "gabor_spectrogram_0", 125, 256, false},
      {"gabor-sp2", "gabor_spectrogram_2", 125, 256, false},
      {"gabor-sp4", "gabor_spectrogram_4", 125, 256, false},
  };
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.name);
    const std::string stem = dir_ + "/pictures/" + e.stem;
    // A representation whose entry point the library lacks is skipped with a note, and only
    // the families still being added may be missing.
    const bool skipped = std::regex_search(
        run.output, std::regex(std::string("(^|\n)") + e.name + " +skipped: .* does not export"));
    if (skipped) {
      EXPECT_FALSE(e.alwaysThere) << run.output;
      EXPECT_FALSE(Exists(stem + ".png"));
      continue;
    }
    ExpectPicture(stem + ".png");
    const bool curve = std::string(e.name) == "ifreq";
    EXPECT_EQ(NpyShape(stem + ".npy"), Shape(e.rows, curve ? 2 : e.cols));
    if (!curve) {
      EXPECT_EQ(NpyShape(stem + "_times.npy"), "(" + std::to_string(e.rows) + ",)");
      EXPECT_EQ(NpyShape(stem + "_frequencies.npy"), "(" + std::to_string(e.cols) + ",)");
    }
  }
  EXPECT_NE(run.output.find("pictures are in " + dir_ + "/pictures"), std::string::npos)
      << run.output;
}

// A text signal of 1000 samples, window 128, step 32, 64 bins: (1000 - 128)/32 + 1 = 28 rows
// of 32 columns, stored under a header row of the 32 bins' frequencies (0, 125, ... Hz at the
// default 8000 Hz) and each after its time (the frame's centre, (32 r + 63.5) / 8000 s).
TEST_F(DemoHostTest, TextSignalWithCsvMatrix) {
  const std::string signal = dir_ + "/signal.txt";
  {
    std::ofstream out(signal);
    out << "# one sample per line\n";
    for (int n = 0; n < 1000; ++n) out << std::sin(0.3 * n) << "\n";
  }
  const RunResult run =
      RunProgram("demo_host", signal + " --window-length 128 --step 32 --bins 64 --only " +
                                  "spectrogram --matrix csv --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  ExpectPicture(dir_ + "/spectrogram.png");
  std::ifstream csv(dir_ + "/spectrogram.csv");
  std::string header;
  std::getline(csv, header);
  std::string expectedHeader = "time_s";
  for (int c = 0; c < 32; ++c) expectedHeader += "," + std::to_string(125 * c);
  EXPECT_EQ(header, expectedHeader);
  const auto rows = ReadCsv(dir_ + "/spectrogram.csv", true);
  ASSERT_EQ(rows.size(), 28u);
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 33u);
    EXPECT_DOUBLE_EQ(rows[r][0], (32.0 * r + 63.5) / 8000.0);
  }
  EXPECT_FALSE(Exists(dir_ + "/reassigned.png")) << "--only makes just what it names";
}

// The chirp alone sweeps 100 Hz to 1900 Hz over its length, here 0.5 s: f(t) = 100 + 3600 t.
// Away from the ends (where the window runs off the signal) the curve stays on it.
TEST_F(DemoHostTest, InstantaneousFrequencyOfAChirpFollowsIt) {
  const RunResult run = RunProgram(
      "demo_host", "--builtin chirp --seconds 0.5 --only ifreq --matrix csv --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const auto rows = ReadCsv(dir_ + "/instantaneous_frequency.csv", true);
  ASSERT_EQ(rows.size(), (4000u - 256u) / 16u + 1u);
  for (size_t i = 10; i + 10 < rows.size(); ++i) {
    const double t = rows[i][0], f = rows[i][1];
    EXPECT_NEAR(f, 100.0 + 3600.0 * t, 10.0) << "at " << t << " s";
  }
}

TEST_F(DemoHostTest, SoundFileChannelIsChosen) {
  // Channel 1 silent, channel 2 a tone: only channel 2 has a spectrogram worth the name, but
  // both read; a third channel does not exist.
  std::vector<int16_t> samples;
  for (int n = 0; n < 2000; ++n) {
    samples.push_back(0);
    samples.push_back(static_cast<int16_t>(10000 * std::sin(0.5 * n)));
  }
  const std::string wav = dir_ + "/two.wav";
  WriteWav(wav, 2, 8000, samples);
  const RunResult second =
      RunProgram("demo_host", wav + " --channel 2 --only spectrogram --out " + dir_);
  ASSERT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_NE(second.output.find("channel 2 of 2"), std::string::npos) << second.output;
  ExpectPicture(dir_ + "/spectrogram.png");

  const RunResult third = RunProgram("demo_host", wav + " --channel 3 --out " + dir_);
  EXPECT_EQ(third.exitStatus, 1) << third.output;
  EXPECT_NE(third.output.find("no channel 3"), std::string::npos) << third.output;
}

TEST_F(DemoHostTest, BadInputGivesAMessageAndNonZeroExit) {
  {
    std::ofstream(dir_ + "/empty.txt");
    std::ofstream(dir_ + "/comments.txt") << "# nothing but a comment\n\n";
    std::ofstream(dir_ + "/words.txt") << "0.5\nhello\n";
    std::ofstream(dir_ + "/noise.wav") << "this is not a sound file";
    std::vector<float> withNaN(3000, 0.25f);
    withNaN[1234] = std::numeric_limits<float>::quiet_NaN();
    WriteWav(dir_ + "/nan.wav", 1, 8000, withNaN);
    WriteWav(dir_ + "/silent.wav", 1, 8000, std::vector<int16_t>{});
    std::ofstream(dir_ + "/a_file") << "not a folder";
    // A huge line with raw bytes is quoted back short and printable.
    std::ofstream(dir_ + "/binary.txt") << "0.5\n\x01\x02" << std::string(100000, 'z') << "\n";
  }
  struct Case {
    std::string args;
    int exitStatus;
    std::vector<std::string> said;  // all of these appear in the output
  };
  const Case kCases[] = {
      {dir_ + "/missing.wav", 1, {"cannot open", "missing.wav", "No such file"}},
      {dir_ + "/empty.txt", 1, {"empty.txt", "empty"}},
      {dir_ + "/comments.txt", 1, {"comments.txt", "empty"}},
      {dir_ + "/words.txt", 1, {"words.txt", "line 2", "hello"}},
      {dir_ + "/noise.wav", 1, {"noise.wav", "sound file"}},
      {dir_ + "/nan.wav", 1, {"nan.wav", "sample 1234", "not a finite number"}},
      {dir_ + "/silent.wav", 1, {"silent.wav", "empty"}},
      {dir_ + "/binary.txt",
       1,
       {"binary.txt", "line 2", "'??zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...'"}},
      {"--rate 1e300 --seconds 1", 2, {"--rate", "--seconds", "at most"}},
      {"--rate 1e7 --seconds 600", 2, {"--rate", "--seconds", "at most"}},
      {"--bins twelve", 2, {"--bins", "twelve"}},
      {"--bins 4194304", 2, {"--bins can be at most"}},
      {"--window-length 100000000", 2, {"--window-length can be at most"}},
      {"--seconds 10 --step 1 --bins 16384", 2, {"--step", "million cells"}},
      {"--only waterfall", 2, {"waterfall"}},
      {"--frobnicate", 2, {"unknown option", "--frobnicate"}},
      {"--clip-low 0.6 --clip-high 0.5", 2, {"--clip-low"}},
      {"--library " + dir_ + "/nowhere.so", 1, {"cannot load libchirpa", "nowhere.so"}},
      {"--seconds 0.25 --out " + dir_ + "/a_file", 1, {"a_file", "not a folder"}},
      {"--seconds 0.25 --out " + dir_ + "/a_file/below", 1, {"cannot make the output folder"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const bool hasOut = c.args.find("--out") != std::string::npos;
    const RunResult run =
        RunProgram("demo_host", hasOut ? c.args : c.args + " --out " + dir_ + "/out");
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
    EXPECT_LT(run.output.size(), 2000u) << "a message this long floods the terminal";
    for (const std::string& text : c.said) {
      EXPECT_NE(run.output.find(text), std::string::npos) << "missing '" << text << "' in\n"
                                                          << run.output;
    }
  }
}

// A representation without a single row is said to be empty, and nothing is written for it.
TEST_F(DemoHostTest, EmptyRepresentationWritesNothing) {
  const RunResult run = RunProgram(
      "demo_host", "--only wigner-ville --step 4096 --seconds 0.25 --matrix csv --out " + dir_);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("empty"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("nothing written"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/wigner_ville.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/wigner_ville.csv"));
}

TEST_F(DemoHostTest, HelpNamesEveryRepresentation) {
  const RunResult run = RunProgram("demo_host", "--help");
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* name : {"Usage:", "spectrogram", "reassigned", "ifreq", "wigner-ville",
                           "choi-williams", "cone", "--bins", "--matrix", "Exit status"}) {
    EXPECT_NE(run.output.find(name), std::string::npos) << name;
  }
}

// Every bad setting is refused before any work: one line naming the option, exit status 2, and
// not even the output folder is made. The last cases depend on the signal (200 samples of the
// built-in signal at 8000 Hz, 0.025 s) and are still checked before anything is computed.
TEST_F(DemoHostTest, BadSettingsAreRefusedBeforeAnyWork) {
  struct Case {
    std::string args;
    std::string named;  // the option the message names
  };
  const Case kCases[] = {
      {"--bins 12", "--bins"},
      {"--bins 1", "--bins"},
      {"--bins 0", "--bins"},
      {"--bins -512", "--bins"},
      {"--step 0", "--step"},
      {"--step -16", "--step"},
      {"--step 48", "--step must be a power of two for choi-williams and cone"},
      {"--window-length 0", "--window-length"},
      {"--fmin -1", "--fmin"},
      {"--fmax 0", "--fmax"},
      {"--fmin 3000 --fmax 2000", "--fmax must be above --fmin"},
      {"-x 10", "-x"},
      {"--height 100000", "--height"},
      {"-z 0", "-z"},
      {"--start -1", "--start"},
      {"--duration 0", "--duration"},
      {"--clip-low 0.6 --clip-high 0.5", "--clip-low"},
      {"--seconds 0", "--seconds"},
      {"--only waterfall", "waterfall"},
      {"--only spectrogram --only waterfall", "waterfall"},
      {"--seconds 0.025 --window-length 300 --only spectrogram", "--window-length 300"},
      {"--seconds 0.025 --start 0.5", "--start 0.5"},
      {"--seconds 0.025 --window-length 64 --fmin 3995", "--fmin 3995"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir_ + "/out";
    const RunResult run = RunProgram("demo_host", c.args + " --out " + out);
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_EQ(run.output.rfind("demo_host: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(c.named), std::string::npos) << run.output;
    EXPECT_FALSE(Exists(out)) << "nothing is written for a refused setting";
  }
  // With choi-williams and cone left out, a step that is not a power of two is fine.
  const RunResult run =
      RunProgram("demo_host", "--seconds 0.1 --step 48 --only spectrogram --out " + dir_);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
}

// Options that are ignored or conflict, and inputs that are suspect, give one warning line
// each on standard error; the work goes on.
TEST_F(DemoHostTest, WarningsDoNotStopTheWork) {
  std::vector<int16_t> tone;
  for (int n = 0; n < 2000; ++n) tone.push_back(static_cast<int16_t>(8000 * std::sin(0.3 * n)));
  WriteWav(dir_ + "/tone.wav", 1, 8000, tone);
  // The same file with its data chunk's size claiming twice the samples present.
  {
    std::ifstream in(dir_ + "/tone.wav", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const uint32_t claimed = 2 * 2 * 2000;
    std::memcpy(bytes.data() + 40, &claimed, 4);
    std::ofstream(dir_ + "/cut.wav", std::ios::binary) << bytes;
    std::ofstream silent(dir_ + "/silent.txt");
    for (int n = 0; n < 1000; ++n) silent << "0\n";
    // Samples of 1e200 are finite, their powers (1e400) are not.
    std::ofstream huge(dir_ + "/huge.txt");
    for (int n = 0; n < 1000; ++n) huge << 1e200 * std::sin(0.3 * n) << "\n";
  }
  struct Case {
    std::string args;
    std::string said;
  };
  const Case kCases[] = {
      {"--seconds 0.1 --db --linear", "warning: --db and --linear conflict"},
      {"--seconds 0.1 --linear -z 40", "warning: -z is ignored"},
      {"--seconds 0.1 --linear --dbfs", "warning: --dbfs is ignored"},
      {"--seconds 0.1 --channel 2", "warning: --channel and --mono are ignored"},
      {dir_ + "/tone.wav --rate 44100", "warning: --rate is ignored"},
      {dir_ + "/tone.wav --seconds 3", "warning: --seconds is ignored"},
      {dir_ + "/tone.wav --mono --channel 1", "warning: --channel is ignored"},
      {dir_ + "/cut.wav", "warning: '" + dir_ + "/cut.wav' is truncated"},
      {dir_ + "/silent.txt --window-length 128", "warning: the signal is silent"},
      {dir_ + "/silent.txt --window-length 128 --mono",
       "warning: --channel and --mono are ignored: text"},
      {"--seconds 0.1 --fmax 10000", "warning: --fmax 10000 Hz is above"},
      {dir_ + "/huge.txt --window-length 128", "warning: spectrogram: "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const RunResult run =
        RunProgram("demo_host", c.args + " --only spectrogram --out " + dir_ + "/out");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("demo_host: " + c.said), std::string::npos) << run.output;
    EXPECT_TRUE(Exists(dir_ + "/out/spectrogram.png"));
    std::filesystem::remove_all(dir_ + "/out");
  }
  // A whole file, a text file of sound and the default options warn of nothing.
  for (const std::string& args : {dir_ + "/tone.wav", std::string("--seconds 0.1")}) {
    const RunResult run =
        RunProgram("demo_host", args + " --only spectrogram --out " + dir_ + "/out");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
  }
}

// The files in a folder, hidden ones (the temporary files) included.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer that fails midway (the file size limit, standing in for a full disk) leaves nothing
// under the final name, and no temporary file either: the picture of the representation whose
// matrix failed is not published. The limit is counted in 512-byte blocks by sh, in 1024-byte
// blocks by bash; either way the small picture fits and the 110 × 256 CSV (about 600 kB) does
// not. With SIGXFSZ ignored the write fails with EFBIG and the program says so; with it left
// alone the signal ends the program, whose handler removes the temporary files first.
TEST_F(DemoHostTest, AWriterThatFailsMidwayLeavesNoFile) {
  struct Case {
    std::string before;
    int exitStatus;  // -1: killed by the signal
    std::string said;
  };
  const Case kCases[] = {
      {"trap '' XFSZ; ulimit -f 40;", 1, "spectrogram: cannot write '"},
      {"ulimit -f 40;", -1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    const std::string out = dir_ + "/out";
    const RunResult run = RunProgram(
        "demo_host", "--seconds 0.25 --only spectrogram -x 64 -y 64 --matrix csv --out " + out,
        c.before);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
    EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    EXPECT_TRUE(Exists(out)) << "the folder is made before the work";
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{}) << run.output;
    std::filesystem::remove_all(out);
  }
  // Without the limit the same run publishes both files, and nothing else.
  const RunResult run =
      RunProgram("demo_host", "--seconds 0.25 --only spectrogram -x 64 -y 64 --matrix csv --out " +
                                  dir_ + "/out");
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_EQ(FilesIn(dir_ + "/out"),
            (std::vector<std::string>{"spectrogram.csv", "spectrogram.png"}));
}

// Ctrl-C while a matrix file is being written: the program dies of the signal, and neither the
// file nor the representation's finished picture is left behind, under any name. The signal is
// sent as soon as the temporary file of the CSV (about 80 MB when complete) appears.
TEST_F(DemoHostTest, InterruptedWhileWritingLeavesNoFile) {
  const std::string out = dir_ + "/out";
  // Through the emulator where the tests run in one (the prefix is empty natively); the
  // emulator passes the signal on and dies of it as the program does.
  std::vector<std::string> words;
  std::istringstream prefix(ZEL_RUN_PREFIX);
  for (std::string word; prefix >> word;) words.push_back(word);
  words.push_back(std::string(ZEL_BIN_DIR) + "/demo_host");
  for (const char* word : {"--seconds", "60", "--step", "4", "--bins", "64", "--only",
                           "spectrogram", "--matrix", "csv", "--out"}) {
    words.push_back(word);
  }
  words.push_back(out);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    freopen("/dev/null", "w", stdout);
    execv(argv[0], argv.data());
    _exit(127);
  }
  bool seen = false;
  for (int tries = 0; tries < 600000 && !seen; ++tries) {
    for (const std::string& name : FilesIn(out))
      seen = seen || name.rfind(".spectrogram.csv.", 0) == 0;
    if (!seen) usleep(100);
  }
  ASSERT_TRUE(seen) << "the CSV's temporary file never appeared";
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{});
}

// The picture's size is the plot size asked for plus the margins, whatever the matrix's shape
// (a long window's 4096 bins, a short signal's few rows); the frequency and time ranges choose
// the matrix's columns and rows, as its axes in the CSV file show.
TEST_F(DemoHostTest, SizeAndRangeOptionsShapeThePicture) {
  struct Case {
    std::string args;
    int plotWidth, plotHeight;
    double lowHz, highHz;  // the frequencies stored lie in [lowHz, highHz]
    double firstTime, lastTime;
    int cols;  // columns stored
  };
  // 8000 Hz, 512 bins: bins every 15.625 Hz. Window 256, step 16: frame centres at
  // start + (16 r + 127.5) / 8000 s.
  const Case kCases[] = {
      {"", 800, 400, 0.0, 3984.375, 127.5 / 8000, (16 * 109 + 127.5) / 8000, 256},
      {"-x 300 -y 200", 300, 200, 0.0, 3984.375, 127.5 / 8000, (16 * 109 + 127.5) / 8000, 256},
      {"--width=1200 --height=128 --fmin 500 --fmax 1000", 1200, 128, 500.0, 1000.0, 127.5 / 8000,
       (16 * 109 + 127.5) / 8000, 33},
      {"--fmin 1000 --fmax 1500 --log-frequency", 800, 400, 1000.0, 1500.0, 127.5 / 8000,
       (16 * 109 + 127.5) / 8000, 33},
      {"--start 0.1 --duration 0.1", 800, 400, 0.0, 3984.375, 0.1 + 127.5 / 8000,
       0.1 + (16 * 34 + 127.5) / 8000, 256},
      {"--window-length 1024 --bins 4096 --step 256", 800, 400, 0.0, 3999.0234375, 511.5 / 8000,
       (256 * 3 + 511.5) / 8000, 2048},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const std::string out = dir_ + "/out";
    const RunResult run = RunProgram(
        "demo_host", "--seconds 0.25 --only spectrogram --matrix csv " + c.args + " --out " + out);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    ExpectPicture(out + "/spectrogram.png", c.plotWidth, c.plotHeight);
    std::ifstream csv(out + "/spectrogram.csv");
    std::string header;
    std::getline(csv, header);
    std::vector<double> hertz;
    std::stringstream fields(header.substr(header.find(',') + 1));
    for (std::string field; std::getline(fields, field, ',');) hertz.push_back(std::stod(field));
    ASSERT_EQ(static_cast<int>(hertz.size()), c.cols);
    // The columns drawn are those whose cells reach into the range: centres within half a bin.
    const double halfBin = 8000.0 / (2 * (c.args.find("4096") != std::string::npos ? 4096 : 512));
    EXPECT_GE(hertz.front(), c.lowHz - halfBin);
    EXPECT_LE(hertz.front(), c.lowHz + halfBin);
    EXPECT_GE(hertz.back(), c.highHz - halfBin);
    EXPECT_LE(hertz.back(), c.highHz + halfBin);
    const auto rows = ReadCsv(out + "/spectrogram.csv", true);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front()[0], c.firstTime, 1e-12);
    EXPECT_NEAR(rows.back()[0], c.lastTime, 1e-12);
    std::filesystem::remove_all(out);
  }
}

// The decibel options: -z sets the range drawn below the top, which is the peak or, with
// --dbfs, the power of a full-scale sine at a bin's centre (Hann 256, 512 bins: (127.5)² / 2048).
// A sine of amplitude 0.5 there reads 20 log10(0.5) = -6.02 dBFS; the lowest value stored is
// the bottom of the range.
TEST_F(DemoHostTest, DecibelRangeAndFullScaleReference) {
  const std::string signal = dir_ + "/half.txt";
  {
    std::ofstream out(signal);
    out.precision(17);
    for (int n = 0; n < 2000; ++n) out << 0.5 * std::sin(2 * M_PI * 64 * n / 512.0) << "\n";
  }
  struct Case {
    std::string args;
    double top, bottom;
  };
  const Case kCases[] = {
      {"", 0.0, -70.0},
      {"-z 40", 0.0, -40.0},
      {"--dbfs", -6.0206, -70.0},
      {"--dbfs -z 100", -6.0206, -100.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args);
    const RunResult run = RunProgram(
        "demo_host", signal + " --only spectrogram --matrix csv " + c.args + " --out " + dir_);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    double top = -1e300, bottom = 1e300;
    for (const auto& row : ReadCsv(dir_ + "/spectrogram.csv", true)) {
      for (size_t i = 1; i < row.size(); ++i) {
        top = std::max(top, row[i]);
        bottom = std::min(bottom, row[i]);
      }
    }
    EXPECT_NEAR(top, c.top, 1e-3);
    EXPECT_DOUBLE_EQ(bottom, c.bottom);
  }
}

// Wigner-Ville of the built-in signal: on the real signal the cross-terms between positive and
// negative frequencies draw a line at 375 Hz, which the analytic signal (the default) does not
// have.
TEST_F(DemoHostTest, DistributionsUseTheAnalyticSignalByDefault) {
  auto meanAt375 = [&](const std::string& flag) {
    const RunResult run =
        RunProgram("demo_host", "--seconds 0.25 --only wigner-ville --linear --matrix csv " + flag +
                                    " --out " + dir_);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const auto rows = ReadCsv(dir_ + "/wigner_ville.csv", true);
    double sum = 0.0;
    for (const auto& row : rows) sum += std::fabs(row.at(1 + 24));  // bin 24: 375 Hz
    return sum / static_cast<double>(rows.size());
  };
  const double byDefault = meanAt375(""), analytic = meanAt375("--analytic");
  const double real = meanAt375("--real");
  EXPECT_EQ(byDefault, analytic);
  EXPECT_GT(real, 0.5);
  EXPECT_LT(analytic, real / 20.0);
}

// A tone, a second of silence and the tone again: the curve has no frequency (NaN, a break in
// the picture) for the frames that lie wholly in the silence, and one on the tone elsewhere.
TEST_F(DemoHostTest, InstantaneousFrequencyBreaksInSilence) {
  const std::string signal = dir_ + "/gap.txt";
  {
    std::ofstream out(signal);
    for (int n = 0; n < 12000; ++n) {
      out << (n >= 2000 && n < 10000 ? 0.0 : std::sin(2 * M_PI * 1000.0 * n / 8000.0)) << "\n";
    }
  }
  const RunResult run =
      RunProgram("demo_host", signal + " --only ifreq --matrix csv --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const auto rows = ReadCsv(dir_ + "/instantaneous_frequency.csv", true);
  ASSERT_EQ(rows.size(), (12000u - 256u) / 16u + 1u);
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t first = 16 * r, last = first + 255;
    SCOPED_TRACE(r);
    if (first >= 2000 && last < 10000) {
      EXPECT_TRUE(std::isnan(rows[r][1]));
    } else if (last < 1900 || first > 10100) {
      EXPECT_NEAR(rows[r][1], 1000.0, 1.0);
    }
  }
}

// Repeated --only options add up; --mono mixes the channels (here opposite, so the mix is
// silent); '-' reads standard input; --version needs no library.
TEST_F(DemoHostTest, OnlyMonoStandardInputAndVersion) {
  std::vector<int16_t> opposite;
  for (int n = 0; n < 2000; ++n) {
    const auto v = static_cast<int16_t>(8000 * std::sin(0.3 * n));
    opposite.push_back(v);
    opposite.push_back(static_cast<int16_t>(-v));
  }
  const std::string wav = dir_ + "/opposite.wav";
  WriteWav(wav, 2, 8000, opposite);

  const RunResult both = RunProgram(
      "demo_host", "--seconds 0.1 --only spectrogram --only ifreq --out " + dir_ + "/both");
  ASSERT_EQ(both.exitStatus, 0) << both.output;
  EXPECT_EQ(FilesIn(dir_ + "/both"),
            (std::vector<std::string>{"instantaneous_frequency.png", "spectrogram.png"}));

  const RunResult mono =
      RunProgram("demo_host", wav + " --mono --only spectrogram --out " + dir_ + "/mono");
  EXPECT_EQ(mono.exitStatus, 0) << mono.output;
  EXPECT_NE(mono.output.find("mix of 2 channels"), std::string::npos) << mono.output;
  EXPECT_NE(mono.output.find("warning: the signal is silent"), std::string::npos) << mono.output;

  const RunResult piped =
      RunProgram("demo_host", "- --channel 2 --only spectrogram --out " + dir_ + "/in < " + wav);
  EXPECT_EQ(piped.exitStatus, 0) << piped.output;
  EXPECT_NE(piped.output.find("standard input, channel 2 of 2"), std::string::npos) << piped.output;
  EXPECT_EQ(piped.output.find("warning"), std::string::npos) << piped.output;

  // Standard input that is not a sound file is read as text, at --rate.
  {
    std::ofstream out(dir_ + "/samples.txt");
    for (int n = 0; n < 1000; ++n) out << std::sin(0.3 * n) << "\n";
  }
  const RunResult text = RunProgram("demo_host", "- --rate 1000 --only spectrogram --out " + dir_ +
                                                     "/text < " + dir_ + "/samples.txt");
  EXPECT_EQ(text.exitStatus, 0) << text.output;
  EXPECT_NE(text.output.find("standard input: 1000 samples at 1000 Hz"), std::string::npos)
      << text.output;

  const RunResult version = RunProgram("demo_host", "--version --library " + dir_ + "/nowhere.so");
  EXPECT_EQ(version.exitStatus, 0) << version.output;
  EXPECT_TRUE(std::regex_match(version.output, std::regex("demo_host \\d+\\.\\d+\\.\\d+\n")))
      << version.output;
}

// A folder that exists but takes no file, even from root (sysfs): refused before any work.
TEST_F(DemoHostTest, AFolderThatTakesNoFileIsRefusedBeforeAnyWork) {
  const std::string folder = "/sys/kernel";
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    GTEST_SKIP() << folder << " is not here";
  }
  const RunResult run =
      RunProgram("demo_host", "--seconds 0.25 --only spectrogram --out " + folder);
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_NE(run.output.find("cannot write into the output folder '" + folder + "'"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("computed in"), std::string::npos) << "work started:\n" << run.output;
}

// --estimate times each representation on the signal's start and says how long the run will
// take; --progress prints a line at every tenth of that time off a terminal. The estimate must
// be of the right size: within a factor of 5 of the time then taken (the cone's cost is scaled
// from 32768 samples to 65536, a power of two, as its transforms are).
TEST_F(DemoHostTest, EstimateBeforeTheRunAndProgressDuringIt) {
  const RunResult run = RunProgram("demo_host",
                                   "--seconds 2.5 --rate 20000 --only spectrogram,cone --estimate "
                                   "--progress --out " +
                                       dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  std::smatch estimate, taken;
  ASSERT_TRUE(std::regex_search(
      run.output, estimate,
      std::regex("estimate: about .* of computing \\(spectrogram .*, cone ([0-9.]+) s\\), "
                 "timed on the first 32768 samples")))
      << run.output;
  ASSERT_TRUE(std::regex_search(run.output, taken,
                                std::regex("cone +[0-9.]+ s \\(computed in ([0-9.]+) s\\)")))
      << run.output;
  const double estimated = std::stod(estimate[1]), computed = std::stod(taken[1]);
  EXPECT_GT(estimated, computed / 5) << run.output;
  EXPECT_LT(estimated, computed * 5) << run.output;
  // Progress lines come before the cone's result, in rising tenths below 100 %.
  const std::regex line("cone +computing\\.\\.\\. ([0-9]+) %\n");
  int last = 0, lines = 0;
  for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), line);
       it != std::sregex_iterator(); ++it) {
    const int percent = std::stoi((*it)[1]);
    EXPECT_GT(percent, last);
    EXPECT_EQ(percent % 10, 0);
    EXPECT_LT(percent, 100);
    EXPECT_LT(static_cast<size_t>(it->position()), static_cast<size_t>(taken.position()));
    last = percent;
    ++lines;
  }
  EXPECT_GE(lines, 1) << run.output;
  // Without --estimate a signal this short gets none.
  const RunResult quiet =
      RunProgram("demo_host", "--seconds 2.5 --rate 20000 --only spectrogram --out " + dir_);
  EXPECT_EQ(quiet.output.find("estimate"), std::string::npos) << quiet.output;
}

}  // namespace
