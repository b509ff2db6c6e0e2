// The one-dimensional Gabor transform and expansion through their entry points: the transform
// against its closed form, dual-window round trips, the expansion's variants and codes, and the
// failure paths under out-of-memory and host resize failures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/fault_injection.h"
#include "tests/support/host_arrays.h"
#include "tests/timefreq/gabor/gabor_testing.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/analysis_object.h"

namespace {

using Complex = std::complex<double>;
using zel::test::HostArray;
using Ref = zel::test::ObjectRef;

// Return codes the entry points give, compared by value only. kObjectNoMemory is what a transform
// returns when the analysis object's own storage cannot be allocated, and kNoMemory when working
// memory fails (see OutOfMemoryInTheTransforms).
constexpr int32_t kNotAnalysisObject = -42642, kEmpty = -42601, kBadSettings = -42619,
                  kFewerBins = -42614, kNoUsableData = -42643, kObjectNoMemory = -42641,
                  kNoMemory = -20001;

using Settings = zel::test::GaborWindowSettings;

// x as complex samples (real signals have zero imaginary parts).
std::vector<Complex> Samples(const std::vector<double>& x, bool complex) {
  // A complex signal arrives as interleaved re, im doubles, so it holds x.size()/2 samples and an
  // odd last double is dropped. Example: {1, 2, 3, 4} gives (1, 2), (3, 4).
  std::vector<Complex> v(complex ? x.size() / 2 : x.size());
  for (size_t j = 0; j < v.size(); ++j) v[j] = complex ? Complex(x[2 * j], x[2 * j + 1]) : x[j];
  return v;
}

// Runs the real or the complex transform with the window and lattice in s and stores the
// coefficients in the object behind ref. The signal array lives only for this call.
int32_t Transform(uintptr_t ref, const std::vector<double>& x, bool complex, const Settings& s) {
  HostArray signal = zel::test::SignalArray(x, complex);
  return complex ? ZelCxDGTH(ref, signal.handle(), &s.record)
                 : ZelReDGTH(ref, signal.handle(), &s.record);
}

// The stored coefficients as complex rows (packed Hermitian rows unpacked by ZelGetDataH).
std::vector<Complex> Coefficients(uintptr_t ref, int32_t* rows, int32_t* cols) {
  // Both outputs start with no elements. ZelGetDataH fills the complex one, whose two dims are
  // then read as rows (time steps) and columns (bins).
  HostArray re(10, {0, 0}), cx(13, {0, 0});
  EXPECT_EQ(ZelGetDataH(ref, 0, re.handle(), cx.handle()), 0);
  *rows = cx.dim(0);
  *cols = cx.dim(1);
  return cx.values<Complex>();
}

double MaxAbs(const std::vector<Complex>& v) {
  double m = 0;
  for (const Complex& c : v) m = std::max(m, std::abs(c));
  return m;
}

// A size mismatch is reported, and the loop then compares only the common prefix so it stays in
// range.
double MaxDifference(const std::vector<Complex>& a, const std::vector<Complex>& b) {
  EXPECT_EQ(a.size(), b.size());
  double m = 0;
  for (size_t j = 0; j < std::min(a.size(), b.size()); ++j) m = std::max(m, std::abs(a[j] - b[j]));
  return m;
}

TEST(GaborTransform, EqualsTheClosedForm) {
  struct Case {
    const char* what;
    int32_t L, dM, N, len;
  } cases[] = {
      {"whole steps", 32, 4, 16, 64},
      {"padding", 32, 8, 16, 61},
      {"dM not a power of two", 48, 12, 16, 100},
      {"window longer than the padded signal", 64, 4, 16, 5},
      {"window far longer than the signal", 96, 3, 32, 1},
      {"critical sampling", 16, 8, 8, 40},
      {"L = N", 16, 4, 16, 23},
      {"N = 1", 1, 1, 1, 7},
      {"N = 1, L = 3", 3, 1, 1, 4},
      {"len = dM", 16, 4, 8, 4},
      {"len = dM + 1", 16, 4, 8, 5},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex " : "real ") << c.what);
      // A complex signal needs twice as many doubles, interleaved. The window is random rather
      // than smooth, so the comparison covers arbitrary window values.
      const auto x = zel::test::RandomNormal((complex ? 2 : 1) * c.len, c.L + c.len);
      const auto g = zel::test::RandomNormal(c.L, 7);
      Settings s(g, c.dM, c.N);
      Ref ref;
      ASSERT_EQ(Transform(ref.value, x, complex, s), 0);
      int32_t rows, cols;
      const auto C = Coefficients(ref.value, &rows, &cols);
      // Rows are ceil(len/dM). Example: len 61 and dM 8 give (61 + 7)/8 = 8 rows, the last one
      // reaching into the padding.
      EXPECT_EQ(rows, (c.len + c.dM - 1) / c.dM);
      EXPECT_EQ(cols, c.N);
      const auto expected = zel::test::GaborClosedForm(Samples(x, complex), g, c.dM, c.N);
      // The tolerance scales with the largest expected coefficient, but it never drops below 1e-12
      // when the outputs are small.
      EXPECT_LE(MaxDifference(C, expected), 1e-12 * std::max(1.0, MaxAbs(expected)));
      ZelOrvoParams p;
      int32_t r, q;
      ASSERT_EQ(ZelGetParamH(ref.value, 0, &r, &q, &p), 0);
      // Kind 2 marks coefficients of a complex signal and 3 those of a real one. ZelGetParamH also
      // reports the lattice the transform was made with.
      EXPECT_EQ(p.kind, complex ? 2 : 3);
      EXPECT_EQ(p.signalLength, c.len);
      EXPECT_EQ(p.timeStep, c.dM);
      EXPECT_EQ(p.frequencyBins, c.N);
      EXPECT_EQ(p.firstFrequencyIndex, 0);
    }
  }
}

// mode is passed by address. The dual comes back in a 1-D real array that starts empty and is
// sized by the call.
std::vector<double> Dual(const std::vector<double>& w, int32_t dM, int32_t N, int32_t mode) {
  Settings s(w, dM, N);
  HostArray dual(10, {0});
  EXPECT_EQ(ZelFastDualH(&s.record, &mode, dual.handle()), 0);
  return dual.values<double>();
}

// A Hann window of L/2 samples in the middle of L.
std::vector<double> CentredHann(int32_t L) {
  // Example: L = 32 gives zeros at 0..7, a Hann of 16 samples at 8..23 and zeros at 24..31.
  std::vector<double> w(L, 0.0);
  const auto h = zel::test::Hann(L / 2);
  std::copy(h.begin(), h.end(), w.begin() + L / 4);
  return w;
}

// A 1-D output's doubles: dim(0) of them, or twice as many interleaved for a complex array.
std::vector<double> Doubles(const HostArray& a, bool complex) {
  // Reads straight from the array's storage. A complex element is two doubles, re then im, so the
  // count doubles.
  const double* v = a.data<double>();
  return std::vector<double>(v, v + (complex ? 2 : 1) * a.dim(0));
}

std::vector<double> Expand(uintptr_t ref, bool complex, const Settings& s, int32_t* code) {
  // The output starts empty and its length is set by the expansion. The code is handed back
  // separately so callers can check it before using the doubles.
  HostArray out(complex ? 13 : 10, {0});
  *code =
      complex ? ZelCxDGEH(ref, out.handle(), &s.record) : ZelReDGEH(ref, out.handle(), &s.record);
  return Doubles(out, complex);
}

TEST(GaborTransform, DualThenWindowRebuildsTheSignal) {
  // Mode 0 is the dual on signals of period L (e = L); mode 1 on signals of any length.
  struct Case {
    int32_t L, dM, N, len, mode;
  } cases[] = {
      {64, 4, 16, 64, 0},  {64, 8, 16, 61, 0}, {48, 12, 16, 48, 0}, {32, 8, 8, 30, 0},
      {64, 4, 16, 200, 1}, {64, 8, 16, 61, 1}, {48, 12, 16, 97, 1}, {64, 8, 16, 9, 1},
      {16, 4, 16, 37, 1},  {16, 4, 16, 16, 0},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << (complex ? "complex" : "real") << " L " << c.L << " dM " << c.dM << " N "
                   << c.N << " len " << c.len << " mode " << c.mode);
      // at critical sampling and for L = N a positive window: its small systems are regular
      const auto w =
          c.L == c.N || c.dM == c.N ? zel::test::RandomUniform(c.L, 3, 0.5, 1.5) : CentredHann(c.L);
      // The signal is analysed with the dual and synthesised with w itself, so expanding the
      // coefficients must give x back up to rounding.
      Settings analysis(Dual(w, c.dM, c.N, c.mode), c.dM, c.N), synthesis(w, c.dM, c.N);
      const auto x = zel::test::RandomNormal((complex ? 2 : 1) * c.len, c.len);
      Ref ref;
      ASSERT_EQ(Transform(ref.value, x, complex, analysis), 0);
      int32_t code;
      const auto y = Expand(ref.value, complex, synthesis, &code);
      ASSERT_EQ(code, 0);
      // The expansion yields the stored signal length, so y and x hold the same number of doubles
      // (interleaved when complex).
      ASSERT_EQ(y.size(), x.size());
      double err = 0;
      for (size_t j = 0; j < x.size(); ++j) err = std::max(err, std::abs(y[j] - x[j]));
      EXPECT_LE(err, 1e-12);
    }
  }
}

TEST(GaborTransform, RealExpansionOfComplexCoefficientsIsTheRealPart) {
  const auto w = CentredHann(64);
  Settings s(w, 8, 16);
  Ref ref;
  // A complex signal of 77 samples, which is 154 doubles.
  ASSERT_EQ(Transform(ref.value, zel::test::RandomNormal(2 * 77, 5), true, s), 0);
  int32_t code;
  const auto real = Expand(ref.value, false, s, &code);
  ASSERT_EQ(code, 0);
  const auto full = Expand(ref.value, true, s, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(real.size(), 77u);
  ASSERT_EQ(full.size(), 2 * 77u);
  double err = 0, size = 0;
  for (size_t t = 0; t < real.size(); ++t) {
    // Sample t of the real expansion must match full[2 t], the real part of sample t of the
    // complex expansion. The imaginary parts are tracked separately in size.
    err = std::max(err, std::abs(real[t] - full[2 * t]));
    size = std::max(size, std::abs(full[2 * t + 1]));
  }
  EXPECT_LE(err, 1e-13);
  EXPECT_GT(size, 1e-3);  // the imaginary part that the real expansion leaves out is not zero
}

TEST(GaborTransform, ComplexExpansionOfRealCoefficientsHasZeroImaginaryParts) {
  const auto w = CentredHann(32);
  Settings s(w, 4, 16);
  Ref ref;
  ASSERT_EQ(Transform(ref.value, zel::test::RandomNormal(45, 8), false, s), 0);
  int32_t code;
  const auto real = Expand(ref.value, false, s, &code);
  ASSERT_EQ(code, 0);
  const auto full = Expand(ref.value, true, s, &code);
  ASSERT_EQ(code, 0);
  ASSERT_EQ(full.size(), 2 * real.size());
  for (size_t t = 0; t < real.size(); ++t) {
    // Exact equality: from real coefficients the complex expansion's real parts match the real
    // expansion bit for bit, and its imaginary parts are exactly zero.
    EXPECT_EQ(full[2 * t], real[t]);
    EXPECT_EQ(full[2 * t + 1], 0.0);
  }
}

TEST(GaborTransform, ExpansionLengthFollowsTheSettingsPassedIn) {
  // 50 samples at dM = 8 give R = 7 rows; expanded with dM = 4 the period is 28 samples, shorter
  // than the stored length, so 28 come back; with dM = 16 the stored 50 do.
  const auto w = CentredHann(32);
  // All three settings share the window and N and differ only in dM. Only the expansion's period R
  // dM changes, with R = 7 fixed by the stored matrix.
  Settings s8(w, 8, 16), s4(w, 4, 16), s16(w, 16, 16);
  Ref ref;
  ASSERT_EQ(Transform(ref.value, zel::test::RandomNormal(50, 9), false, s8), 0);
  int32_t code;
  EXPECT_EQ(Expand(ref.value, false, s4, &code).size(), 28u);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Expand(ref.value, false, s16, &code).size(), 50u);
  EXPECT_EQ(code, 0);
}

TEST(GaborTransform, TransformCodesInOrder) {
  const auto w = CentredHann(32);
  // fewer has dM = 32 above N = 16, and empty has no window samples. Each case below also breaks
  // every later check, so the code it expects shows which check is made first.
  Settings good(w, 8, 16), bins12(w, 8, 12), fewer(w, 32, 16), empty({}, 8, 16);
  const std::vector<double> x = zel::test::RandomNormal(40, 1), none;
  struct Case {
    const char* what;
    bool liveRef;
    const std::vector<double>* x;
    const Settings* s;
    int32_t code;
  } cases[] = {
      {"dead reference before all", false, &none, &bins12, kNotAnalysisObject},
      {"empty signal before settings", true, &none, &bins12, kEmpty},
      {"N not a power of two", true, &x, &bins12, kBadSettings},
      {"N < dM", true, &x, &fewer, kBadSettings},
      {"empty window", true, &x, &empty, kBadSettings},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Ref ref;
      // Offsetting a live object's value by 8 gives a value the call must reject with
      // kNotAnalysisObject before it looks at the signal or the settings.
      EXPECT_EQ(Transform(c.liveRef ? ref.value : ref.value + 8, *c.x, complex, *c.s), c.code);
    }
  }
}

TEST(GaborTransform, ExpansionCodesInOrder) {
  const auto w = CentredHann(32);
  Settings good(w, 8, 16), bins12(w, 8, 12), fewer(w, 32, 16), bins32(w, 8, 32);
  // fresh is never given data, which makes the empty-matrix case. realKind receives a kind-1
  // record below.
  Ref coefficients, fresh, realKind;
  ASSERT_EQ(Transform(coefficients.value, zel::test::RandomNormal(40, 2), false, good), 0);
  // A 2 x 16 real matrix of ones, stored with an empty complex part.
  HostArray matrix = zel::test::DoubleMatrix(2, 16, std::vector<double>(32, 1.0));
  HostArray noComplex(13, {0, 0});
  // The kind, 1 here, sits in the third slot, as in the other records. The expansion refuses it
  // with kNoUsableData.
  const int32_t kind1[7] = {0, 20, 1, 8, 16, 0, -1};
  ASSERT_EQ(ZelSetDataH(realKind.value, 0, matrix.handle(), noComplex.handle(), kind1), 0);
  struct Case {
    const char* what;
    uintptr_t ref;
    const Settings* s;
    int32_t code;
  } cases[] = {
      {"dead reference", coefficients.value + 8, &bins12, kNotAnalysisObject},
      {"N not a power of two", coefficients.value, &bins12, kBadSettings},
      {"N < dM after the lattice", coefficients.value, &fewer, kFewerBins},
      {"empty matrix", fresh.value, &good, kEmpty},
      {"real kind", realKind.value, &good, kNoUsableData},
      {"N not the stored columns", coefficients.value, &bins32, kBadSettings},
  };
  for (bool complex : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << (complex ? "complex " : "real ") << c.what);
      // The output starts with 3 elements, so each case runs against an output that is not already
      // empty.
      HostArray out(complex ? 13 : 10, {3});
      EXPECT_EQ(complex ? ZelCxDGEH(c.ref, out.handle(), &c.s->record)
                        : ZelReDGEH(c.ref, out.handle(), &c.s->record),
                c.code);
    }
  }
}

TEST(GaborTransform, DGEHSelectsAndEmptiesTheOtherOutput) {
  const auto w = CentredHann(32);
  Settings good(w, 8, 16), bad(w, 8, 12);
  Ref ref;
  ASSERT_EQ(Transform(ref.value, zel::test::RandomNormal(2 * 40, 4), true, good), 0);
  int32_t code;
  const auto real = Expand(ref.value, false, good, &code);
  const auto full = Expand(ref.value, true, good, &code);
  // flag 1 selects the real output and 0 the complex one. The output not selected must come back
  // with zero length.
  for (uint8_t flag : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(flag));
    HostArray cx(13, {4}), re(10, {4});
    ASSERT_EQ(ZelDGEH(ref.value, cx.handle(), re.handle(), &good.record, &flag), 0);
    // ZelDGEH must give exactly the doubles that ZelReDGEH or ZelCxDGEH give with the same
    // settings.
    EXPECT_EQ(flag ? Doubles(re, false) : Doubles(cx, true), flag ? real : full);
    EXPECT_EQ(flag ? cx.dim(0) : re.dim(0), 0);
    // With bad settings both outputs end empty, including the one the previous call filled.
    EXPECT_EQ(ZelDGEH(ref.value, cx.handle(), re.handle(), &bad.record, &flag), kBadSettings);
    EXPECT_EQ(cx.dim(0), 0);
    EXPECT_EQ(re.dim(0), 0);
  }
}

TEST(GaborTransform, OutOfMemoryInTheTransforms) {
  const auto w = CentredHann(32);
  Settings s(w, 8, 16);
  for (bool complex : {false, true}) {
    SCOPED_TRACE(complex ? "complex" : "real");
    const auto x = zel::test::RandomNormal((complex ? 2 : 1) * 45, 6);
    HostArray signal = zel::test::SignalArray(x, complex);
    // After each run its state is read and the matrix released (Reset allocates nothing), so
    // that a run that succeeds leaves as many live blocks as one that fails.
    int32_t rows = -1, cols = -1, kind = -1;
    std::vector<Complex> stored;
    Ref ref;
    auto call = [&] {
      const int32_t code = complex ? ZelCxDGTH(ref.value, signal.handle(), &s.record)
                                   : ZelReDGTH(ref.value, signal.handle(), &s.record);
      ZelOrvoParams p;
      EXPECT_EQ(ZelGetParamH(ref.value, 0, &rows, &cols, &p), 0);
      kind = p.kind;
      if (code == 0) stored = Coefficients(ref.value, &rows, &cols);
      // Reset is handed ref.value as the object's address and releases the stored matrix.
      zel::tf::Reset(reinterpret_cast<zel::tf::C2DArray*>(ref.value), 10);
      return code;
    };
    // The record and the matrix are the object's storage (41); the rest is working memory.
    const auto last = zel::test::FailEachAllocation(
        call, [](long n) { return n <= 2 ? kObjectNoMemory : kNoMemory; },
        [&](long n) {
          EXPECT_EQ(rows, 0) << n;
          EXPECT_EQ(cols, 0) << n;
          // the record, once it could be made, says what the failed transform was
          EXPECT_EQ(kind, n == 1 ? 0 : complex ? 2 : 3) << n;
        });
    // Once no allocation is made to fail, the transform succeeds. More than two failing runs means
    // working memory was reached as well.
    EXPECT_EQ(last.code, 0);
    EXPECT_GT(last.failingRuns, 2);
    const auto expected = zel::test::GaborClosedForm(Samples(x, complex), w, 8, 16);
    // stored holds the coefficients of the run that succeeded, which must still match the closed
    // form.
    EXPECT_LE(MaxDifference(stored, expected), 1e-12 * MaxAbs(expected));
  }
}

TEST(GaborTransform, OutOfMemoryAndHostFailuresInTheExpansions) {
  const auto w = CentredHann(32);
  Settings s(w, 8, 16);
  for (bool complexCoefficients : {false, true}) {
    Ref ref;
    const auto x = zel::test::RandomNormal((complexCoefficients ? 2 : 1) * 45, 7);
    ASSERT_EQ(Transform(ref.value, x, complexCoefficients, s), 0);
    for (int output = 0; output < 3; ++output) {  // real, complex, ZelDGEH real
      SCOPED_TRACE(::testing::Message()
                   << "complex coefficients " << complexCoefficients << " output " << output);
      HostArray re(10, {0}), cx(13, {0});
      // Flag 1 makes ZelDGEH produce the real output, so output 2 is checked through re like
      // output 0.
      const uint8_t flag = 1;
      auto call = [&] {
        if (output == 0) return ZelReDGEH(ref.value, re.handle(), &s.record);
        if (output == 1) return ZelCxDGEH(ref.value, cx.handle(), &s.record);
        return ZelDGEH(ref.value, cx.handle(), re.handle(), &s.record, &flag);
      };
      bool resizing = false;
      auto empty = [&](long n) {
        if (resizing && output == 2 && n == 1) return;  // the untested resize, below
        EXPECT_EQ(re.dim(0), 0) << n;
        EXPECT_EQ(cx.dim(0), 0) << n;
      };
      // Every failed allocation must leave both outputs with zero length.
      const auto last = zel::test::FailEachAllocation(call, kNoMemory, empty);
      EXPECT_EQ(last.code, 0);
      EXPECT_GT(last.failingRuns, 0);
      // 45 samples come back as 45 doubles from a real output and as 90 from the complex one.
      EXPECT_EQ(output == 1 ? Doubles(cx, true).size() : Doubles(re, false).size(),
                (output == 1 ? 2 : 1) * 45u);
      // The host's failure value 2 comes back as -42602; ZelDGEH's first resize (emptying the
      // complex output) is not tested, so that run succeeds and the others fail.
      resizing = true;
      const auto resized = zel::test::FailEachResize(
          call, [&](long n) { return output == 2 && n == 1 ? 0 : -42602; }, empty);
      EXPECT_EQ(resized.code, 0);
    }
  }
}

}  // namespace
