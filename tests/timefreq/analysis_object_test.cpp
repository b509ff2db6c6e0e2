// The analysis object's own operations: resizing, row and column access, the packed Hermitian
// rows, the code mapping and the registry bookkeeping.
#include "timefreq/host/analysis_object.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/fault_injection.h"
#include "timefreq/host/codes.h"

namespace zel::tf {
namespace {

// Destroying the object also unregisters it, as the registration test shows after reset().
struct ObjectDeleter {
  void operator()(C2DArray* obj) const { delete obj; }
};
using ObjectPtr = std::unique_ptr<C2DArray, ObjectDeleter>;

ObjectPtr MakeObject() {
  return ObjectPtr(NewAnalysisObject());
}

// Reads the element block as doubles, which fits only objects whose element type is 10.
double* Doubles(C2DArray* obj) {
  return static_cast<double*>(obj->data);
}

// Writes 1, 2, ... through every cell in storage order, so after a resize each value shows which
// cell it came from.
void Fill(C2DArray* obj) {
  for (int i = 0; i < obj->Rows() * obj->Cols(); ++i) Doubles(obj)[i] = i + 1;
}

// The named codes become the library's negative codes, while kOk stays 0 and -1 passes through
// unchanged.
TEST(CodeMapping, PositiveCodesGetTheLibraryOffset) {
  EXPECT_EQ(MapCode(kNotAnalysisObject), -42642);
  EXPECT_EQ(MapCode(kSignalTooShort), -42601);
  EXPECT_EQ(MapCode(kBadWindowSettings), -42619);
  EXPECT_EQ(MapCode(kNoMemory), -20001);
  EXPECT_EQ(MapCode(kOk), 0);
  EXPECT_EQ(MapCode(-1), -1);
}

// Each Lock by the owner raises the depth, and an Unlock from a thread that does not own the lock
// leaves the depth at 2. Once the owner has unlocked as many times as it locked, another thread
// can acquire the lock.
TEST(ObjectLockTest, IsRecursiveAndIgnoresReleasesByOtherThreads) {
  ObjectLock lock;
  lock.Lock();
  lock.Lock();
  EXPECT_EQ(lock.Depth(), 2);
  EXPECT_TRUE(lock.HeldByCurrentThread());
  std::thread([&] {
    EXPECT_FALSE(lock.HeldByCurrentThread());
    lock.Unlock();  // not the owner: nothing happens
  }).join();
  EXPECT_EQ(lock.Depth(), 2);
  lock.Unlock();
  lock.Unlock();
  EXPECT_FALSE(lock.HeldByCurrentThread());
  bool acquired = false;
  std::thread([&] {
    lock.Lock();  // free again: another thread can take it
    acquired = lock.HeldByCurrentThread();
    lock.Unlock();
  }).join();
  EXPECT_TRUE(acquired);
}

// A new object is registered at once but counts as an analysis reference only after a record is
// attached; deleting it removes the registration.
TEST(AnalysisObject, NewObjectIsEmptyDoubleWithoutRecordAndRegistered) {
  ObjectPtr obj = MakeObject();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->elementType, 10);
  EXPECT_EQ(obj->Rows(), 0);
  EXPECT_EQ(obj->Cols(), 0);
  EXPECT_EQ(obj->info, nullptr);
  EXPECT_STREQ(obj->TypeName(), "CName##");
  const auto ref = reinterpret_cast<std::uintptr_t>(obj.get());
  EXPECT_TRUE(IsRegistered(ref));
  EXPECT_FALSE(IsAnalysisRef(ref));  // no tagged record yet
  AttachInfo(obj.get(), NewOrvoInfo(), FreeOrvoInfo);
  EXPECT_TRUE(IsAnalysisRef(ref));
  obj.reset();
  EXPECT_FALSE(IsRegistered(ref));
}

// The cases run in order on one object, so each starts from the previous case's result: 2 x 4 from
// the 3 x 2 state 1 2 / 4 5 / 0 0 gives 1 2 0 0 / 4 5 0 0.
TEST(AnalysisObject, ResizeKeepsLeadingRowsAndZeroFillsTheRest) {
  ObjectPtr obj = MakeObject();
  ASSERT_EQ(obj->Resize(2, 3), kOk);
  Fill(obj.get());  // 1 2 3 / 4 5 6
  struct Case {
    int32_t rows, cols;
    std::vector<double> expected;
  } cases[] = {
      {3, 3, {1, 2, 3, 4, 5, 6, 0, 0, 0}},  // same width: rows kept, new row zero
      {3, 2, {1, 2, 4, 5, 0, 0}},           // narrower: rows cut
      {2, 4, {1, 2, 0, 0, 4, 5, 0, 0}},     // wider: rows zero-padded
      {1, 4, {1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols);
    ASSERT_EQ(obj->Resize(c.rows, c.cols), kOk);
    EXPECT_EQ(std::vector<double>(Doubles(obj.get()), Doubles(obj.get()) + c.rows * c.cols),
              c.expected);
  }
}

// Zero rows free the data block, but the column count 5 is kept.
TEST(AnalysisObject, ResizeToZeroReleasesDataAndKeepsTheShape) {
  ObjectPtr obj = MakeObject();
  ASSERT_EQ(obj->Resize(4, 4), kOk);
  ASSERT_EQ(obj->Resize(0, 5), kOk);
  EXPECT_EQ(obj->data, nullptr);
  int32_t rows, cols;
  obj->GetSize(&rows, &cols);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 5);
}

// Resize allocates one block, so only run 1 fails. That failing run must leave the old block, the
// 2 x 2 shape and the values as they were. The successful run adds no net block because the new
// block replaces the old one.
TEST(AnalysisObject, FailedResizeLeavesTheObjectUnchanged) {
  ObjectPtr obj = MakeObject();
  ASSERT_EQ(obj->Resize(2, 2), kOk);
  Fill(obj.get());
  void* before = obj->data;
  const auto last =
      zel::test::FailEachAllocation([&] { return obj->Resize(3, 3); }, kObjectNoMemory,
                                    [&](long n) {
                                      EXPECT_EQ(obj->data, before) << n;
                                      EXPECT_EQ(obj->Rows(), 2) << n;
                                      EXPECT_EQ(obj->Cols(), 2) << n;
                                      EXPECT_EQ(Doubles(obj.get())[3], 4.0) << n;
                                    });
  EXPECT_EQ(last.code, kOk);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_EQ(last.failingRuns, 1);
  EXPECT_EQ(obj->Rows(), 3);
  EXPECT_EQ(Doubles(obj.get())[4], 4.0);  // row 1 kept, the new column zero-filled
  EXPECT_EQ(Doubles(obj.get())[5], 0.0);
  EXPECT_EQ(obj->Resize(1 << 30, 1 << 30), kObjectNoMemory);  // far beyond memory
}

// The matrix is 3 x 2 filled with 1..6. SetColumn(0) gives 7 2 / 8 4 / 9 6, and SetRow(2) then
// gives 7 2 / 8 4 / 10 11. A row index is out of range below 0 or at 3, and a column index below 0
// or at 2.
TEST(AnalysisObject, RowAndColumnAccessorsCopyAndCheckIndices) {
  ObjectPtr obj = MakeObject();
  ASSERT_EQ(obj->Resize(3, 2), kOk);
  Fill(obj.get());  // 1 2 / 3 4 / 5 6
  double row[4] = {-1, -1, -1, -1};
  ASSERT_EQ(obj->GetRow(1, row, sizeof row), kOk);  // only one row's bytes are copied
  EXPECT_EQ(row[0], 3);
  EXPECT_EQ(row[1], 4);
  EXPECT_EQ(row[2], -1);
  double col[2] = {0, 0};
  ASSERT_EQ(obj->GetColumn(1, col, sizeof col), kOk);  // bytes limit it to two elements
  EXPECT_EQ(col[0], 2);
  EXPECT_EQ(col[1], 4);
  const double newCol[3] = {7, 8, 9};
  ASSERT_EQ(obj->SetColumn(0, newCol, sizeof newCol), kOk);
  const double newRow[2] = {10, 11};
  ASSERT_EQ(obj->SetRow(2, newRow, sizeof newRow), kOk);
  EXPECT_EQ(std::vector<double>(Doubles(obj.get()), Doubles(obj.get()) + 6),
            (std::vector<double>{7, 2, 8, 4, 10, 11}));
  for (int32_t bad : {-1, 3}) {
    EXPECT_EQ(obj->GetRow(bad, row, 8), kIndexOutOfRange);
    EXPECT_EQ(obj->SetRow(bad, row, 8), kIndexOutOfRange);
  }
  for (int32_t bad : {-1, 2}) {
    EXPECT_EQ(obj->GetColumn(bad, col, 8), kIndexOutOfRange);
    EXPECT_EQ(obj->SetColumn(bad, col, 8), kIndexOutOfRange);
  }
}

// A reshape to the same type and shape keeps the values, while a change of element type from 10 to
// 13 leaves zeros.
TEST(AnalysisObject, ReshapeKeepsDataWhenNothingChangesAndResetsOtherwise) {
  ObjectPtr obj = MakeObject();
  ASSERT_EQ(Reshape(obj.get(), 10, 2, 2), kOk);
  Fill(obj.get());
  ASSERT_EQ(Reshape(obj.get(), 10, 2, 2), kOk);
  EXPECT_EQ(Doubles(obj.get())[3], 4.0);
  ASSERT_EQ(Reshape(obj.get(), 13, 2, 2), kOk);
  EXPECT_EQ(obj->elementType, 13);
  EXPECT_EQ(static_cast<Complex*>(obj->data)[3], Complex(0, 0));
}

// Attaching a different record frees the one held before, so the clone leaves one live record. The
// clone keeps the default order of -1 and the tag.
TEST(AnalysisObject, AttachInfoFreesTheOldRecordOnly) {
  ObjectPtr obj = MakeObject();
  const long live = zel::testing::LiveAllocations();
  ZelOrvoInfo* first = NewOrvoInfo();
  AttachInfo(obj.get(), first, FreeOrvoInfo);
  AttachInfo(obj.get(), first, FreeOrvoInfo);  // the same record again is not freed
  EXPECT_EQ(zel::testing::LiveAllocations(), live + 1);
  AttachInfo(obj.get(), CloneOrvoInfo(first), FreeOrvoInfo);
  EXPECT_EQ(zel::testing::LiveAllocations(), live + 1);
  EXPECT_EQ(obj->info->order, -1);
  EXPECT_EQ(obj->info->tag, kOrvoTag);
}

// With an empty matrix and a new record, DisplaySize refuses with kNoUsableData. A Hermitian row
// of 7 stored columns shows 7 / 2 + 1 = 4 columns, and a real row shows all 7.
TEST(AnalysisObject, DisplaySizeHalvesHermitianRowsAndRefusesKindNone) {
  ObjectPtr obj = MakeObject();
  AttachInfo(obj.get(), NewOrvoInfo(), FreeOrvoInfo);
  int32_t rows = -1, cols = -1;
  EXPECT_EQ(DisplaySize(obj.get(), &rows, &cols), kNoUsableData);
  ASSERT_EQ(obj->Resize(3, 7), kOk);
  obj->info->kind = kKindHermitian;
  ASSERT_EQ(DisplaySize(obj.get(), &rows, &cols), kOk);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(cols, 4);
  obj->info->kind = kKindReal;
  ASSERT_EQ(DisplaySize(obj.get(), &rows, &cols), kOk);
  EXPECT_EQ(cols, 7);
}

// Lengths 1 to 9 cover odd and even n, so the middle bin n/2 exists only for the even lengths.
TEST(HermitianRows, PackKeepsTheHermitianPartAndUnpackRebuildsIt) {
  std::mt19937 rng(5);
  std::normal_distribution<double> g;
  for (int32_t n = 1; n <= 9; ++n) {
    SCOPED_TRACE(n);
    std::vector<Complex> X(n);
    for (auto& v : X) v = Complex(g(rng), g(rng));
    std::vector<double> x(n);
    PackHermitianRow(X.data(), x.data(), n);
    std::vector<Complex> back(n);
    UnpackHermitianRow(x.data(), back.data(), n);
    for (int32_t k = 0; k < n; ++k) {
      // The Hermitian part (X[k] + conj(X[n-k])) / 2, with X[0] and X[n/2] taken as real.
      Complex expected = (X[k] + std::conj(X[(n - k) % n])) / 2.0;
      if (k == 0 || 2 * k == n) expected = Complex(X[k].real(), 0);
      EXPECT_NEAR(back[k].real(), expected.real(), 1e-15);
      EXPECT_NEAR(back[k].imag(), expected.imag(), 1e-15);
    }
  }
}

}  // namespace
}  // namespace zel::tf
