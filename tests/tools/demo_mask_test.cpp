// The demo host's mask step: --mask ROW,COL draws a second picture of each representation with
// everything outside the clicked region zeroed; a click outside the picture makes none.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/tools/run_program.h"

namespace {

using zel::test::RunProgram;
using zel::test::RunResult;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DemoMask : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "demo_mask_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(DemoMask, ClickOnTheChirpDrawsAMaskedPicture) {
  // Row 40 of the 0.5 s chirp's spectrogram (step 16) lies on the chirp at bin 20.
  const RunResult run = RunProgram(
      "demo_host", "--builtin chirp --seconds 0.5 --only spectrogram --mask 40,20 --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  const std::string plain = Contents(dir_ + "/spectrogram.png");
  const std::string masked = Contents(dir_ + "/spectrogram_masked.png");
  ASSERT_FALSE(masked.empty()) << run.output;
  EXPECT_EQ(masked.substr(0, 24), plain.substr(0, 24));  // signature and size alike
  EXPECT_NE(masked, plain);
}

TEST_F(DemoMask, ClickOutsideThePictureMakesNoRegion) {
  const RunResult run = RunProgram(
      "demo_host", "--builtin chirp --seconds 0.5 --only spectrogram --mask 4000,20 --out " + dir_);
  ASSERT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("mask: no region at row 4000, column 20"), std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/spectrogram_masked.png"));
}

TEST_F(DemoMask, MaskWantsTwoNumbers) {
  for (const char* value : {"3", "1,2,3", "a,b"}) {
    SCOPED_TRACE(value);
    const RunResult run =
        RunProgram("demo_host", std::string("--mask ") + value + " --out " + dir_);
    EXPECT_EQ(run.exitStatus, 2) << run.output;
    EXPECT_NE(run.output.find("--mask"), std::string::npos) << run.output;
  }
}

}  // namespace
