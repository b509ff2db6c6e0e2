#include "standins/qrt/qrt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostarrays/host_array.h"

namespace {

// The sizes take 4 bytes per dimension, and the cases fit that total rounded up to the element's
// alignment, at most 8: type 10 with 3 dims gives 12, rounded to 16; type 13 with 1 dim gives 4,
// rounded to 8 though its elements are 16 bytes; type 5 with 3 dims stays at 12.
TEST(HostArrays, ElementsStartAtTheAlignedOffsetAfterTheSizes) {
  struct Case {
    int32_t type, dims;
    size_t offset;
  } cases[] = {{10, 1, 8}, {13, 1, 8}, {10, 2, 8}, {13, 4, 16}, {1, 2, 8},
               {5, 1, 4},  {3, 1, 4},  {2, 1, 4},  {5, 3, 12},  {10, 3, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " dims " << c.dims);
    EXPECT_EQ(zel::host::ElementOffset(c.type, c.dims), c.offset);
  }
}

// Code 0 and codes outside 0..14 give size 0.
TEST(HostArrays, ElementSizesOfEveryTypeCode) {
  const size_t expected[15] = {0, 1, 2, 4, 8, 1, 2, 4, 8, 4, 8, 10, 8, 16, 20};
  for (int32_t code = 0; code < 15; ++code) EXPECT_EQ(zel::host::ElementSize(code), expected[code]);
  EXPECT_EQ(zel::host::ElementSize(15), 0u);
  EXPECT_EQ(zel::host::ElementSize(-1), 0u);
}

// One dimension size of 4 bytes is padded to 8 before the doubles, so the block holds 8 + 3 x 8
// bytes.
TEST(HostArrays, DoubleArray1DOfThreeHoldsItsElementsFromOffset8) {
  const int32_t len = 3;
  HostArrayHandle h = QrtNewArray(10, 1, &len);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QrtGetDim(h, 0), 3);
  EXPECT_EQ(static_cast<char*>(QrtElements(h, 10, 1)) - static_cast<char*>(*h), 8);
  double values[3] = {1, 2, 3};
  std::memcpy(QrtElements(h, 10, 1), values, sizeof values);  // 8 + 24 bytes in all
  EXPECT_EQ(static_cast<double*>(QrtElements(h, 10, 1))[2], 3.0);
  QrtFreeArray(h);
}

// Growing from 2 to 1000 elements leaves the caller's handle value as it was, and element 1 keeps
// its value.
TEST(HostArrays, ResizeKeepsTheHandleAndItsContents) {
  const int32_t dims[2] = {1, 2};
  HostArrayHandle h = QrtNewArray(10, 2, dims);
  static_cast<double*>(QrtElements(h, 10, 2))[1] = 7.0;
  HostArrayHandle same = h;
  ASSERT_EQ(NumericArrayResize(10, 2, &same, 1000), 0);
  EXPECT_EQ(same, h);
  EXPECT_EQ(static_cast<double*>(QrtElements(h, 10, 2))[1], 7.0);
  QrtFreeArray(h);
}

// A null handle makes NumericArrayResize create the array, and that array counts as live until
// freed.
TEST(HostArrays, ResizeCreatesAHandleFromNull) {
  const int64_t live = QrtLiveArrays();
  HostArrayHandle h = nullptr;
  ASSERT_EQ(NumericArrayResize(13, 2, &h, 4), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(QrtLiveArrays(), live + 1);
  QrtFreeArray(h);
  EXPECT_EQ(QrtLiveArrays(), live);
}

// Code 1 is for a type with no size, zero dimensions or a null handle pointer; code 2 is for a
// byte size past size_t, such as SIZE_MAX / 8 elements of the 16-byte type 13. No call creates a
// handle.
TEST(HostArrays, ResizeRefusesBadArgumentsAndHugeCounts) {
  HostArrayHandle h = nullptr;
  EXPECT_EQ(NumericArrayResize(15, 1, &h, 1), 1);
  EXPECT_EQ(NumericArrayResize(-1, 1, &h, 1), 1);
  EXPECT_EQ(NumericArrayResize(10, 0, &h, 1), 1);
  EXPECT_EQ(NumericArrayResize(10, 1, nullptr, 1), 1);
  EXPECT_EQ(NumericArrayResize(13, 1, &h, SIZE_MAX / 8), 2);
  EXPECT_EQ(h, nullptr);
}

// QrtFailResize(2, 7) makes the second resize after arming fail with 7; the first resize succeeds,
// and the third shows the switch fires only once.
TEST(HostArrays, FailSwitchFailsTheChosenResizeWithTheChosenCode) {
  const int32_t len = 2;
  HostArrayHandle h = QrtNewArray(10, 1, &len);
  void* block = *h;
  QrtFailResize(2, 7);
  EXPECT_EQ(NumericArrayResize(10, 1, &h, 2), 0);
  EXPECT_EQ(NumericArrayResize(10, 1, &h, 5), 7);
  EXPECT_EQ(NumericArrayResize(10, 1, &h, 5), 0);  // only the chosen one fails
  (void)block;
  QrtFreeArray(h);
}

// A product of int32 sizes passes size_t with four dimensions on every platform and already with
// two on a 32-bit one (65536 x 65536 = 2^32): such an array cannot be made, and no count wraps.
TEST(HostArrays, ElementCountIsTheProductOrRefusedWhenItPassesSizeT) {
  // Products between 2^32 and the 64-bit limit fit only where size_t is 64 bits, so those cases
  // take this flag as their expected result.
  const bool wide = sizeof(size_t) == 8;
  constexpr int32_t kMax = INT32_MAX;
  // An empty list counts one element, and a negative size counts as none, as {5, -2} gives 0.
  struct Case {
    std::vector<int32_t> dims;
    bool fits;
    uint64_t count;  // when it fits
  } cases[] = {
      {{3, 4}, true, 12},
      {{}, true, 1},
      {{5, -2}, true, 0},
      {{kMax, kMax, kMax, 0}, true, 0},     // a zero size anywhere makes it empty
      {{65535, 65537}, true, 4294967295u},  // 2^32 - 1, the most a 32-bit size_t holds
      {{65536, 65536}, wide, uint64_t{1} << 32},
      {{kMax, 2, 1}, true, uint64_t{kMax} * 2},
      {{kMax, kMax}, wide, uint64_t{kMax} * kMax},
      {{kMax, kMax, kMax, kMax}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dims));
    // No fitting case expects 99, so a count left unwritten would fail the check.
    size_t count = 99;
    const bool fits =
        zel::host::ElementCount(c.dims.data(), static_cast<int32_t>(c.dims.size()), &count);
    EXPECT_EQ(fits, c.fits);
    if (c.fits) {
      EXPECT_EQ(count, c.count);
    }
  }
}

// The product of these sizes passes size_t on every platform, so no array is made and the live
// count stays the same.
TEST(HostArrays, NewArrayIsNullWhenTheElementCountPassesSizeT) {
  const int64_t live = QrtLiveArrays();
  const int32_t dims[4] = {INT32_MAX, INT32_MAX, INT32_MAX, 2};
  EXPECT_EQ(QrtNewArray(13, 4, dims), nullptr);
  EXPECT_EQ(QrtLiveArrays(), live);
}

// Min(5, 5) checks that equal arguments return that value.
TEST(HostArrays, MinIsTheSmaller) {
  EXPECT_EQ(Min(3, -4), -4);
  EXPECT_EQ(Min(-4, 3), -4);
  EXPECT_EQ(Min(5, 5), 5);
}

}  // namespace
