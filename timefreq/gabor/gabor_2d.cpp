// Two-dimensional Gabor transform and expansion, one dimension after the other on the
// one-dimensional engines; the intermediate coefficients of the first dimension are kept whole
// (W x R1 N1 complex values on the way in, R1 N1 x columns on the way out).
#include "timefreq/gabor/gabor_2d.h"

#include <complex>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "timefreq/gabor/gabor_transform.h"
#include "timefreq/gabor/lattice.h"
#include "timefreq/host/analysis_object.h"

namespace zel::tf {
namespace {

// This relies on Complex being laid out as a (re, im) pair of doubles, matching the interleaved
// buffers it is applied to.
Complex* AsComplex(double* interleaved) {
  return reinterpret_cast<Complex*>(interleaved);
}

}  // namespace

// The image is row-major, H rows by W columns. Each column is analysed as a real signal, and every
// one of the R1 N1 resulting coefficients is then analysed across the W columns as a complex
// signal. Coefficient b = m1 N1 + k1 receives its R2 N2 complex values at coefficients + 2 b out2.
Status GaborTransform2D(const double* image, std::int32_t H, std::int32_t W,
                        const AnalysisFrame& first, const AnalysisFrame& second,
                        double* coefficients) {
  if (const Status s = CheckGaborLattice(first); s != kOk) return s;
  if (const Status s = CheckGaborLattice(second); s != kOk) return s;
  const std::int64_t R1 = GaborRows(H, first.H), R2 = GaborRows(W, second.H);
  const std::uint64_t block = static_cast<std::uint64_t>(R1) * first.N;  // R1 N1 values per column
  const std::uint64_t out2 =
      static_cast<std::uint64_t>(R2) * second.N;  // R2 N2 values per (m1, k1)
  auto column = Buffer<double>::Allocate(static_cast<std::size_t>(H));
  auto half = Buffer<double>::Allocate(block);
  // Column c's R1 N1 complex coefficients start at complex offset c * block, so the first pass
  // writes whole blocks.
  auto inter = Buffer<double>::Allocate(2 * block * static_cast<std::uint64_t>(W));
  auto across = Buffer<double>::Allocate(2 * static_cast<std::uint64_t>(W));
  if (!column || !half || !inter || !across) return kNoMemory;

  for (std::int32_t c = 0; c < W; ++c) {
    for (std::int32_t r = 0; r < H; ++r) {
      column[r] = image[static_cast<std::size_t>(r) * W + c];
    }
    if (const Status s = RealGaborAnalysis(column.data(), H, first, half.data()); s != kOk) {
      return s;
    }
    for (std::int64_t m1 = 0; m1 < R1; ++m1) {
      const std::size_t at = static_cast<std::size_t>(m1) * first.N;
      // Each packed row of N1 doubles from the real analysis is expanded to N1 complex values in
      // place within column c's block.
      UnpackHermitianRow(half.data() + at,
                         AsComplex(inter.data()) + static_cast<std::size_t>(c) * block + at,
                         first.N);
    }
  }
  for (std::size_t b = 0; b < block; ++b) {
    // This gathers entry b from every column into one contiguous sequence of W complex values,
    // transposing the column-major intermediate.
    for (std::int32_t c = 0; c < W; ++c) {
      const std::size_t from = 2 * (static_cast<std::size_t>(c) * block + b);
      across[2 * static_cast<std::size_t>(c)] = inter[from];
      across[2 * static_cast<std::size_t>(c) + 1] = inter[from + 1];
    }
    if (const Status s =
            ComplexGaborAnalysis(across.data(), W, second, coefficients + 2 * b * out2);
        s != kOk) {
      return s;
    }
  }
  return kOk;
}

Status GaborExpansion2D(const double* coefficients, std::int32_t R1, std::int32_t N1,
                        std::int32_t R2, std::int32_t N2, const AnalysisFrame& first,
                        const AnalysisFrame& second, double* image, std::int32_t rows,
                        std::int32_t columns) {
  if (const Status s = CheckGaborLattice(first); s != kOk) return s;
  if (const Status s = CheckGaborLattice(second); s != kOk) return s;
  // Only N1 and N2 are checked against the lattices; R1, R2, rows and columns are taken as given.
  if (first.N != N1 || second.N != N2) return kBadWindowSettings;
  const std::uint64_t block = static_cast<std::uint64_t>(R1) * N1;
  const std::uint64_t in2 = static_cast<std::uint64_t>(R2) * N2;
  // Here the intermediate is coefficient-major: entry b holds `columns` complex values, each one a
  // column of the output.
  auto inter = Buffer<double>::Allocate(2 * block * static_cast<std::uint64_t>(columns));
  auto packed = Buffer<double>::Allocate(block);
  auto bins = Buffer<Complex>::Allocate(static_cast<std::size_t>(N1));
  auto column = Buffer<double>::Allocate(static_cast<std::size_t>(rows));
  if (!inter || !packed || !bins || !column) return kNoMemory;

  for (std::size_t b = 0; b < block; ++b) {
    // This reads the input at the same offsets the transform writes to, 2 b R2 N2 doubles per
    // coefficient.
    if (const Status s = ComplexGaborSynthesis(coefficients + 2 * b * in2, R2, N2, second,
                                               inter.data() + 2 * b * columns, columns);
        s != kOk) {
      return s;
    }
  }
  const Complex* values = AsComplex(inter.data());
  // For each output column, the N1 bins of every row m1 are gathered, packed back to the real row
  // form, synthesised into `rows` samples and scattered into column t2 of the row-major image.
  for (std::int32_t t2 = 0; t2 < columns; ++t2) {
    for (std::int32_t m1 = 0; m1 < R1; ++m1) {
      for (std::int32_t k1 = 0; k1 < N1; ++k1) {
        // Bin k1 of row m1 for column t2 sits at complex index (m1 N1 + k1) * columns + t2.
        bins[k1] = values[(static_cast<std::size_t>(m1) * N1 + k1) * columns + t2];
      }
      PackHermitianRow(bins.data(), packed.data() + static_cast<std::size_t>(m1) * N1, N1);
    }
    if (const Status s = RealGaborSynthesis(packed.data(), R1, N1, first, column.data(), rows);
        s != kOk) {
      return s;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      image[static_cast<std::size_t>(r) * columns + t2] = column[r];
    }
  }
  return kOk;
}

}  // namespace zel::tf
