// Every entry point of libchirpa that takes a reference number answers -42642 for a number that
// is not a live analysis object (one already disposed, or one the library never made) and leaves
// its outputs as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/analysis_fixtures.h"
#include "tests/support/host_arrays.h"
#include "timefreq/exports/chirpa.h"

namespace {

using zel::test::HostArray;

// The status every entry point here must return when the reference names no live object; each
// lambda's result is compared with it.
constexpr int32_t kNotAnalysisObject = -42642;

// Holds every destination an entry point could write, each preset to a known shape or to 7, so any
// write on the failure path shows up as a changed dimension or value.
struct Outputs {
  // Arrays start at 2x2 (the carries at 3 elements) rather than empty, so that resizing an output
  // to empty is caught as well as filling it.
  HostArray real{10, {2, 2}}, complex{13, {2, 2}}, power{10, {2, 2}}, image{5, {2, 2}};
  HostArray carry{10, {3}}, complexCarry{13, {3}};
  int32_t rows = 7, cols = 7, offset = 7;
  ZelOrvoParams params{7, 7, 7, 7, 7};
  double timeAxis[2] = {7, 7}, frequencyAxis[2] = {7, 7}, valueAxis[2] = {7, 7};
  uintptr_t dst = 7;

  // Only array shapes are compared, not their contents. Of params and the three axes, only the
  // fields read below are checked.
  void ExpectUntouched() const {
    for (const HostArray* a : {&real, &complex, &power, &image}) {
      EXPECT_EQ(a->dim(0), 2);
      EXPECT_EQ(a->dim(1), 2);
    }
    EXPECT_EQ(carry.dim(0), 3);
    EXPECT_EQ(complexCarry.dim(0), 3);
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(cols, 7);
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(params.kind, 7);
    EXPECT_EQ(params.firstFrequencyIndex, 7);
    EXPECT_EQ(timeAxis[0], 7);
    EXPECT_EQ(frequencyAxis[1], 7);
    EXPECT_EQ(valueAxis[0], 7);
    EXPECT_EQ(dst, 7u);
  }
};

// Pairs the name used in the trace message with a call that takes the reference under test and the
// Outputs it may write into.
struct EntryPoint {
  const char* name;
  std::function<int32_t(uintptr_t, Outputs&)> call;
};

TEST(DeadReferences, EveryEntryPointTakingOneAnswers42642AndTouchesNothing) {
  // These inputs are built once and captured by reference in every lambda. Everything an entry
  // point may write goes to the per-call Outputs instead, so the inputs stay shared.
  const auto samples = zel::test::RandomNormal(64, 1);
  HostArray real = zel::test::SignalArray(samples, false);
  HostArray complex = zel::test::SignalArray(samples, true);
  const auto hann = zel::test::Hann(8);
  HostArray window = zel::test::SignalArray(hann, false);
  const STFTSettings settings{window.handle(), 2, 8};
  HostArray kernel(10, {4, 64});
  HostArray matrix = zel::test::DoubleMatrix(2, 2, {1, 2, 3, 4});
  HostArray mask(1, {2, 2});
  const std::vector<int32_t> info = {0, 4, 1, 1, 2, 0, -1};
  const uint8_t no = 0, yes = 1;

  // ZelInstantFreqH and ZelMIFOfGaborSpH are left to the tests below, since on failure they empty
  // their curve instead of leaving it.
  const EntryPoint entryPoints[] = {
      {"ZelDisposeRefH", [&](uintptr_t r, Outputs&) { return ZelDisposeRefH(r); }},
      {"ZelCopyRefH", [&](uintptr_t r, Outputs& o) { return ZelCopyRefH(r, &o.dst); }},
      {"ZelGetSizeH", [&](uintptr_t r, Outputs& o) { return ZelGetSizeH(r, &o.rows, &o.cols); }},
      {"ZelGetParamH",
       [&](uintptr_t r, Outputs& o) { return ZelGetParamH(r, 1, &o.rows, &o.cols, &o.params); }},
      {"ZelSetDataH",
       [&](uintptr_t r, Outputs&) {
         return ZelSetDataH(r, 0, matrix.handle(), nullptr, info.data());
       }},
      {"ZelGetDataH",
       [&](uintptr_t r, Outputs& o) {
         return ZelGetDataH(r, 0, o.real.handle(), o.complex.handle());
       }},
      {"ZelGetGraphH",
       [&](uintptr_t r, Outputs& o) {
         return ZelGetGraphH(r, 0, &no, &yes, 0.01, 0.01, o.power.handle(), o.image.handle(),
                             o.timeAxis, o.frequencyAxis, o.valueAxis);
       }},
      {"ZelBinanryMaskH", [&](uintptr_t r, Outputs&) { return ZelBinanryMaskH(r, mask.handle()); }},
      {"ZelReSTFTSpH",
       [&](uintptr_t r, Outputs&) { return ZelReSTFTSpH(r, real.handle(), &settings, &no); }},
      {"ZelCxSTFTSpH",
       [&](uintptr_t r, Outputs&) { return ZelCxSTFTSpH(r, complex.handle(), &settings, &yes); }},
      {"ZelReSTFTWithICH",
       [&](uintptr_t r, Outputs& o) {
         return ZelReSTFTWithICH(r, real.handle(), &settings, o.carry.handle(), &o.offset);
       }},
      {"ZelCxSTFTWithICH",
       [&](uintptr_t r, Outputs& o) {
         return ZelCxSTFTWithICH(r, complex.handle(), &settings, o.complexCarry.handle(),
                                 &o.offset);
       }},
      {"ZelReWVDH", [&](uintptr_t r, Outputs&) { return ZelReWVDH(r, real.handle(), 16, 1, &no); }},
      {"ZelCxWVDH", [&](uintptr_t r, Outputs&) { return ZelCxWVDH(r, complex.handle(), 16, 1); }},
      {"ZelReCohenH",
       [&](uintptr_t r, Outputs&) {
         return ZelReCohenH(r, real.handle(), kernel.handle(), 1, &no);
       }},
      {"ZelCxCohenH",
       [&](uintptr_t r, Outputs&) { return ZelCxCohenH(r, complex.handle(), kernel.handle(), 1); }},
      {"ZelReConeAndCWDH",
       [&](uintptr_t r, Outputs&) {
         return ZelReConeAndCWDH(r, real.handle(), 1.0, 16, 1, &no, &yes);
       }},
      {"ZelCxConeAndCWDH",
       [&](uintptr_t r, Outputs&) {
         return ZelCxConeAndCWDH(r, complex.handle(), 1.0, 16, 1, &no);
       }},
      {"ZelReDGTH", [&](uintptr_t r, Outputs&) { return ZelReDGTH(r, real.handle(), &settings); }},
      {"ZelCxDGTH",
       [&](uintptr_t r, Outputs&) { return ZelCxDGTH(r, complex.handle(), &settings); }},
      {"ZelReDGEH",
       [&](uintptr_t r, Outputs& o) { return ZelReDGEH(r, o.real.handle(), &settings); }},
      {"ZelCxDGEH",
       [&](uintptr_t r, Outputs& o) { return ZelCxDGEH(r, o.complex.handle(), &settings); }},
      {"ZelGaborSpH",
       [&](uintptr_t r, Outputs& o) {
         uint8_t recompute = 0;
         return ZelGaborSpH(r, 0, 0.0, 1, 1.0, 1.0, 0, 0, &recompute, &o.dst);
       }},
  };

  // A reference that was really created and then disposed must also fail, so the check has to tell
  // disposed objects from live ones, not only reject foreign values. ASSERT stops the test if
  // create or dispose fails, since the cases below would then prove nothing.
  uintptr_t disposed = 0;
  ASSERT_EQ(ZelCreateRefH(&disposed), 0);
  ASSERT_EQ(ZelDisposeRefH(disposed), 0);
  int local = 0;
  // The other dead values are zero, one, the addresses of two local objects the library never made
  // (an int and the samples vector), and the all-ones value minus 15, near the top of the address
  // space.
  const uintptr_t dead[] = {disposed,
                            0,
                            1,
                            reinterpret_cast<uintptr_t>(&local),
                            reinterpret_cast<uintptr_t>(&samples),
                            ~uintptr_t{0} - 15};
  // Every entry point meets every dead value: 23 entries times 6 values gives 138 calls. This
  // includes a second dispose of the already disposed reference.
  for (const EntryPoint& e : entryPoints) {
    for (uintptr_t ref : dead) {
      // Adds the entry-point name and the reference value to any failure reported inside this
      // iteration.
      SCOPED_TRACE(::testing::Message() << e.name << " with " << ref);
      // A fresh Outputs per call keeps a write by one entry point from being blamed on the next.
      Outputs outputs;
      // EXPECT rather than ASSERT, so that one failing entry point does not hide the others.
      EXPECT_EQ(e.call(ref, outputs), kNotAnalysisObject);
      outputs.ExpectUntouched();
    }
  }
}

// ZelInstantFreqH is the one entry point whose failure path, a dead reference included, empties
// its curve; the time step stays as it was.
TEST(DeadReferences, InstantFrequencyEmptiesItsCurve) {
  uintptr_t disposed = 0;
  ASSERT_EQ(ZelCreateRefH(&disposed), 0);
  ASSERT_EQ(ZelDisposeRefH(disposed), 0);
  for (uintptr_t ref : {disposed, uintptr_t{0}, uintptr_t{8}}) {
    SCOPED_TRACE(ref);
    // The curve starts with 3 elements, so emptying it is observable as dim(0) changing to 0.
    HostArray out(10, {3});
    // Preset to 7 so that any write to the step on the failure path is seen.
    int32_t step = 7;
    EXPECT_EQ(ZelInstantFreqH(ref, 0.0, out.handle(), &step), kNotAnalysisObject);
    EXPECT_EQ(out.dim(0), 0);
    EXPECT_EQ(step, 7);
  }
}

// ZelMIFOfGaborSpH empties its curve on every failure, a dead reference included.
TEST(DeadReferences, MeanFrequencyOfGaborSpectrogramEmptiesItsCurve) {
  uintptr_t disposed = 0;
  ASSERT_EQ(ZelCreateRefH(&disposed), 0);
  ASSERT_EQ(ZelDisposeRefH(disposed), 0);
  for (uintptr_t ref : {disposed, uintptr_t{0}, uintptr_t{8}}) {
    SCOPED_TRACE(ref);
    // The curve starts with 3 elements, so emptying it shows as dim(0) becoming 0.
    HostArray out(10, {3});
    EXPECT_EQ(ZelMIFOfGaborSpH(ref, 0.0, 1, 1.0, out.handle()), kNotAnalysisObject);
    EXPECT_EQ(out.dim(0), 0);
  }
}

}  // namespace
