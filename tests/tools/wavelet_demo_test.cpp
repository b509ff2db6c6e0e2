// Runs the built wavelet demo as a user would: its two pictures, read back through libpng, put
// the chirp where the Morlet wavelet's scales say it is and draw one band per DWT level; bad
// options and a missing library give a one-line message, the right exit status and no picture.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tests/tools/run_program.h"

namespace {

using zel::test::MakeTempDir;
using zel::test::RunProgram;
using zel::test::RunResult;

// An 8-bit RGB picture read back with libpng.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  int Grey(int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return (rgb[at] + rgb[at + 1] + rgb[at + 2]) / 3;
  }
};

bool ReadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// The plot of the scalogram, found from the picture rather than restated from the layout: with
// the viridis map no level is pure black, so the plot's frame is the two rows that hold a long
// run of pure black pixels.
struct PlotArea {
  int left = 0, top = 0, width = 0, height = 0;
};

PlotArea FindFramedPlot(const Picture& picture) {
  auto black = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    return picture.rgb[at] == 0 && picture.rgb[at + 1] == 0 && picture.rgb[at + 2] == 0;
  };
  std::vector<int> edges;
  int left = 0, right = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0, run = 0; x < picture.width; ++x) {
      run = black(x, y) ? run + 1 : 0;
      if (run == picture.width / 3) {
        edges.push_back(y);
        left = x - run + 1;
        while (x + 1 < picture.width && black(x + 1, y)) ++x;
        right = x;
        break;
      }
    }
  }
  if (edges.size() != 2) return {};
  return {left + 1, edges[0] + 1, right - left - 1, edges[1] - edges[0] - 1};
}

TEST(WaveletDemo, ScalogramFollowsTheChirpAtTheMorletScales) {
  const std::string dir = MakeTempDir("wavelet_demo");
  ASSERT_FALSE(dir.empty());
  const RunResult run = RunProgram(
      "wavelet_demo", "--out " + dir + " --signal chirp --scales 64 --step 16 --colours viridis");
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("1000 times x 64 scales"), std::string::npos) << run.output;
  Picture picture;
  ASSERT_TRUE(ReadPicture(dir + "/scalogram.png", &picture));
  const PlotArea plot = FindFramedPlot(picture);
  ASSERT_GT(plot.width, 500);
  ASSERT_GE(plot.height, 64);
  // The built-in chirp rises linearly from 100 Hz to 1900 Hz over 2 s at 8 kHz; cos(5x) at
  // scale a has 8000 · 5 / (2π a) Hz, so at time t the chirp is brightest near
  // a = 6366 / (100 + 900 t).
  for (const double seconds : {0.15, 0.3, 0.6, 1.0, 1.6}) {
    SCOPED_TRACE(seconds);
    const int x = plot.left + static_cast<int>(seconds / 2.0 * plot.width);
    int brightestY = plot.top, brightest = -1;
    for (int y = plot.top + plot.height / 16; y < plot.top + plot.height; ++y) {
      // Over a few columns: the magnitude of a real wavelet's coefficients beats.
      int sum = 0;
      for (int dx = -6; dx <= 6; ++dx) sum += picture.Grey(x + dx, y);
      if (sum > brightest) brightest = sum, brightestY = y;
    }
    const double scale = 1.0 + (brightestY - plot.top + 0.5) * 64.0 / plot.height - 0.5;
    const double expected = 8000.0 * 5.0 / (2.0 * std::numbers::pi * (100.0 + 900.0 * seconds));
    EXPECT_NEAR(scale, expected, 0.2 * expected + 1.0);
  }
  std::filesystem::remove_all(dir);
}

TEST(WaveletDemo, LevelsPictureHasOneBandPerLevel) {
  const std::string dir = MakeTempDir("wavelet_demo");
  ASSERT_FALSE(dir.empty());
  int previousHeight = 0;
  for (const int levels : {2, 5}) {
    const RunResult run =
        RunProgram("wavelet_demo", "--out " + dir + " --levels " + std::to_string(levels));
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    Picture picture;
    ASSERT_TRUE(ReadPicture(dir + "/dwt_levels.png", &picture));
    // Bands (signal, each detail, the approximation) are framed boxes stacked in one column:
    // count the frames' top edges down a column just inside the plots' left side.
    int frames = 0;
    for (int y = 1; y < picture.height; ++y) {
      const int x = picture.width / 2;
      if (picture.Grey(x, y) == 0 && picture.Grey(x, y - 1) == 255 && picture.Grey(x + 1, y) == 0 &&
          picture.Grey(x + 40, y) == 0) {
        ++frames;
      }
    }
    // Each band has a top and a bottom edge.
    EXPECT_EQ(frames, 2 * (levels + 2)) << levels;
    EXPECT_GT(picture.height, previousHeight);
    previousHeight = picture.height;
  }
  std::filesystem::remove_all(dir);
}

TEST(WaveletDemo, BadInputGivesAMessageAndNoPicture) {
  struct Case {
    const char* args;
    int exitStatus;
    const char* message;
  };
  const Case cases[] = {
      {"--scales 0", 2, "--scales takes a whole number from 1 to 1024"},
      {"--scales 12x", 2, "not '12x'"},
      {"--step -1", 2, "--step takes"},
      {"--levels 11", 2, "--levels takes"},
      {"--colours blue", 2, "--colours takes grey or viridis"},
      {"--signal noise", 2, "--signal takes mix or chirp"},
      {"--bogus 1", 2, "unknown option: --bogus"},
      {"--levels", 2, "missing value: --levels"},
      {"--lib /nonexistent/folder", 1, "cannot load '/nonexistent/folder/libwavra.so'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string dir = MakeTempDir("wavelet_demo");
    ASSERT_FALSE(dir.empty());
    const RunResult run = RunProgram("wavelet_demo", "--out " + dir + "/pictures " + c.args);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir + "/pictures"));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
