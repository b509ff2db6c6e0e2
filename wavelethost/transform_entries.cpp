// Host entry points of the two-dimensional filter banks, the continuous wavelet transform, the
// scaling and wavelet functions and denoising: arguments checked in order, outputs sized through
// the host before the wavelet core runs, every output emptied on any failure.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/source/export.h"
#include "core/source/memory/allocation.h"
#include "wavelet/wavra.h"
#include "wavelethost/codes.h"
#include "wavelethost/host_arrays.h"

namespace zel::wavhost {
namespace {

// A phase compared as unsigned: negative values fail too.
bool PhaseIsZeroOrOne(std::int32_t phase) {
  // Casting to unsigned turns any negative phase into a value above 4294967295 / 2, so one
  // comparison rejects both negatives and values above 1: phase 2 fails, phase -1 fails, and 0 and
  // 1 pass.
  return static_cast<std::uint32_t>(phase) <= 1;
}

// ceil(a / 2) for any a.
std::int64_t HalfUp(std::int64_t a) {
  // C++ integer division truncates toward zero, so the negative branch negates before dividing to
  // get the ceiling: a = -3 gives -(3 / 2) = -1, which is ceil(-1.5); a = 5 gives (5 + 1) / 2 = 3.
  return a >= 0 ? (a + 1) / 2 : -(-a / 2);
}

// Holds only the two samples' pointers and counts, so the core reads or writes the host arrays in
// place for as long as this record is used.
CoeffMox PairRecord(const Samples& first, const Samples& second) {
  return CoeffMox{first.data, first.count, second.data, second.count};
}

// The checks run in a fixed order, and the first failure decides the code: empty image, empty
// filter, phase, then OutFilterLen. All four outputs are sized before the core runs, so a sizing
// failure returns before anything is computed.
Status Analysis2D(HostArrayHandle imageh, HostArrayHandle loh, HostArrayHandle hih,
                  std::int32_t mode, std::int32_t phase, const HostArrayHandle (&outs)[4]) {
  const Matrix image(imageh);
  const Samples lo(loh), hi(hih);
  if (image.Empty()) return kBadLength;
  if (lo.count < 1 || hi.count < 1) return kBadFilterLength;
  if (!PhaseIsZeroOrOne(phase)) return kPhaseOutsideFactor;
  std::int32_t extension = 0;
  if (const Status s = OutFilterLen(lo.count, hi.count, &extension); s != kOk) return s;
  // The sum is taken in 64 bits, so extension plus rows cannot overflow before SizeMatrix sees it.
  // For example, extension 6, 9 rows and phase 1 give HalfUp(14) = 7 rows.
  const std::int64_t rows = HalfUp(std::int64_t{extension} + image.rows - phase);
  const std::int64_t columns = HalfUp(std::int64_t{extension} + image.columns - phase);
  for (HostArrayHandle out : outs) {
    if (const Status s = SizeMatrix(out, rows, columns); s != kOk) return s;
  }
  const auto r = static_cast<std::int32_t>(rows), c = static_cast<std::int32_t>(columns);
  // Each sub-image's elements are fetched only after all four outputs were sized, and all four
  // share r x c.
  auto sub = [&](int k) { return host::Elements<double>(outs[k], host::kTypeDouble, 2); };
  return AnalysisFilterBank2D(image.data, image.rows, image.columns, lo.data, lo.count, hi.data,
                              hi.count, mode, phase, sub(0), r, c, sub(1), r, c, sub(2), r, c,
                              sub(3), r, c);
}

// The size every non-empty sub-image shares: that of the last one. Sub-images of other sizes
// are refused rather than read past their own extent.
Status SubImageSize(const Matrix (&subs)[4], std::int32_t* rows, std::int32_t* columns) {
  // The first pass keeps the last non-empty sub-image; if all four are empty, the pass leaves last
  // null.
  const Matrix* last = nullptr;
  for (const Matrix& m : subs) {
    if (!m.Empty()) last = &m;
  }
  if (last == nullptr) return kBadSubImages;
  // Empty sub-images are skipped here because the zero buffer below stands in for them at R x K.
  for (const Matrix& m : subs) {
    if (!m.Empty() && (m.rows != last->rows || m.columns != last->columns)) return kBadSubImages;
  }
  *rows = last->rows;
  *columns = last->columns;
  return kOk;
}

// The checks run in this order: sub-image sizes, filters, then phase. Phase errors here report
// kNegativePhase, not the analysis code.
Status Synthesis2D(const HostArrayHandle (&subh)[4], HostArrayHandle loh, HostArrayHandle hih,
                   std::int32_t phase, std::int32_t rows, std::int32_t columns,
                   HostArrayHandle out) {
  const Matrix subs[4] = {Matrix(subh[0]), Matrix(subh[1]), Matrix(subh[2]), Matrix(subh[3])};
  const Samples lo(loh), hi(hih);
  std::int32_t R = 0, K = 0;
  if (const Status s = SubImageSize(subs, &R, &K); s != kOk) return s;
  if (lo.count < 1 || hi.count < 1) return kBadFilterLength;
  if (!PhaseIsZeroOrOne(phase)) return kNegativePhase;
  // Empty sub-images stand for zeros.
  const std::size_t cells = static_cast<std::size_t>(R) * static_cast<std::size_t>(K);
  // One zeroed buffer of R x K cells is shared by every empty sub-image. With R or K at zero, no
  // sub-image was non-empty, so the size check has already returned.
  auto zeros = Buffer<double>::Zeroed(cells);
  if (!zeros) return kNoMemory;
  const double* parts[4];
  for (int k = 0; k < 4; ++k) parts[k] = subs[k].Empty() ? zeros.data() : subs[k].data;
  std::int32_t extension = 0;
  if (const Status s = OutFilterLen(lo.count, hi.count, &extension); s != kOk) return s;
  // This reverses the analysis sizing. For example, R = 7, extension 6 and phase 1 give 14 - 6 + 1
  // = 9 rows.
  const std::int64_t fullRows = 2 * std::int64_t{R} - extension + phase;
  const std::int64_t fullColumns = 2 * std::int64_t{K} - extension + phase;
  // A negative size appears when the filters are long for the sub-images: R = 2, extension 6 and
  // phase 0 give -2.
  if (fullRows < 0 || fullColumns < 0) return kBadSubImages;
  if (fullRows > INT32_MAX || fullColumns > INT32_MAX) return kNoMemory;
  // Both factors are at most INT32_MAX, so their product fits in 64 bits.
  auto full = Buffer<double>::Allocate(static_cast<std::uint64_t>(fullRows * fullColumns));
  if (!full) return kNoMemory;
  const auto fr = static_cast<std::int32_t>(fullRows), fc = static_cast<std::int32_t>(fullColumns);
  if (const Status s =
          SynthesisFilterBank2D(parts[0], R, K, parts[1], R, K, parts[2], R, K, parts[3], R, K,
                                lo.data, lo.count, hi.data, hi.count, phase, full.data(), fr, fc);
      s != kOk) {
    return s;
  }
  // The size asked for, when it lies within the result; the image analysed crops it.
  const std::int32_t keptRows = rows >= 1 && rows <= fr ? rows : fr;
  const std::int32_t keptColumns = columns >= 1 && columns <= fc ? columns : fc;
  if (const Status s = SizeMatrix(out, keptRows, keptColumns); s != kOk) return s;
  double* target = host::Elements<double>(out, host::kTypeDouble, 2);
  // The copy goes row by row because the kept row length keptColumns can be shorter than the full
  // row stride fc. Only the first keptColumns values of each of the first keptRows rows are kept.
  for (std::int32_t i = 0; i < keptRows; ++i) {
    std::memcpy(target + static_cast<std::int64_t>(i) * keptColumns,
                full.data() + static_cast<std::int64_t>(i) * fc, keptColumns * sizeof(double));
  }
  return kOk;
}

// Type 3 selects the user's samples; every other type gets a table of kBuiltinTableLength entries.
constexpr std::int32_t kUserWavelet = 3;
constexpr std::int32_t kBuiltinTableLength = 1024;

Status ContinuousTransform(HostArrayHandle xh, std::int32_t waveletType,
                           const UserWaveletRecord* user, HostArrayHandle scalesh,
                           std::int32_t step, HostArrayHandle out, HostArrayPair* wavelet) {
  const Samples x(xh), scales(scalesh);
  if (x.count < 1) return kBadLength;
  // This is built even when user is null, so the checks below decide. The sample count is tested
  // before user itself.
  const Samples userSamples(user != nullptr ? user->samples : nullptr);
  std::int32_t table = kBuiltinTableLength;
  if (waveletType == kUserWavelet) {
    table = userSamples.count;
    if (table == 0 || user == nullptr || !(user->interval > 0)) return kBadUserWavelet;
  }
  // A step out of range becomes 1; for example, step 0 or step n + 1 both give one row per sample.
  if (step < 1 || step > x.count) step = 1;
  // The row count truncates: n = 10 and step 3 give 3 rows.
  const std::int64_t times = x.count / step;
  if (const Status s = SizeMatrix(out, times, scales.count); s != kOk) return s;
  // out is already sized when a null wavelet pair is reported, and the entry point then empties
  // it.
  if (wavelet == nullptr) return kBadLength;
  if (const Status s = SizeSamples(wavelet->first, table); s != kOk) return s;
  if (const Status s = SizeSamples(wavelet->second, table); s != kOk) return s;
  // The record points at the two host outputs, so the core writes the grid and the integrated
  // wavelet straight into them.
  CoeffMox record = PairRecord(Samples(wavelet->first), Samples(wavelet->second));
  if (const Status s = CWT(x.data, x.count, waveletType, userSamples.data, userSamples.count,
                           user != nullptr ? user->interval : 0.0, scales.data, scales.count, step,
                           host::Elements<double>(out, host::kTypeDouble, 2), &record);
      s != kOk) {
    return s;
  }
  // The size fields take the counts the core reported, which may differ from the table length the
  // arrays were sized to.
  host::Sizes(wavelet->first)[0] = record.firstCount;
  host::Sizes(wavelet->second)[0] = record.secondCount;
  return kOk;
}

Status ScalingFunctions(const HostArrayPair* filters, std::int32_t iterations,
                        HostArrayHandle first, HostArrayHandle second, double* spacing) {
  const Samples lo(filters != nullptr ? filters->first : nullptr);
  const Samples hi(filters != nullptr ? filters->second : nullptr);
  if (lo.count < 1 || hi.count < 1) return kBadFilterLength;
  if (iterations < 1) return kBadIterations;
  // (taps - 1) 2^iterations samples, refused as the core refuses it once past an int32.
  const std::int64_t taps = std::max(lo.count, hi.count) - 1;
  // With iterations capped at 31 and taps below 2^31, the shift fits in 62 bits before it is
  // compared. For example, taps 3 and iterations 10 give 3072 samples.
  if (iterations > 31 || (taps << iterations) > INT32_MAX) return kBadIterations;
  const std::int64_t count = taps << iterations;
  if (const Status s = SizeSamples(first, count); s != kOk) return s;
  if (const Status s = SizeSamples(second, count); s != kOk) return s;
  const CoeffMox pair = PairRecord(lo, hi);
  std::int32_t firstLength = 0, secondLength = 0;
  double sampleSpacing = 0.0;
  if (const Status s = MotherWavScaling(
          &pair, iterations, host::Elements<double>(first, host::kTypeDouble, 1), &firstLength,
          host::Elements<double>(second, host::kTypeDouble, 1), &secondLength, &sampleSpacing);
      s != kOk) {
    return s;
  }
  // The lengths the core reported replace the sizes set above.
  host::Sizes(first)[0] = firstLength;
  host::Sizes(second)[0] = secondLength;
  // spacing is written only on success; the entry point sets it to 0 on failure.
  if (spacing != nullptr) *spacing = sampleSpacing;
  return kOk;
}

Status Denoise(HostArrayHandle xh, std::int32_t levels, std::int32_t rule, std::int32_t soft,
               std::int32_t rescaling, std::int32_t mode, const HostArrayPair* analysis,
               const HostArrayPair* synthesis, std::int32_t phase, std::int16_t coefficientSet,
               HostArrayHandle out) {
  const Samples x(xh);
  const Samples aLo(analysis != nullptr ? analysis->first : nullptr);
  const Samples aHi(analysis != nullptr ? analysis->second : nullptr);
  const Samples sLo(synthesis != nullptr ? synthesis->first : nullptr);
  const Samples sHi(synthesis != nullptr ? synthesis->second : nullptr);
  // The checks run in order: signal length, the four filters, levels, then phase. Only after these
  // is out sized.
  if (x.count < 1) return kBadLength;
  if (aLo.count < 1 || aHi.count < 1 || sLo.count < 1 || sHi.count < 1) return kBadFilterLength;
  if (levels < 0) return kBadLevels;
  if (!PhaseIsZeroOrOne(phase)) return kNegativePhase;
  // out always takes x's length, whatever the number of levels.
  if (const Status s = SizeSamples(out, x.count); s != kOk) return s;
  const CoeffMox analysisPair = PairRecord(aLo, aHi), synthesisPair = PairRecord(sLo, sHi);
  return DeNoise1D(x.data, x.count, levels, rule, soft, rescaling, mode, &analysisPair,
                   &synthesisPair, phase, coefficientSet,
                   host::Elements<double>(out, host::kTypeDouble, 1));
}

}  // namespace
}  // namespace zel::wavhost

using namespace zel::wavhost;

ZEL_EXPORT int32_t ZelAnalysisFilterBank2DH(HostArrayHandle image, HostArrayHandle lo,
                                            HostArrayHandle hi, int32_t mode, int32_t phase,
                                            HostArrayHandle out1, HostArrayHandle out2,
                                            HostArrayHandle out3, HostArrayHandle out4) {
  // The array outlives both lambdas, which capture it by reference.
  const HostArrayHandle outs[4] = {out1, out2, out3, out4};
  return RunEntry([&] {
    // All four outputs are handed to EmptyOnFailure, so a failure at any check or in the core
    // leaves none of them holding a size it was partly given.
    return EmptyOnFailure({}, {out1, out2, out3, out4},
                          [&] { return Analysis2D(image, lo, hi, mode, phase, outs); });
  });
}

ZEL_EXPORT int32_t ZelSynthesisFilterBank2DH(HostArrayHandle sub1, HostArrayHandle sub2,
                                             HostArrayHandle sub3, HostArrayHandle sub4,
                                             HostArrayHandle lo, HostArrayHandle hi, int32_t phase,
                                             int32_t rows, int32_t columns, HostArrayHandle out) {
  const HostArrayHandle subs[4] = {sub1, sub2, sub3, sub4};
  return RunEntry([&] {
    return EmptyOnFailure({}, {out},
                          [&] { return Synthesis2D(subs, lo, hi, phase, rows, columns, out); });
  });
}

ZEL_EXPORT int32_t ZelConWaveletTransformH(HostArrayHandle x, int32_t waveletType,
                                           const UserWaveletRecord* user, HostArrayHandle scales,
                                           int32_t step, HostArrayHandle out,
                                           HostArrayPair* wavelet) {
  return RunEntry([&] {
    // A null wavelet pair passes null handles here, while ContinuousTransform reports it after
    // sizing out.
    const HostArrayHandle grid = wavelet != nullptr ? wavelet->first : nullptr;
    const HostArrayHandle table = wavelet != nullptr ? wavelet->second : nullptr;
    return EmptyOnFailure({grid, table}, {out}, [&] {
      return ContinuousTransform(x, waveletType, user, scales, step, out, wavelet);
    });
  });
}

ZEL_EXPORT int32_t ZelMotherWavScalingH(const HostArrayPair* filters, int32_t iterations,
                                        HostArrayHandle first, HostArrayHandle second,
                                        double* step) {
  return RunEntry([&] {
    const zel::Status s = EmptyOnFailure({first, second}, {}, [&] {
      return ScalingFunctions(filters, iterations, first, second, step);
    });
    // ScalingFunctions writes step only on success, so a failure sets it to 0 here, when it is
    // given.
    if (s != zel::kOk && step != nullptr) *step = 0.0;
    return s;
  });
}

ZEL_EXPORT int32_t ZelDeNoise1DH(HostArrayHandle x, int32_t levels, int32_t thresholdRule,
                                 int32_t softOrHard, int32_t rescaling, int32_t mode,
                                 const HostArrayPair* analysis, const HostArrayPair* synthesis,
                                 int32_t phase, int16_t coefficientSet, HostArrayHandle out) {
  return RunEntry([&] {
    // out is the only output, and its size is x's length.
    return EmptyOnFailure({out}, {}, [&] {
      return Denoise(x, levels, thresholdRule, softOrHard, rescaling, mode, analysis, synthesis,
                     phase, coefficientSet, out);
    });
  });
}
