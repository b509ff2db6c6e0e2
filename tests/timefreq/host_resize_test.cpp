// Sizing the host's outputs: the element count handed to NumericArrayResize is the product of the
// dimension sizes, and a product that does not fit size_t is refused as the host's "out of
// memory" before the host is asked, so no wrapped (small) count sizes a block that the library
// then fills to the sizes it wrote.
#include "hostarrays/host_resize.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "standins/qrt/qrt.h"

namespace {

using zel::host::ResizeHostArray;

TEST(HostResize, SizesTheArrayAndWritesItsDimensions) {
  const int32_t dims[2] = {1, 1};
  HostArrayHandle h = QrtNewArray(13, 2, dims);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(ResizeHostArray(h, 13, {3, 5}), 0);
  EXPECT_EQ(QrtGetDim(h, 0), 3);
  EXPECT_EQ(QrtGetDim(h, 1), 5);
  QrtFreeArray(h);
}

TEST(HostResize, ACountPastSizeTIsOutOfMemoryAndTheHostIsNotAsked) {
  const int32_t dims[4] = {2, 3, 1, 1};
  HostArrayHandle h = QrtNewArray(13, 4, dims);
  ASSERT_NE(h, nullptr);
  void* block = *h;
  QrtFailResize(1, 9);  // the host would answer 9 if it were asked
  EXPECT_EQ(ResizeHostArray(h, 13, {INT32_MAX, INT32_MAX, INT32_MAX, 2}),
            zel::host::kHostOutOfMemory);
  EXPECT_EQ(QrtResizeFailureFired(), 0);
  QrtFailResize(0, 0);
  EXPECT_EQ(*h, block);
  EXPECT_EQ(QrtGetDim(h, 0), 2);
  EXPECT_EQ(QrtGetDim(h, 1), 3);
  QrtFreeArray(h);
}

}  // namespace
