// Numeric text: a table of inputs and outputs for every rule, in both directions of the decimal
// separator; in-place conversion; bad pointers; no allocation.
#include "wavelet/string_convert.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fault_injection.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

std::string Convert(const std::string& text, int32_t toComma, int* code) {
  std::string out(text.size() + 1, '#');  // one guard byte past the room promised
  int32_t outLength = -1;
  *code = StringConvert(text.data(), int32_t(text.size()), toComma, out.data(), &outLength);
  EXPECT_EQ(out.back(), '#');
  EXPECT_LE(outLength, int32_t(text.size()));
  return outLength < 0 ? "<none>" : out.substr(0, outLength);
}

// Each text is converted four times. toComma 1 must give the toComma column; 0, 2 and -1 must all
// give the toPoint column.
TEST(StringConvert, TableOfTexts) {
  struct Case {
    const char* what;
    std::string text;
    std::string toComma;  // toComma = 1
    std::string toPoint;  // toComma = 0
  } cases[] = {
      {"the worked example", "1.5; 2.5\r\n\r\n3", "1,5 2,5\n3", "1.5 2.5\n3"},
      {"empty text", "", "", ""},
      {"number characters copied", "+1.5E-3 -2,5e+4", "+1,5E-3 -2,5e+4", "+1.5E-3 -2.5e+4"},
      {"a run of other characters is one space", "1 ;\t/x  2", "1 2", "1 2"},
      {"a line feed replaces the space before it", "1 \n2", "1\n2", "1\n2"},
      {"consecutive line feeds collapse", "1\n\n\n2", "1\n2", "1\n2"},
      {"a line of blanks collapses into the line feed", "1\n \t \n2", "1\n2", "1\n2"},
      {"a space after a line feed stays", "1\n 2", "1\n 2", "1\n 2"},
      {"leading separators and line feeds dropped", " \t;\n\n \n7", "7", "7"},
      {"one trailing space dropped", "7 ;  ", "7", "7"},
      {"a trailing line feed remains", "7 \n \n", "7\n", "7\n"},
      {"only separators", " ;\t\n ", "", ""},
      {"bytes above 127 and NUL are other characters", std::string("1\xE9\xFF") + '\0' + "2", "1 2",
       "1 2"},
      {"both separators in one text", "1.5,2", "1,5,2", "1.5.2"},
      {"a lone carriage return is a separator", "1\r2\r", "1 2", "1 2"},
  };
  // Worked trace of the first case, "1.5; 2.5\r\n\r\n3" to commas. "; " is one run of other
  // characters and becomes a space. Each carriage return is a separator, so the first line feed
  // replaces the space before it and the second collapses into it. The result is "1,5 2,5\n3".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int code = -1;
    EXPECT_EQ(Convert(c.text, 1, &code), c.toComma);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Convert(c.text, 0, &code), c.toPoint);
    EXPECT_EQ(code, 0);
    // Only 1 asks for commas; every other value for points.
    EXPECT_EQ(Convert(c.text, 2, &code), c.toPoint);
    EXPECT_EQ(Convert(c.text, -1, &code), c.toPoint);
  }
}

// Input and output share one buffer. The leading space is dropped, "\r\n\r\n" collapses to one
// line feed, and the trailing space is dropped. The reported length is therefore shorter than the
// text, and only that prefix is compared.
TEST(StringConvert, InPlace) {
  std::string text = " 1.5 ;\r\n\r\n2,25 ";
  int32_t outLength = -1;
  ASSERT_EQ(StringConvert(text.data(), int32_t(text.size()), 1, text.data(), &outLength), 0);
  EXPECT_EQ(text.substr(0, outLength), "1,5\n2,25");
}

// A zero or negative length returns 0 with outLength 0, even when both buffers are null. A null
// input with a positive length, a null output or a null outLength gives kBadLength. The first of
// these still sets outLength to 0, and none of them touches out.
TEST(StringConvert, LengthsAndPointers) {
  char out[8] = "#######";
  int32_t outLength = -1;
  EXPECT_EQ(StringConvert("12", 0, 1, out, &outLength), 0);  // nothing asked for
  EXPECT_EQ(outLength, 0);
  outLength = -1;
  EXPECT_EQ(StringConvert("12", -3, 1, out, &outLength), 0);
  EXPECT_EQ(outLength, 0);
  EXPECT_EQ(StringConvert(nullptr, 0, 1, nullptr, &outLength), 0);
  EXPECT_EQ(outLength, 0);
  outLength = -1;
  EXPECT_EQ(StringConvert(nullptr, 2, 1, out, &outLength), kBadLength);
  EXPECT_EQ(outLength, 0);
  EXPECT_EQ(StringConvert("12", 2, 1, nullptr, &outLength), kBadLength);
  EXPECT_EQ(StringConvert("12", 2, 1, out, nullptr), kBadLength);
  EXPECT_STREQ(out, "#######");
  // Only the first length bytes are read.
  EXPECT_EQ(StringConvert("1.5 and more", 3, 1, out, &outLength), 0);
  EXPECT_EQ(std::string(out, outLength), "1,5");
}

// The fault-injection helper must report no failing runs and a final code 0. The output must still
// be the worked example's result.
TEST(StringConvert, AllocatesNothing) {
  const std::string text = "1.5; 2.5\r\n\r\n3";
  char out[32];
  int32_t outLength = 0;
  const auto last = zel::test::FailEachAllocation(
      [&] { return StringConvert(text.data(), int32_t(text.size()), 1, out, &outLength); },
      kNoMemory, [](long) {});
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.failingRuns, 0);
  EXPECT_EQ(std::string(out, outLength), "1,5 2,5\n3");
}

}  // namespace
}  // namespace zel::wav
