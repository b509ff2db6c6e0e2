// Fuzzes the two-dimensional filter banks: image size, filter lengths and taps, mode (including
// refused ones), phase and sub-image sizes from the input. Every call must return a listed code;
// a successful analysis must equal the one-dimensional bank run over rows and then columns, and
// the synthesis of its sub-images must succeed and leave what lies past its image at 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "wavelet/wavra.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zel::fuzz::FuzzInput in(data, size);
  const int rows = in.Byte() % 13, cols = in.Byte() % 13;  // 0 is refused
  const int nLo = in.Byte() % 10, nHi = in.Byte() % 10;    // 0 is refused
  const int mode = int(in.Byte() % 9) - 1;                 // -1, 4 and 7 are refused
  const int phase = int(in.Byte() % 5) - 1;                // -1 is refused
  const int slackRows = int(in.Byte() % 4) - 1, slackCols = int(in.Byte() % 4) - 1;
  std::vector<double> lo(nLo + 1), hi(nHi + 1), image(size_t(rows) * cols + 1);
  for (double& v : lo) v = in.Sample();
  for (double& v : hi) v = in.Sample();
  for (double& v : image) v = in.Sample();

  int32_t extension = 0;
  OutFilterLen(nLo > 0 ? nLo : 1, nHi > 0 ? nHi : 1, &extension);
  const int p = phase >= 0 ? phase % 2 : 0;
  const int outRows = (rows + extension - p + 1) / 2, outCols = (cols + extension - p + 1) / 2;
  const int subRows = outRows + slackRows, subCols = outCols + slackCols;
  const size_t subSize = subRows > 0 && subCols > 0 ? size_t(subRows) * subCols : 0;
  std::vector<std::vector<double>> sub(4, std::vector<double>(subSize + 1, 7.0));
  const int32_t code =
      AnalysisFilterBank2D(image.data(), rows, cols, lo.data(), nLo, hi.data(), nHi, mode, phase,
                           sub[0].data(), subRows, subCols, sub[1].data(), subRows, subCols,
                           sub[2].data(), subRows, subCols, sub[3].data(), subRows, subCols);
  if (code != 0) {
    if (code != 1 && code != 4 && code != 16 && code != 18) std::abort();
    for (const auto& s : sub)
      for (double v : s)
        if (v != 7.0) std::abort();  // refused before anything is written
    return 0;
  }

  // Rows, then the columns of each half, through the one-dimensional bank.
  std::vector<double> low(size_t(rows) * outCols), high(size_t(rows) * outCols);
  for (int r = 0; r < rows; ++r) {
    if (AnalysisFilterBank(image.data() + size_t(r) * cols, cols, lo.data(), nLo, hi.data(), nHi,
                           nullptr, nullptr, mode, phase, low.data() + size_t(r) * outCols, outCols,
                           high.data() + size_t(r) * outCols, outCols) != 0) {
      std::abort();
    }
  }
  std::vector<double> column(rows), a(outRows), d(outRows);
  for (int h = 0; h < 2; ++h) {
    for (int c = 0; c < outCols; ++c) {
      for (int r = 0; r < rows; ++r) column[r] = (h == 0 ? low : high)[size_t(r) * outCols + c];
      if (AnalysisFilterBank(column.data(), rows, lo.data(), nLo, hi.data(), nHi, nullptr, nullptr,
                             mode, phase, a.data(), outRows, d.data(), outRows) != 0) {
        std::abort();
      }
      for (int r = 0; r < outRows; ++r) {
        if (sub[2 * h][size_t(r) * subCols + c] != a[r] ||
            sub[2 * h + 1][size_t(r) * subCols + c] != d[r]) {
          std::abort();
        }
      }
    }
  }

  // One sample, one-tap filters and phase 1 leave nothing per branch (as in one dimension);
  // such empty sub-images have nothing to synthesise and are refused.
  if (outRows == 0 || outCols == 0) {
    const double none[1] = {0.0};
    double out[1] = {7.0};
    if (SynthesisFilterBank2D(none, outRows, outCols, none, outRows, outCols, none, outRows,
                              outCols, none, outRows, outCols, lo.data(), nLo, hi.data(), nHi,
                              phase, out, 1, 1) != 1 ||
        out[0] != 7.0) {
      std::abort();
    }
    return 0;
  }

  // Synthesis of the exactly sized sub-images (the first outRows x outCols of each).
  std::vector<std::vector<double>> exact(4, std::vector<double>(size_t(outRows) * outCols));
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < outRows; ++r)
      for (int c = 0; c < outCols; ++c)
        exact[k][size_t(r) * outCols + c] = sub[k][size_t(r) * subCols + c];
  const int fullRows = 2 * outRows + p - extension, fullCols = 2 * outCols + p - extension;
  const int outR = fullRows + 1, outC = fullCols + 2;
  std::vector<double> back(size_t(outR) * outC, 7.0);
  if (SynthesisFilterBank2D(exact[0].data(), outRows, outCols, exact[1].data(), outRows, outCols,
                            exact[2].data(), outRows, outCols, exact[3].data(), outRows, outCols,
                            lo.data(), nLo, hi.data(), nHi, phase, back.data(), outR, outC) != 0) {
    std::abort();
  }
  for (int r = 0; r < outR; ++r)
    for (int c = 0; c < outC; ++c)
      if ((r >= fullRows || c >= fullCols) && back[size_t(r) * outC + c] != 0.0) std::abort();
  return 0;
}
