// Runs the built demo host as a user would and checks what it leaves behind: pictures whose
// PNG header gives the size that the matrix and the figure layout call for, matrix files of
// the right shape, the instantaneous-frequency curve of a chirp on the chirp, and a clear
// message with a non-zero exit status for every kind of bad input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "tools/demo_host/figure_layout.h"

namespace {

struct RunResult {
  int exitStatus;  // -1 when the program did not exit normally (a crash)
  std::string output;
};

RunResult RunDemo(const std::string& args) {
  const std::string command =
      std::string(ZEL_RUN_PREFIX) + ZEL_BIN_DIR + "/demo_host " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::string MakeTempDir() {
  std::string pattern = ::testing::TempDir() + "demo_host_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : std::string();
}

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
  if (!std::regex_search(header, match, std::regex(R"(\((\d+), (\d+)\))"))) return "no shape";
  const size_t elements = std::stoul(match[1]) * std::stoul(match[2]);
  if (bytes.size() != 10 + headerLength + 8 * elements) return "wrong data size";
  if (header.find("'<f8'") == std::string::npos) return "not float64";
  return match[0];
}

std::string Shape(int rows, int cols) {
  char text[32];
  std::snprintf(text, sizeof(text), "(%d, %d)", rows, cols);
  return text;
}

void ExpectPicture(const std::string& path, int rows, int cols) {
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(PngSize(path, &width, &height)) << path;
  const demo::FigureSize expected = demo::FigureSizeFor(rows, cols);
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
    dir_ = MakeTempDir();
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
  const RunResult run = RunDemo("--seconds 0.25 --matrix npy --out " + dir_ + "/pictures");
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
    ExpectPicture(stem + ".png", e.rows, e.cols);
    const bool curve = std::string(e.name) == "ifreq";
    EXPECT_EQ(NpyShape(stem + ".npy"), Shape(e.rows, curve ? 2 : e.cols));
  }
  EXPECT_NE(run.output.find("pictures are in " + dir_ + "/pictures"), std::string::npos)
      << run.output;
}

// A text signal of 1000 samples, window 128, step 32, 64 bins: (1000 - 128)/32 + 1 = 28 rows
// of 32 columns, both below the figure's minimum plot size, so the cells are replicated.
TEST_F(DemoHostTest, TextSignalWithCsvMatrix) {
  const std::string signal = dir_ + "/signal.txt";
  {
    std::ofstream out(signal);
    out << "# one sample per line\n";
    for (int n = 0; n < 1000; ++n) out << std::sin(0.3 * n) << "\n";
  }
  const RunResult run = RunDemo(signal + " --window-length 128 --step 32 --bins 64 --only " +
                                "spectrogram --matrix csv --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  ExpectPicture(dir_ + "/spectrogram.png", 28, 32);
  const auto rows = ReadCsv(dir_ + "/spectrogram.csv", false);
  ASSERT_EQ(rows.size(), 28u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 32u);
  EXPECT_FALSE(Exists(dir_ + "/reassigned.png")) << "--only makes just what it names";
}

// The chirp alone sweeps 100 Hz to 1900 Hz over its length, here 0.5 s: f(t) = 100 + 3600 t.
// Away from the ends (where the window runs off the signal) the curve stays on it.
TEST_F(DemoHostTest, InstantaneousFrequencyOfAChirpFollowsIt) {
  const RunResult run =
      RunDemo("--builtin chirp --seconds 0.5 --only ifreq --matrix csv --out " + dir_);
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
  const RunResult second = RunDemo(wav + " --channel 2 --only spectrogram --out " + dir_);
  ASSERT_EQ(second.exitStatus, 0) << second.output;
  EXPECT_NE(second.output.find("channel 2 of 2"), std::string::npos) << second.output;
  ExpectPicture(dir_ + "/spectrogram.png", 110, 256);

  const RunResult third = RunDemo(wav + " --channel 3 --out " + dir_);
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
      {"--seconds 0.25 --bins 12 --only spectrogram", 1, {"ZelReSTFTSpH", "-42619", "bins"}},
      {"--seconds 0.25 --bins 12 --only wigner-ville", 1, {"ZelReWVDH", "-42603"}},
      {"--seconds 0.01 --only spectrogram", 1, {"shorter than the window", "-42601"}},
      {"--seconds 0.25 --step 0 --only reassigned", 1, {"-42619"}},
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
    const RunResult run = RunDemo(hasOut ? c.args : c.args + " --out " + dir_ + "/out");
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
  const RunResult run =
      RunDemo("--only wigner-ville --step 4096 --seconds 0.25 --matrix csv --out " + dir_);
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("empty"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("nothing written"), std::string::npos) << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/wigner_ville.png"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/wigner_ville.csv"));
}

TEST_F(DemoHostTest, HelpNamesEveryRepresentation) {
  const RunResult run = RunDemo("--help");
  EXPECT_EQ(run.exitStatus, 0);
  for (const char* name : {"Usage:", "spectrogram", "reassigned", "ifreq", "wigner-ville",
                           "choi-williams", "cone", "--bins", "--matrix", "Exit status"}) {
    EXPECT_NE(run.output.find(name), std::string::npos) << name;
  }
}

}  // namespace
