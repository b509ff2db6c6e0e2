// The host entry points of the coefficient file and the numeric text: the four arrays of a file
// reach the host only whole, a file that can't be read leaves them as they were, and the text
// conversion equals the wavelet core's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "wavelet/wavra.h"
#include "wavelethost/wavrahost.h"

namespace {

using zel::test::HostArray;

// Builds a one-dimensional host array of type code 10 whose single extent is the number of values,
// then writes each value through data<double>().
HostArray Doubles(const std::vector<double>& values) {
  HostArray a(10, {static_cast<int32_t>(values.size())});
  for (size_t i = 0; i < values.size(); ++i) a.data<double>()[i] = values[i];
  return a;
}

class TextEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory name carries the process id, so test processes running at the same time get
    // separate directories. TearDown removes the directory with everything written into it.
    dir_ =
        std::filesystem::temp_directory_path() / ("wavrahost_text_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& text) {
    const auto path = dir_ / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path) << text;
    return path.string();
  }
  std::filesystem::path dir_;
};

// The core's own reading of a file: its four arrays in the order the host receives them.
std::vector<std::vector<double>> CoreRead(const std::string& path) {
  // Both records come from the core and are freed here. The returned vectors hold their own copies
  // of the values, built from each pointer and its count before the free.
  CoeffMox* first = AllocCoeffMox();
  CoeffMox* second = AllocCoeffMox();
  EXPECT_EQ(ReadCoeffMox(path.c_str(), first, second), 0);
  std::vector<std::vector<double>> arrays = {
      {first->first, first->first + first->firstCount},
      {first->second, first->second + first->secondCount},
      {second->first, second->first + second->firstCount},
      {second->second, second->second + second->secondCount}};
  FreeCoeffMox(first);
  FreeCoeffMox(second);
  return arrays;
}

// Four blocks separated by blank lines. The last block has three taps, which is why d must end
// with extent 3.
const char kFourBlocks[] =
    "lowpass\n0.5 0.5\n\nhighpass\n0.5 -0.5\n\nsynthesis lowpass\n1 1\n\nsynthesis highpass\n"
    "1 -1 0.25\n";

TEST_F(TextEntries, CoefficientFileReachesTheFourArraysWhole) {
  const std::string path = Write("four.txt", kFourBlocks);
  const auto expected = CoreRead(path);
  // Each output starts as the single value 9, so the failed read further down can be seen to leave
  // the earlier results untouched.
  HostArray a = Doubles({9}), b = Doubles({9}), c = Doubles({9}), d = Doubles({9});
  HostArrayPair first{a.handle(), b.handle()}, second{c.handle(), d.handle()};
  ASSERT_EQ(ZelReadCoeffMoxH(path.c_str(), &first, &second), 0);
  EXPECT_EQ(a.values<double>(), expected[0]);
  EXPECT_EQ(b.values<double>(), expected[1]);
  EXPECT_EQ(c.values<double>(), expected[2]);
  EXPECT_EQ(d.values<double>(), expected[3]);
  EXPECT_EQ(d.dim(0), 3);
  // A file that can't be opened leaves the outputs as they were.
  const std::string missing = (dir_ / "missing.txt").string();
  EXPECT_EQ(ZelReadCoeffMoxH(missing.c_str(), &first, &second), -42228);
  EXPECT_EQ(d.values<double>(), expected[3]);
}

TEST_F(TextEntries, ACoefficientFileThatCantBeSizedLeavesNoArrayHalfNew) {
  const std::string path = Write("four.txt", kFourBlocks);
  HostArray a = Doubles({9}), b = Doubles({9}), c = Doubles({9}), d = Doubles({9});
  HostArrayPair first{a.handle(), b.handle()}, second{c.handle(), d.handle()};
  // Fails each host resize in turn and expects -42202 from every failing run. After each one the
  // four extents must add up to 0, so a failed resize empties every array, not only the one being
  // resized. Four runs fail before the call succeeds with 0.
  const auto last = zel::test::FailEachResize(
      [&] { return ZelReadCoeffMoxH(path.c_str(), &first, &second); }, -42202,
      [&](long n) { EXPECT_EQ(a.dim(0) + b.dim(0) + c.dim(0) + d.dim(0), 0) << n; });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 4);
}

TEST_F(TextEntries, StringConversionEqualsTheCoreInBothDirections) {
  // Comma decimals, doubled and mixed separators, tabs, blank lines, an empty text and a single
  // value.
  const std::string texts[] = {"1,5  2,25\n\n-3,0", "  4.5;;6.75\t7", "", "8"};
  for (const std::string& text : texts) {
    for (int32_t toComma : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "'" << text << "' to comma " << toComma);
      // Type code 5 holds chars. The output starts with extent 3, so the wrapper must set its
      // length even when the result is shorter or empty.
      HostArray in(5, {static_cast<int32_t>(text.size())}), out(5, {3});
      std::memcpy(in.data<char>(), text.data(), text.size());
      ASSERT_EQ(StringConvertH(in.handle(), toComma, out.handle()), 0);
      std::vector<char> core(text.size() + 1);
      int32_t length = 0;
      // The core is not called on an empty text, and length stays 0. The wrapper must therefore
      // return an empty output for empty input.
      if (!text.empty()) {
        ASSERT_EQ(StringConvert(text.data(), static_cast<int32_t>(text.size()), toComma,
                                core.data(), &length),
                  0);
      }
      ASSERT_EQ(out.dim(0), length);
      EXPECT_EQ(std::string(out.data<char>(), length), std::string(core.data(), length));
    }
  }
  // Its working buffer and its output failing: the codes, and the output empty.
  HostArray in(5, {3}), out(5, {2});
  std::memcpy(in.data<char>(), "1 2", 3);
  // Failing each allocation gives -20001, and then failing each resize gives -42202. Every failing
  // run must leave the output with extent 0.
  auto last =
      zel::test::FailEachAllocation([&] { return StringConvertH(in.handle(), 0, out.handle()); },
                                    -20001, [&](long n) { EXPECT_EQ(out.dim(0), 0) << n; });
  EXPECT_EQ(last.code, 0);
  last = zel::test::FailEachResize([&] { return StringConvertH(in.handle(), 0, out.handle()); },
                                   -42202, [&](long n) { EXPECT_EQ(out.dim(0), 0) << n; });
  EXPECT_EQ(last.code, 0);
}

}  // namespace
