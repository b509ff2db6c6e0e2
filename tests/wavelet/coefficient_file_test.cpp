// The coefficient file reader: a table of small files, each with the records it must give or
// its code, read both from a file (the exported ReadCoeffMox) and from memory; growth of a
// block's array; records untouched but for their counts on failure; out of memory.
#include "wavelet/coefficient_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

using Values = std::vector<double>;

// A file in the test's own temporary folder, removed at the end of the test.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    static int serial = 0;
    path_ = std::filesystem::path(::testing::TempDir()) /
            ("coeffmox_" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".txt");
    name_ = path_.string();  // a narrow name on every platform (Windows paths are wide)
    std::FILE* f = std::fopen(name_.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const char* path() const { return name_.c_str(); }

 private:
  std::filesystem::path path_;
  std::string name_;
};

// Two fresh records, freed at the end.
struct Records {
  CoeffMox* first = AllocCoeffMox();
  CoeffMox* second = AllocCoeffMox();
  ~Records() {
    EXPECT_EQ(FreeCoeffMox(first), 0);
    EXPECT_EQ(FreeCoeffMox(second), 0);
  }
};

Values ArrayOf(const double* a, int32_t n) {
  return a == nullptr ? Values{} : Values(a, a + n);
}

enum Which { kBoth, kFirstNull, kSecondNull };

struct Case {
  const char* what;
  std::string text;
  Which which;
  int code;
  std::vector<Values> blocks;  // in the order read; checked only on success
};

const std::string kFourBlocks =
    "Lowpass analysis\n0.5 0.25 -1.5 2\n\n"
    "Highpass analysis\n-0.125 3 4.75 -8\n\n"
    "Lowpass synthesis\n1 -2 3 -4\n\n"
    "Highpass synthesis\n10.5 -20.25 30 -40\n";
const std::vector<Values> kFourValues = {
    {0.5, 0.25, -1.5, 2}, {-0.125, 3, 4.75, -8}, {1, -2, 3, -4}, {10.5, -20.25, 30, -40}};

std::string Replace(std::string s, char from, char to) {
  for (char& c : s) c = c == from ? to : c;
  return s;
}

std::string LongNumber(char head, std::size_t digits, char digit) {
  std::string s(1, head);
  if (head != '0') s += '.';
  s.append(digits, digit);
  return s;
}

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"four blocks", kFourBlocks, kBoth, 0, kFourValues},
      {"comma decimals", Replace(kFourBlocks, '.', ','), kBoth, 0, kFourValues},
      {"fourth block without its final line feed",
       kFourBlocks.substr(0, kFourBlocks.size() - 1),
       kBoth,
       kFileTruncated,
       {}},
      {"fourth block ends at an empty line", kFourBlocks + "\ntrailing words\n", kBoth, 0,
       kFourValues},
      {"fourth block ends at the end after a line of blanks", kFourBlocks + " \t ", kBoth, 0,
       kFourValues},
      {"CR LF line ends", "h\r\n1 2\r\n3\r\n\r\nh\r\n4\r\n\r\n", kSecondNull, 0, {{1, 2}, {4}}},
      {"first null: the first two blocks into second",
       kFourBlocks,
       kFirstNull,
       0,
       {kFourValues[0], kFourValues[1]}},
      {"second null: two blocks", kFourBlocks, kSecondNull, 0, {kFourValues[0], kFourValues[1]}},
      {"second of two blocks must end at an empty line",
       "1\n\n2\n",
       kSecondNull,
       kFileTruncated,
       {}},
      {"second of two blocks ends at an empty line", "1\n\n2\n\n", kSecondNull, 0, {{1}, {2}}},
      {"only three blocks for two records", "1\n\n2\n\n3\n\n", kBoth, kFileTruncated, {}},
      {"empty file", "", kSecondNull, kFileTruncated, {}},
      {"blanks only", " \t ", kSecondNull, kFileTruncated, {}},
      {"header lines only", "words\nmore words\n", kSecondNull, kFileTruncated, {}},
      {"header without line feed", "words", kSecondNull, kFileTruncated, {}},
      {"end inside a number", "1\n\n2", kSecondNull, kFileTruncated, {}},
      {"end after a separator", "1\n\n2 ;", kSecondNull, kFileTruncated, {}},
      {"end after a continuation's first character", "1\n\n2\nx", kSecondNull, kFileTruncated, {}},
      {"separators of every kind",
       "1;2 \t3|4 abc 5/6\tx\t7 ,8 %9\n\n0\n\n",
       kSecondNull,
       0,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0}}},
      {"comma and point inside a number are decimal",
       "1,5 2.25 -0,5e1 1E2 +3\n\n0\n\n",
       kSecondNull,
       0,
       {{1.5, 2.25, -5, 100, 3}, {0}}},
      {"a number starts only at a digit or sign",
       "7 .5 e3 E1\n\n0\n\n",
       kSecondNull,
       0,
       {{7, 5, 3, 1}, {0}}},
      {"a lone sign is a number", "5 - 6 +\t7\n\n0\n\n", kSecondNull, 0, {{5, 0, 6, 0, 7}, {0}}},
      {"a maximal run converts as far as it reads",
       "1-2 3.5.1\n\n0\n\n",
       kSecondNull,
       0,
       {{1, 3.5}, {0}}},
      {"continuation drops its first non-blank character",
       "1 2\n-3 4\n  56 7\n\tx 8\n\n0\n\n",
       kSecondNull,
       0,
       {{1, 2, 3, 4, 6, 7, 8}, {0}}},
      {"continuation after a separator", "1 ;\n9 2\n\n0\n\n", kSecondNull, 0, {{1, 2}, {0}}},
      {"a line of blanks ends a block", "1 2\n \t \n3\n\n", kSecondNull, 0, {{1, 2}, {3}}},
      {"blank lines between blocks are header lines",
       "1\n\n\n\n \n2\n\n",
       kSecondNull,
       0,
       {{1}, {2}}},
      {"blanks skipped before the first line only",
       "h\n  1 2\n3 4\n\n5\n\n",
       kSecondNull,
       0,
       {{3, 4}, {5}}},
      {"blanks before a block's first line",
       " \t-1 2\n\n \t+3\n\n",
       kSecondNull,
       0,
       {{-1, 2}, {3}}},
      {"a header may start with a point", ".5 words\n1\n\n2\n\n", kSecondNull, 0, {{1}, {2}}},
      {"a number longer than the token buffer keeps its first 1007 characters",
       LongNumber('1', 2000, '2') + " 4\n\n" + LongNumber('0', 1500, '0') + "7 5\n\n",
       kSecondNull,
       0,
       {{1.2222222222222223, 4}, {0, 5}}},
  };
  // 250 values in one block: the array grows past 100 and 200 values.
  std::string many;
  Values manyValues;
  for (int i = 0; i < 250; ++i) {
    many += std::to_string(i) + (i % 10 == 9 ? "\n ;" : " ");
    manyValues.push_back(i);
  }
  // Each continuation line starts with a ";" for the reader to drop in place of a digit.
  cases.push_back({"250 values in one block",
                   "values\n" + many + "\n\n1\n\n",
                   kSecondNull,
                   0,
                   {manyValues, {1}}});
  return cases;
}

// Reads with the records the case asks for; returns the arrays in reading order.
int ReadCase(const Case& c, bool fromFile, std::vector<Values>* blocks, Records& r) {
  CoeffMox* first = c.which == kFirstNull ? nullptr : r.first;
  CoeffMox* second = c.which == kSecondNull ? nullptr : r.second;
  int code;
  if (fromFile) {
    const TempFile file(c.text);
    code = ReadCoeffMox(file.path(), first, second);
  } else {
    code = ReadCoefficientText(c.text.data(), c.text.size(), first, second);
  }
  blocks->clear();
  for (CoeffMox* record : {first, second}) {
    if (record == nullptr) continue;
    blocks->push_back(ArrayOf(record->first, record->firstCount));
    blocks->push_back(ArrayOf(record->second, record->secondCount));
  }
  return code;
}

TEST(ReadCoeffMox, ReadsTheTableOfFiles) {
  for (const Case& c : Cases()) {
    for (bool fromFile : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.what << (fromFile ? " (file)" : " (memory)"));
      Records r;
      std::vector<Values> blocks;
      const int code = ReadCase(c, fromFile, &blocks, r);
      ASSERT_EQ(code, c.code);
      if (code != 0) {
        // No array is handed over on failure.
        EXPECT_EQ(r.first->first, nullptr);
        EXPECT_EQ(r.first->second, nullptr);
        EXPECT_EQ(r.second->first, nullptr);
        EXPECT_EQ(r.second->second, nullptr);
        continue;
      }
      ASSERT_EQ(blocks.size(), c.blocks.size());
      for (std::size_t b = 0; b < blocks.size(); ++b) {
        EXPECT_EQ(blocks[b], c.blocks[b]) << "block " << b;
      }
      // The records that were not asked for stay empty.
      if (c.which == kFirstNull) {
        EXPECT_EQ(r.first->first, nullptr);
      }
      if (c.which == kSecondNull) {
        EXPECT_EQ(r.second->first, nullptr);
      }
    }
  }
}

TEST(ReadCoeffMox, MissingFileAndNullPath) {
  Records r;
  const std::string missing = ::testing::TempDir() + "/no_such_coefficient_file.txt";
  EXPECT_EQ(ReadCoeffMox(missing.c_str(), r.first, r.second), kFileNotOpened);
  EXPECT_EQ(ReadCoeffMox(nullptr, r.first, r.second), kFileNotOpened);
#ifdef _WIN32
  // Windows does not open a folder as a file.
  EXPECT_EQ(ReadCoeffMox(::testing::TempDir().c_str(), r.first, r.second), kFileNotOpened);
#else
  // A folder opens but does not read: it ends before the first block.
  EXPECT_EQ(ReadCoeffMox(::testing::TempDir().c_str(), r.first, r.second), kFileTruncated);
#endif
  EXPECT_EQ(r.first->first, nullptr);
  // With no record to fill only the opening is checked.
  const TempFile file("not a coefficient file");
  EXPECT_EQ(ReadCoeffMox(file.path(), nullptr, nullptr), 0);
  EXPECT_EQ(ReadCoeffMox(missing.c_str(), nullptr, nullptr), kFileNotOpened);
}

TEST(ReadCoeffMox, CountsFollowTheReadingButPointersOnlySuccess) {
  Records r;
  const std::string text = "1 2 3\n\n4 5\n\n6\n";  // ends inside the third block
  EXPECT_EQ(ReadCoefficientText(text.data(), text.size(), r.first, r.second), kFileTruncated);
  EXPECT_EQ(r.first->firstCount, 3);
  EXPECT_EQ(r.first->secondCount, 2);
  EXPECT_EQ(r.second->firstCount, 1);
  EXPECT_EQ(r.first->first, nullptr);
  EXPECT_EQ(r.first->second, nullptr);
  EXPECT_EQ(r.second->first, nullptr);
}

std::string Block(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += std::to_string(i % 7 - 3) + " ";
  return s + "\n\n";
}

// Allocation 1 is the block's array of 100; it is enlarged when the count reaches 100 (2) and
// 200 (3), so failing those stops the reading with exactly that many values counted.
TEST(ReadCoeffMox, GrowsAtEachHundredValues) {
  const std::string text = Block(250) + Block(1);
  struct GrowthCase {
    long failing;
    int32_t counted;
  } cases[] = {{1, 0}, {2, 100}, {3, 200}};
  for (const GrowthCase& c : cases) {
    SCOPED_TRACE(c.failing);
    Records r;
    r.second->firstCount = -1;
    zel::testing::FailAllocation(c.failing);
    EXPECT_EQ(ReadCoefficientText(text.data(), text.size(), nullptr, r.second), kNoMemory);
    zel::testing::ClearAllocationFailure();
    EXPECT_EQ(r.second->firstCount, c.failing == 1 ? -1 : c.counted);
    EXPECT_EQ(r.second->first, nullptr);
  }
}

TEST(ReadCoeffMox, OutOfMemoryAtEveryAllocation) {
  const std::string text = "h\n" + Block(150) + "h\n" + Block(3) + Block(201) + Block(99);
  const TempFile file(text);
  Records r;
  std::vector<Values> read;
  const auto last = zel::test::FailEachAllocation(
      [&] {
        *r.first = CoeffMox{nullptr, -1, nullptr, -1};
        *r.second = CoeffMox{nullptr, -1, nullptr, -1};
        const int code = ReadCoeffMox(file.path(), r.first, r.second);
        // What was read is kept aside and handed back, so every run ends with the blocks it
        // began with.
        read.clear();
        for (CoeffMox* record : {r.first, r.second}) {
          read.push_back(ArrayOf(record->first, record->firstCount));
          read.push_back(ArrayOf(record->second, record->secondCount));
          zel::Free(std::exchange(record->first, nullptr));
          zel::Free(std::exchange(record->second, nullptr));
        }
        return code;
      },
      kNoMemory,
      [&](long n) {
        for (const Values& block : read) EXPECT_TRUE(block.empty()) << n;
      });
  EXPECT_EQ(last.code, 0);
  // Four arrays and the growths at 100 (block 1), 100 and 200 (block 3).
  EXPECT_EQ(last.failingRuns, 7);
  ASSERT_EQ(read.size(), 4u);
  const int32_t counts[] = {150, 3, 201, 99};
  for (int b = 0; b < 4; ++b) {
    ASSERT_EQ(read[b].size(), std::size_t(counts[b])) << b;
    for (int i = 0; i < counts[b]; ++i) EXPECT_EQ(read[b][i], i % 7 - 3) << b << " " << i;
  }
}

}  // namespace
}  // namespace zel::wav
