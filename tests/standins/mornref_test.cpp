/*
 * Checks the handle library on one thread: every created handle is nonzero and distinct from the
 * next and stays valid until disposed. Disposing twice, or calling on a never-issued value,
 * returns 0 and changes nothing, and each handle locks on its own.
 */
#include "standins/mornref/mornref.h"

#include <gtest/gtest.h>

namespace {

TEST(ReferenceLibrary, HandlesAreValidFromCreationUntilDisposal) {
  const uint64_t a = ZelRefCreate();
  const uint64_t b = ZelRefCreate();
  ASSERT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(ZelRefIsValid(a), 0);
  EXPECT_EQ(ZelRefDispose(a), 0);
  EXPECT_EQ(ZelRefIsValid(a), 0);
  EXPECT_NE(ZelRefIsValid(b), 0);
  EXPECT_EQ(ZelRefDispose(a), 0);  // twice is harmless
  EXPECT_EQ(ZelRefDispose(b), 0);
}

// Zero, all ones and one value between are taken as never issued; each of the four calls must
// return 0 without blocking.
TEST(ReferenceLibrary, NeverIssuedValuesAreInvalidAndHarmless) {
  for (uint64_t v : {uint64_t{0}, uint64_t{0xdeadbeef}, ~uint64_t{0}}) {
    EXPECT_EQ(ZelRefIsValid(v), 0);
    EXPECT_EQ(ZelRefLock(v), 0);
    EXPECT_EQ(ZelRefUnlock(v), 0);
    EXPECT_EQ(ZelRefDispose(v), 0);
  }
}

// A disposed handle still lets a holder that locked it before disposal unlock it.
TEST(ReferenceLibrary, DisposingALockedHandleStillLetsItsHolderRelease) {
  const uint64_t h = ZelRefCreate();
  ZelRefLock(h);
  ZelRefDispose(h);
  EXPECT_EQ(ZelRefIsValid(h), 0);
  EXPECT_EQ(ZelRefUnlock(h), 0);
  EXPECT_EQ(ZelRefLock(h), 0);  // disposed: not locked, returns at once
  EXPECT_EQ(ZelRefUnlock(h), 0);
}

TEST(ReferenceLibrary, LocksOfDifferentHandlesAreIndependent) {
  const uint64_t a = ZelRefCreate(), b = ZelRefCreate();
  ZelRefLock(a);
  ZelRefLock(b);  // would block forever if the locks were shared
  ZelRefUnlock(b);
  ZelRefUnlock(a);
  ZelRefDispose(a);
  ZelRefDispose(b);
}

}  // namespace
