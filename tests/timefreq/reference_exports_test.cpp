// The entry points that create, copy, dispose, inspect, fill and read analysis objects, called
// as the host calls them, with host arrays from the host stand-in.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "core/source/memory/allocation.h"
#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/analysis_object.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;

constexpr int32_t kNotAnalysisObject = -42642;
constexpr int32_t kNoUsableData = -42643;
constexpr int32_t kObjectNoMemory = -42641;

using Ref = zel::test::ObjectRef;

std::vector<int32_t> Info(int32_t kind, int32_t bins = 4, int32_t first = 0) {
  return {0, 100, kind, 2, bins, first, -1};
}

std::vector<double> RandomValues(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

HostArray ComplexMatrix(int32_t rows, int32_t cols, const std::vector<Complex>& values) {
  HostArray a(13, {rows, cols});
  for (size_t i = 0; i < values.size(); ++i) a.data<Complex>()[i] = values[i];
  return a;
}

std::vector<Complex> RandomComplex(size_t n, unsigned seed) {
  auto v = RandomValues(2 * n, seed);
  std::vector<Complex> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = Complex(v[2 * i], v[2 * i + 1]);
  return c;
}

TEST(AnalysisObjects, FreshObjectIsEmptyWithKindNone) {
  Ref ref;
  int32_t rows = -1, cols = -1;
  ASSERT_EQ(ZelGetSizeH(ref.value, &rows, &cols), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
  for (int32_t shift : {0, 1}) {
    ZelOrvoParams p{-1, -1, -1, -1, -1};
    ASSERT_EQ(ZelGetParamH(ref.value, shift, &rows, &cols, &p), 0);
    EXPECT_EQ(p.kind, 0);
    EXPECT_EQ(p.signalLength, 0);
    EXPECT_EQ(p.timeStep, 0);
    EXPECT_EQ(p.frequencyBins, 0);
    EXPECT_EQ(p.firstFrequencyIndex, 0);
  }
  HostArray realOut(10, {3, 3}), complexOut(13, {2, 2});
  EXPECT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), kNoUsableData);
  EXPECT_EQ(realOut.dim(0), 3);  // untouched
  EXPECT_EQ(complexOut.dim(1), 2);
}

TEST(AnalysisObjects, RealAndComplexRowsRoundTripAndEmptyTheOtherOutput) {
  Ref ref;
  const auto real = RandomValues(12, 1);
  HostArray realIn = zel::test::DoubleMatrix(3, 4, real);
  ASSERT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(1).data()), 0);
  HostArray realOut(10, {0, 0}), complexOut(13, {1, 1});
  ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(realOut.dim(0), 3);
  EXPECT_EQ(realOut.dim(1), 4);
  EXPECT_EQ(realOut.values<double>(), real);
  EXPECT_EQ(complexOut.dim(0), 0);
  EXPECT_EQ(complexOut.dim(1), 0);

  const auto cx = RandomComplex(6, 2);
  HostArray complexIn = ComplexMatrix(2, 3, cx);
  ASSERT_EQ(ZelSetDataH(ref.value, 0, nullptr, complexIn.handle(), Info(2).data()), 0);
  ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(complexOut.values<Complex>(), cx);
  EXPECT_EQ(realOut.dim(0), 0);
  EXPECT_EQ(realOut.dim(1), 0);
  int32_t rows, cols;
  ZelOrvoParams p;
  ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 3);
  EXPECT_EQ(p.kind, 2);
  EXPECT_EQ(p.signalLength, 100);
  EXPECT_EQ(p.timeStep, 2);
}

TEST(AnalysisObjects, HermitianRowsComeBackAsTheirHermitianPart) {
  for (int32_t n : {1, 2, 5, 8}) {
    SCOPED_TRACE(n);
    Ref ref;
    // Row 0 is already Hermitian (real X[0] and X[n/2], X[n-k] = conj X[k]); row 1 is not.
    auto row0 = RandomComplex(n, 3);
    row0[0] = row0[0].real();
    if (n % 2 == 0) row0[n / 2] = row0[n / 2].real();
    for (int k = 1; k < n; ++k) row0[n - k] = std::conj(row0[k]);
    auto row1 = RandomComplex(n, 4);
    std::vector<Complex> in(row0);
    in.insert(in.end(), row1.begin(), row1.end());
    HostArray complexIn = ComplexMatrix(2, n, in);
    ASSERT_EQ(ZelSetDataH(ref.value, 0, nullptr, complexIn.handle(), Info(3).data()), 0);
    int32_t rows, cols;
    ASSERT_EQ(ZelGetSizeH(ref.value, &rows, &cols), 0);
    EXPECT_EQ(cols, n);  // the full spectrum length
    HostArray realOut(10, {1, 1}), complexOut(13, {0, 0});
    ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
    const auto out = complexOut.values<Complex>();
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(std::abs(out[k] - row0[k]), 0, 1e-15);
      const Complex part = (k == 0 || 2 * k == n) ? Complex(row1[k].real(), 0)
                                                  : (row1[k] + std::conj(row1[(n - k) % n])) / 2.0;
      EXPECT_NEAR(std::abs(out[n + k] - part), 0, 1e-15);
    }
    EXPECT_EQ(realOut.dim(0), 0);
  }
}

TEST(AnalysisObjects, ShiftSwapsRowHalvesAndUndoesItself) {
  Ref ref;
  HostArray realIn = zel::test::DoubleMatrix(1, 4, {0, 1, 2, 3});
  ASSERT_EQ(ZelSetDataH(ref.value, 1, realIn.handle(), nullptr, Info(1).data()), 0);
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(realOut.values<double>(), (std::vector<double>{2, 3, 0, 1}));

  // Odd widths: the last element stays in place, so shifting twice is still the identity.
  for (int32_t kind : {1, 2, 3}) {
    for (int32_t n : {4, 5, 6, 7}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << " width " << n);
      auto cx = RandomComplex(2 * n, 7);
      if (kind == 3) {  // a Hermitian row, so that packing keeps it whole
        for (int r = 0; r < 2; ++r) {
          Complex* row = cx.data() + r * n;
          row[0] = row[0].real();
          if (n % 2 == 0) row[n / 2] = row[n / 2].real();
          for (int k = 1; k < n; ++k) row[n - k] = std::conj(row[k]);
        }
      }
      std::vector<double> re(2 * n);
      for (int i = 0; i < 2 * n; ++i) re[i] = cx[i].real();
      HostArray rIn = zel::test::DoubleMatrix(2, n, re);
      HostArray cIn = ComplexMatrix(2, n, cx);
      // kind 3 with shift stores the swapped row, which must be Hermitian to survive packing;
      // so it is shifted on the way in only for kinds 1 and 2.
      const int32_t shiftIn = kind == 3 ? 0 : 1;
      ASSERT_EQ(ZelSetDataH(ref.value, shiftIn, rIn.handle(), cIn.handle(), Info(kind).data()), 0);
      ASSERT_EQ(ZelGetDataH(ref.value, 1, realOut.handle(), complexOut.handle()), 0);
      if (kind == 1) {
        EXPECT_EQ(realOut.values<double>(), re);
        continue;
      }
      auto out = complexOut.values<Complex>();
      if (kind == 3) {  // undo the output shift by hand
        for (int r = 0; r < 2; ++r) {
          std::swap_ranges(out.begin() + r * n, out.begin() + r * n + n / 2,
                           out.begin() + r * n + n / 2);
        }
      }
      for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(std::abs(out[i] - cx[i]), 0, 1e-15);
    }
  }
}

TEST(AnalysisObjects, SetDataRefusesKindNoneAndKeepsUnknownKindsRecord) {
  Ref ref;
  HostArray realIn = zel::test::DoubleMatrix(2, 2, {1, 2, 3, 4});
  ASSERT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(1).data()), 0);
  EXPECT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(0).data()), kNoUsableData);
  int32_t rows, cols;
  ZelOrvoParams p;
  ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(p.kind, 1);  // kind 0 leaves the object as it was
  EXPECT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(7).data()), kNoUsableData);
  ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(p.kind, 7);  // the new record stays, the matrix is unchanged
  EXPECT_EQ(rows, 2);
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), kNoUsableData);
}

TEST(AnalysisObjects, ParamShiftMovesTheFirstBinByHalfTheBins) {
  Ref ref;
  HostArray realIn = zel::test::DoubleMatrix(1, 256, std::vector<double>(256, 1.0));
  ASSERT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(1, 256, 0).data()), 0);
  int32_t rows, cols;
  ZelOrvoParams p;
  ASSERT_EQ(ZelGetParamH(ref.value, 1, &rows, &cols, &p), 0);
  EXPECT_EQ(p.firstFrequencyIndex, -128);
  ASSERT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(p.firstFrequencyIndex, 0);
  EXPECT_EQ(p.frequencyBins, 256);
}

// first - floor(bins / 2) of any record a host can set, formed without wrapping and saturated
// to the int32 range.
TEST(AnalysisObjects, ParamShiftOfExtremeRecordsSaturates) {
  struct Case {
    int32_t bins, first, shifted;
  };
  const Case cases[] = {
      {1, INT32_MIN, INT32_MIN},
      {2, INT32_MIN, INT32_MIN},
      {INT32_MIN, 0, 1073741824},
      {INT32_MIN, INT32_MAX, INT32_MAX},
      {-3, 5, 7},
      {INT32_MAX, INT32_MIN, INT32_MIN},
      {INT32_MAX, 0, -1073741823},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "bins " << c.bins << ", first " << c.first);
    Ref ref;
    HostArray realIn = zel::test::DoubleMatrix(1, 2, {1, 2});
    ASSERT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(1, c.bins, c.first).data()),
              0);
    int32_t rows, cols;
    ZelOrvoParams p;
    ASSERT_EQ(ZelGetParamH(ref.value, 1, &rows, &cols, &p), 0);
    EXPECT_EQ(p.firstFrequencyIndex, c.shifted);
  }
}

// An empty matrix with shift set copies nothing, in every kind (no null pointer reaches memcpy).
TEST(AnalysisObjects, EmptyMatricesWithShiftStoreAndLoadNothing) {
  for (int32_t kind : {1, 2, 3}) {
    for (auto dims : {std::array<int32_t, 2>{2, 0}, std::array<int32_t, 2>{0, 3}}) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind << ", " << dims[0] << " x " << dims[1]);
      Ref ref;
      HostArray realIn(10, {dims[0], dims[1]}), complexIn(13, {dims[0], dims[1]});
      ASSERT_EQ(ZelSetDataH(ref.value, 1, realIn.handle(), complexIn.handle(), Info(kind).data()),
                0);
      int32_t rows = -1, cols = -1;
      ZelOrvoParams p;
      ASSERT_EQ(ZelGetParamH(ref.value, 1, &rows, &cols, &p), 0);
      EXPECT_EQ(int64_t{rows} * cols, 0);
      HostArray realOut(10, {1, 1}), complexOut(13, {1, 1});
      ASSERT_EQ(ZelGetDataH(ref.value, 1, realOut.handle(), complexOut.handle()), 0);
      EXPECT_EQ(
          int64_t{realOut.dim(0)} * realOut.dim(1) + int64_t{complexOut.dim(0)} * complexOut.dim(1),
          0);
    }
  }
}

TEST(AnalysisObjects, DeadReferencesGive42EverywhereAndTouchNothing) {
  uintptr_t disposed = 0;
  ASSERT_EQ(ZelCreateRefH(&disposed), 0);
  ASSERT_EQ(ZelDisposeRefH(disposed), 0);
  int local = 0;
  const uintptr_t dead[] = {0, 1, disposed, reinterpret_cast<uintptr_t>(&local), ~uintptr_t{0} - 7};
  HostArray realIn = zel::test::DoubleMatrix(1, 1, {1});
  HostArray realOut(10, {2, 2}), complexOut(13, {2, 2});
  for (uintptr_t ref : dead) {
    SCOPED_TRACE(ref);
    int32_t rows = 9, cols = 9;
    ZelOrvoParams p{9, 9, 9, 9, 9};
    EXPECT_EQ(ZelDisposeRefH(ref), kNotAnalysisObject);
    EXPECT_EQ(ZelGetSizeH(ref, &rows, &cols), kNotAnalysisObject);
    EXPECT_EQ(ZelGetParamH(ref, 0, &rows, &cols, &p), kNotAnalysisObject);
    EXPECT_EQ(ZelSetDataH(ref, 0, realIn.handle(), nullptr, Info(1).data()), kNotAnalysisObject);
    EXPECT_EQ(ZelGetDataH(ref, 0, realOut.handle(), complexOut.handle()), kNotAnalysisObject);
    uintptr_t dst = 0;
    EXPECT_EQ(ZelCopyRefH(ref, &dst), kNotAnalysisObject);
    EXPECT_EQ(dst, 0u);
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(p.kind, 9);
    EXPECT_EQ(realOut.dim(0), 2);
  }
}

TEST(AnalysisObjects, CopyMakesADestinationWhenNoneIsLiveAndReplacesOneThatIs) {
  Ref src;
  HostArray realIn = zel::test::DoubleMatrix(2, 3, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(ZelSetDataH(src.value, 0, realIn.handle(), nullptr, Info(1, 16, 3).data()), 0);

  uintptr_t dst = 12345;  // not a live object: a new one is made
  ASSERT_EQ(ZelCopyRefH(src.value, &dst), 0);
  ASSERT_NE(dst, 12345u);
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  ASSERT_EQ(ZelGetDataH(dst, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(realOut.values<double>(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  int32_t rows, cols;
  ZelOrvoParams p;
  ASSERT_EQ(ZelGetParamH(dst, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(p.frequencyBins, 16);
  EXPECT_EQ(p.firstFrequencyIndex, 3);

  Ref other;  // a live destination is overwritten, data and record
  HostArray cIn = ComplexMatrix(1, 1, {Complex(1, 1)});
  ASSERT_EQ(ZelSetDataH(other.value, 0, nullptr, cIn.handle(), Info(2).data()), 0);
  uintptr_t otherRef = other.value;
  ASSERT_EQ(ZelCopyRefH(src.value, &otherRef), 0);
  EXPECT_EQ(otherRef, other.value);
  ASSERT_EQ(ZelGetParamH(other.value, 0, &rows, &cols, &p), 0);
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(cols, 3);
  // The copy is independent of its source.
  ASSERT_EQ(ZelDisposeRefH(src.value), 0);
  src.value = 0;
  ASSERT_EQ(ZelGetDataH(dst, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(realOut.values<double>()[5], 6.0);
  EXPECT_EQ(ZelDisposeRefH(dst), 0);
}

TEST(AnalysisObjects, CopyOntoItselfLeavesTheObjectAsItWas) {
  Ref ref;
  HostArray realIn = zel::test::DoubleMatrix(1, 2, {5, 6});
  ASSERT_EQ(ZelSetDataH(ref.value, 0, realIn.handle(), nullptr, Info(1).data()), 0);
  uintptr_t same = ref.value;
  ASSERT_EQ(ZelCopyRefH(ref.value, &same), 0);
  EXPECT_EQ(same, ref.value);
  HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
  ASSERT_EQ(ZelGetDataH(ref.value, 0, realOut.handle(), complexOut.handle()), 0);
  EXPECT_EQ(realOut.values<double>(), (std::vector<double>{5, 6}));
}

TEST(AnalysisObjects, EveryHostResizeFailureIsReturnedWithWhatWasWritten) {
  // ZelGetDataH resizes the output it fills, then empties the other one. A refusal of either
  // ends the call with the host's value (2 -> -42602): an output written before it stays as
  // written, the refused one is untouched, and the object is unlocked on the way out.
  struct Case {
    int32_t kind, shift;
  } cases[] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " shift " << c.shift);
    Ref ref;
    HostArray rIn = zel::test::DoubleMatrix(2, 4, RandomValues(8, 4));
    HostArray cIn = ComplexMatrix(2, 4, RandomComplex(8, 5));
    ASSERT_EQ(ZelSetDataH(ref.value, 0, rIn.handle(), cIn.handle(), Info(c.kind).data()), 0);
    HostArray wantReal(10, {0, 0}), wantComplex(13, {0, 0});
    ASSERT_EQ(ZelGetDataH(ref.value, c.shift, wantReal.handle(), wantComplex.handle()), 0);
    HostArray realOut(10, {1, 1}), complexOut(13, {1, 1});
    realOut.data<double>()[0] = 42;
    complexOut.data<Complex>()[0] = Complex(4, 2);
    const bool real = c.kind == 1;
    const HostArray& filled = real ? realOut : complexOut;
    const HostArray& emptied = real ? complexOut : realOut;
    const auto untouched = [](const HostArray& a, bool isReal) {
      return a.dim(0) == 1 && a.dim(1) == 1 &&
             (isReal ? a.data<double>()[0] == 42 : a.data<Complex>()[0] == Complex(4, 2));
    };
    const auto last = zel::test::FailEachResize(
        [&] { return ZelGetDataH(ref.value, c.shift, realOut.handle(), complexOut.handle()); },
        -42602,
        [&](long n) {
          if (n == 1) {
            EXPECT_TRUE(untouched(filled, real));
          } else {
            EXPECT_EQ(filled.dim(0), 2);
            EXPECT_EQ(filled.dim(1), 4);
            if (real) {
              EXPECT_EQ(realOut.values<double>(), wantReal.values<double>());
            } else {
              EXPECT_EQ(complexOut.values<Complex>(), wantComplex.values<Complex>());
            }
          }
          EXPECT_TRUE(untouched(emptied, !real)) << n;
        });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 0);
    EXPECT_EQ(last.failingRuns, 2);
    EXPECT_EQ(realOut.values<double>(), wantReal.values<double>());
    EXPECT_EQ(complexOut.values<Complex>(), wantComplex.values<Complex>());
    EXPECT_EQ(emptied.dim(0), 0);
    EXPECT_EQ(emptied.dim(1), 0);
  }
}

TEST(AnalysisObjects, EveryAllocationFailureIsReportedAndLeaksNothing) {
  // Create: the object, its lock, the registry's growth and the record; whichever fails, the
  // code is the object storage's and the reference number comes back null. The registry's set
  // is made on the first object ever and lives for the process, and its room grows with the
  // objects alive: an object made and disposed first has both in place.
  { Ref first; }
  uintptr_t created = 77;
  int32_t rows = -1, cols = -1;
  auto last = zel::test::FailEachAllocation(
      [&] {
        created = 77;
        const int32_t code = ZelCreateRefH(&created);
        if (code == 0) {
          EXPECT_EQ(ZelGetSizeH(created, &rows, &cols), 0);
          EXPECT_EQ(ZelDisposeRefH(created), 0);
        }
        return code;
      },
      kObjectNoMemory, [&](long n) { EXPECT_EQ(created, 0u) << n; });
  ASSERT_EQ(last.code, 0);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 3);
  EXPECT_NE(created, 0u);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);

  // Copy into a new object: making the destination, cloning the record and copying the matrix
  // all report the object storage's code. A destination made before the failure stays, empty
  // with a fresh record (the host owns its number), and is disposed within the run.
  Ref src;
  auto cx = RandomComplex(6, 9);
  HostArray cIn = ComplexMatrix(2, 3, cx);
  ASSERT_EQ(ZelSetDataH(src.value, 0, nullptr, cIn.handle(), Info(2).data()), 0);
  struct Made {
    uintptr_t dst = 0;
    int32_t rows = -1, cols = -1;
    ZelOrvoParams params{};
    std::vector<Complex> values;
  } made;
  last = zel::test::FailEachAllocation(
      [&] {
        made = Made{};
        const int32_t code = ZelCopyRefH(src.value, &made.dst);
        if (made.dst == 0) return code;
        EXPECT_EQ(ZelGetParamH(made.dst, 0, &made.rows, &made.cols, &made.params), 0);
        if (code == 0) {
          HostArray realOut(10, {0, 0}), complexOut(13, {0, 0});
          EXPECT_EQ(ZelGetDataH(made.dst, 0, realOut.handle(), complexOut.handle()), 0);
          made.values = complexOut.values<Complex>();
        }
        EXPECT_EQ(ZelDisposeRefH(made.dst), 0);
        return code;
      },
      kObjectNoMemory,
      [&](long n) {
        if (made.dst == 0) return;  // the destination itself could not be made
        EXPECT_EQ(made.rows * made.cols, 0) << n;
        EXPECT_EQ(made.params.kind, 0) << n;
      });
  EXPECT_EQ(last.code, 0);
  EXPECT_EQ(last.blocksAdded, 0);
  EXPECT_GE(last.failingRuns, 5);
  EXPECT_EQ(made.values, cx);
  EXPECT_EQ(made.params.kind, 2);

  // SetData of every kind, with shift: the new record (the object storage's code; the old record
  // and matrix stay), for kind 3 the row it half-swaps before packing (-20001; the new record is
  // attached, the matrix not yet touched), then the reshape (the object storage's code; empty,
  // with the new record).
  for (int32_t kind : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "kind " << kind);
    Ref target;
    zel::test::StoreBaseline(target.value);
    HostArray rIn = zel::test::DoubleMatrix(2, 3, {1, 2, 3, 4, 5, 6});
    const long reshapeAt = kind == 3 ? 3 : 2;
    last = zel::test::FailEachAllocation(
        [&] { return ZelSetDataH(target.value, 1, rIn.handle(), cIn.handle(), Info(kind).data()); },
        [&](long n) { return n == reshapeAt || n == 1 ? kObjectNoMemory : -20001; },
        [&](long n) {
          int32_t storedRows = -1, storedCols = -1;
          ZelOrvoParams p{};
          ASSERT_EQ(ZelGetParamH(target.value, 0, &storedRows, &storedCols, &p), 0);
          EXPECT_EQ(p.kind, n == 1 ? 1 : kind) << n;
          EXPECT_EQ(p.signalLength, n == 1 ? zel::test::kBaselineLength : 100) << n;
          EXPECT_EQ(storedRows, 0) << n;  // never half-written
          EXPECT_EQ(storedCols, n == reshapeAt ? 0 : 1) << n;
          zel::test::StoreBaseline(target.value);
        });
    EXPECT_EQ(last.code, 0);
    EXPECT_EQ(last.blocksAdded, 1);  // the matrix
    EXPECT_EQ(last.failingRuns, reshapeAt);
    Ref unfailed;
    ASSERT_EQ(ZelSetDataH(unfailed.value, 1, rIn.handle(), cIn.handle(), Info(kind).data()), 0);
    HostArray got(13, {0, 0}), want(13, {0, 0}), gotReal(10, {0, 0}), wantReal(10, {0, 0});
    ASSERT_EQ(ZelGetDataH(target.value, 0, gotReal.handle(), got.handle()), 0);
    ASSERT_EQ(ZelGetDataH(unfailed.value, 0, wantReal.handle(), want.handle()), 0);
    EXPECT_EQ(gotReal.values<double>(), wantReal.values<double>());
    EXPECT_EQ(got.values<Complex>(), want.values<Complex>());
  }
}

// At exit the library destroys every object still registered. A child process leaves objects
// behind whose record's free function reports to the parent.
int gReportFd = -1;
void ReportingFree(void* record) {
  const char mark = 'x';
  (void)!write(gReportFd, &mark, 1);
  zel::tf::FreeOrvoInfo(record);
}

TEST(AnalysisObjects, ObjectsLeftAliveAreDestroyedAtExit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(fds[0]);
    gReportFd = fds[1];
    for (int i = 0; i < 3; ++i) {
      zel::tf::C2DArray* obj = zel::tf::NewAnalysisObject();
      zel::tf::AttachInfo(obj, zel::tf::NewOrvoInfo(), ReportingFree);
    }
    std::exit(0);
  }
  close(fds[1]);
  char buffer[16];
  ssize_t total = 0, n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) total += n;
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(total, 3);
}

}  // namespace
