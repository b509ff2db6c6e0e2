// Two-dimensional filter banks over the one-dimensional kernels. Analysis lays each row (then
// each column of a half) out with its extension, e_L | line | e_R, runs both branches of the
// analysis kernel over it and stores the results transposed, so that the column pass again reads
// contiguous lines:
//
//   image rows x cols --rows--> low, high halves: outCols x rows (each row = an image column)
//                     --cols--> sub-images outRows x outCols (row-major again)
//
// Synthesis mirrors it: the columns of sub-images 1|2 and 3|4 merge into two cols x Nr halves,
// whose columns merge into the output rows. Everything is allocated once, before any output is
// written.
#include "wavelet/filter_bank_2d.h"

#include <algorithm>
#include <cstddef>

#include "core/source/extension.h"
#include "wavelet/bank_kernels.h"
#include "wavelet/entry.h"
#include "wavelet/filter_bank.h"
#include "wavelet/filter_pair.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

// Both branches of one line of `length` samples: out[k], k < count, from the window
// xbar(2k + p - L .. 2k + p). `laid` holds length + 2L doubles.
Status AnalyseLine(const double* line, std::int32_t length, std::int32_t mode,
                   std::int32_t extension, std::int32_t p, const double* loRev, const double* hiRev,
                   double* laid, std::int64_t count, double* outLo, double* outHi) {
  if (const Status s =
          ExtendBoundaries(line, length, mode, extension, laid, laid + extension + length);
      s != kOk) {
    return s;
  }
  std::copy(line, line + length, laid + extension);
  AnalysisKernel(laid + p, loRev, hiRev, extension + 1, count, outLo, outHi);
  return kOk;
}

void Clear(const SubImage& s) {
  std::fill(s.data, s.data + std::int64_t{s.rows} * s.columns, 0.0);
}

}  // namespace

Status Analyse2D(const double* image, std::int32_t rows, std::int32_t columns, const double* lo,
                 std::int32_t nLo, const double* hi, std::int32_t nHi, std::int32_t mode,
                 std::int32_t phase, const SubImage sub[4]) {
  if (rows <= 0 || columns <= 0) return kBadLength;
  if (nLo <= 0 || nHi <= 0) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  if (mode < ExtZero || mode > ExtQuadratic || mode == ExtUser) return kBadExtensionMode;
  const std::int32_t shortest = std::min(rows, columns);
  if ((mode == ExtLinear && shortest < 2) || (mode == ExtQuadratic && shortest < 3)) {
    return kBadLength;
  }
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  const std::int64_t outRows = AnalysisLength(rows, extension, p);
  const std::int64_t outCols = AnalysisLength(columns, extension, p);
  for (int k = 0; k < 4; ++k) {
    if (sub[k].rows < outRows || sub[k].columns < outCols) return kBadLength;
  }

  // One block: reversed filters, a laid-out line, two branch outputs, the two halves.
  const std::int64_t taps = std::int64_t{extension} + 1;
  const std::int64_t laidLength = std::max(rows, columns) + 2 * std::int64_t{extension};
  const std::int64_t branch = std::max(outRows, outCols);
  const std::int64_t half = outCols * rows;
  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi,
                 static_cast<std::size_t>(2 * taps + laidLength + 2 * branch + 2 * half)) != kOk) {
    return kNoMemory;
  }
  double* loRev = pair.scratch();
  double* hiRev = loRev + taps;
  double* laid = hiRev + taps;
  double* branchLo = laid + laidLength;
  double* branchHi = branchLo + branch;
  double* lowHalf = branchHi + branch;
  double* highHalf = lowHalf + half;
  std::reverse_copy(pair.lo(), pair.lo() + taps, loRev);
  std::reverse_copy(pair.hi(), pair.hi() + taps, hiRev);

  for (int k = 0; k < 4; ++k) Clear(sub[k]);
  auto fail = [&](Status s) {
    for (int k = 0; k < 4; ++k) Clear(sub[k]);
    return s;
  };

  // Row pass: image row r becomes column r of both halves.
  for (std::int64_t r = 0; r < rows; ++r) {
    if (const Status s = AnalyseLine(image + r * columns, columns, mode, extension, p, loRev, hiRev,
                                     laid, outCols, branchLo, branchHi);
        s != kOk) {
      return fail(s);
    }
    for (std::int64_t c = 0; c < outCols; ++c) {
      lowHalf[c * rows + r] = branchLo[c];
      highHalf[c * rows + r] = branchHi[c];
    }
  }
  // Column pass: row c of a half (image column c) becomes column c of its two sub-images.
  for (int h = 0; h < 2; ++h) {
    const double* halfData = h == 0 ? lowHalf : highHalf;
    const SubImage& first = sub[2 * h];
    const SubImage& second = sub[2 * h + 1];
    for (std::int64_t c = 0; c < outCols; ++c) {
      if (const Status s = AnalyseLine(halfData + c * rows, rows, mode, extension, p, loRev, hiRev,
                                       laid, outRows, branchLo, branchHi);
          s != kOk) {
        return fail(s);
      }
      for (std::int64_t r = 0; r < outRows; ++r) {
        first.data[r * first.columns + c] = branchLo[r];
        second.data[r * second.columns + c] = branchHi[r];
      }
    }
  }
  return kOk;
}

Status Synthesise2D(const ConstSubImage sub[4], const double* lo, std::int32_t nLo,
                    const double* hi, std::int32_t nHi, std::int32_t phase, double* out,
                    std::int32_t outRows, std::int32_t outCols) {
  for (int k = 0; k < 4; ++k) {
    if (sub[k].rows <= 0 || sub[k].columns <= 0) return kBadLength;
  }
  if (outRows <= 0 || outCols <= 0) return kBadLength;
  if (nLo <= 0 || nHi <= 0) return kBadFilterLength;
  if (phase < 0) return kNegativePhase;
  const std::int32_t rows = sub[0].rows;
  const std::int32_t columns = sub[0].columns;
  for (int k = 1; k < 4; ++k) {
    if (sub[k].rows != rows || sub[k].columns != columns) return kLengthMismatch;
  }
  const std::int32_t p = phase % 2;
  const std::int32_t extension = ExtensionLength(nLo, nHi);
  const std::int64_t fullRows = SynthesisLength(rows, extension, p);
  const std::int64_t fullCols = SynthesisLength(columns, extension, p);
  if (fullRows <= 0 || fullCols <= 0) return kLengthMismatch;
  if (outRows < fullRows || outCols < fullCols) return kBadLength;

  // One block: kernel work, two gathered lines, the two halves (columns x fullRows each).
  const std::int64_t taps = std::int64_t{extension} + 1;
  const std::int64_t line = std::max(rows, columns);
  const std::int64_t half = columns * fullRows;
  AlignedPair pair;
  if (pair.Build(lo, nLo, hi, nHi, static_cast<std::size_t>(2 * taps + 2 * line + 2 * half)) !=
      kOk) {
    return kNoMemory;
  }
  double* work = pair.scratch();
  double* approx = work + 2 * taps;
  double* detail = approx + line;
  double* lowHalf = detail + line;
  double* highHalf = lowHalf + half;

  // Column merge: column c of sub-images 1 and 2 (3 and 4) becomes row c of the low (high) half.
  for (int h = 0; h < 2; ++h) {
    const ConstSubImage& a = sub[2 * h];
    const ConstSubImage& d = sub[2 * h + 1];
    double* halfData = h == 0 ? lowHalf : highHalf;
    for (std::int64_t c = 0; c < columns; ++c) {
      for (std::int64_t r = 0; r < rows; ++r) {
        approx[r] = a.data[r * columns + c];
        detail[r] = d.data[r * columns + c];
      }
      SynthesisKernel(approx, detail, pair.lo(), pair.hi(), pair.taps(), p, halfData + c * fullRows,
                      fullRows, work);
    }
  }
  // Row merge: column r of the two halves becomes output row r.
  std::fill(out, out + std::int64_t{outRows} * outCols, 0.0);
  for (std::int64_t r = 0; r < fullRows; ++r) {
    for (std::int64_t c = 0; c < columns; ++c) {
      approx[c] = lowHalf[c * fullRows + r];
      detail[c] = highHalf[c * fullRows + r];
    }
    SynthesisKernel(approx, detail, pair.lo(), pair.hi(), pair.taps(), p, out + r * outCols,
                    fullCols, work);
  }
  return kOk;
}

}  // namespace zel::wav
