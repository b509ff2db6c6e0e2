// One level of the separable two-dimensional filter bank: an image (row-major) splits into four
// sub-images, rows first, then columns; synthesis merges columns first, then rows. Both run the
// one-dimensional kernels of the filter bank over every row and column.
//
//   sub-image 1  lowpass along rows, lowpass along columns
//   sub-image 2  lowpass along rows, highpass along columns
//   sub-image 3  highpass along rows, lowpass along columns
//   sub-image 4  highpass along rows, highpass along columns
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// A caller's sub-image: `rows` rows of which the first columns are used, row stride `columns`.
struct SubImage {
  double* data;
  std::int32_t rows;
  std::int32_t columns;
};

struct ConstSubImage {
  const double* data;
  std::int32_t rows;
  std::int32_t columns;
};

// Analysis into sub[0..3], each of outRows x outCols coefficients, outRows = ceil((rows + L - p)/2)
// and outCols = ceil((columns + L - p)/2). A sub-image may be larger: its row stride is its
// column count, and entries outside the outRows x outCols block are set to 0. Codes, in the order
// checked (nothing written):
//   kBadLength         rows <= 0 or columns <= 0;
//   kBadFilterLength   nLo <= 0 or nHi <= 0;
//   kNegativePhase     phase < 0;
//   kBadExtensionMode  mode outside 0..6, or mode 4 (no extension arrays in two dimensions);
//   kBadLength         mode 5 with fewer than 2 rows or columns, mode 6 with fewer than 3;
//   kBadLength         a sub-image with fewer than outRows rows or outCols columns;
//   kNoMemory          the working buffers.
// Out of memory later (the taper of mode 3) returns kNoMemory with all four sub-images zero.
[[nodiscard]] Status Analyse2D(const double* image, std::int32_t rows, std::int32_t columns,
                               const double* lo, std::int32_t nLo, const double* hi,
                               std::int32_t nHi, std::int32_t mode, std::int32_t phase,
                               const SubImage sub[4]);

// Synthesis of four R x C sub-images into the Nr x Nc image, Nr = 2R + p - L and Nc = 2C + p - L,
// written with row stride outCols; entries of out outside that block are set to 0. Codes, in the
// order checked (nothing written on failure):
//   kBadLength         a dimension (of a sub-image or of out) <= 0;
//   kBadFilterLength   nLo <= 0 or nHi <= 0;
//   kNegativePhase     phase < 0;
//   kLengthMismatch    sub-images of different sizes, or Nr <= 0 or Nc <= 0;
//   kBadLength         outRows < Nr or outCols < Nc;
//   kNoMemory          the working buffers.
[[nodiscard]] Status Synthesise2D(const ConstSubImage sub[4], const double* lo, std::int32_t nLo,
                                  const double* hi, std::int32_t nHi, std::int32_t phase,
                                  double* out, std::int32_t outRows, std::int32_t outCols);

}  // namespace zel::wav
