// The mask step: the rendered grey levels become the Int16 levels image that ZelGetMaskH reads;
// a click in grow mode on an empty mask creates region 1 (the connected pixels at least as
// bright as the clicked one); ZelBinanryMaskH zeroes the rest of the object, which is rendered
// again with the picture's settings.
#include "tools/demo_host/mask_step.h"

#include <cstdio>

#include "tools/demo_host/png_writer.h"

namespace demo {

void WriteMaskedPicture(const ChirpaEntryPoints& api, uintptr_t ref, FigureInput figure, int row,
                        int col, const LevelSettings& scale, int firstCol, int endCol,
                        PendingFiles& files, const std::string& stem) {
  if (api.getMask == nullptr || api.binaryMask == nullptr) {
    std::printf("mask: skipped, the loaded library does not export ZelGetMaskH\n");
    return;
  }
  HostArray levels(2, {figure.rows, figure.cols});
  HostArray empty(1, {figure.rows, figure.cols});
  HostArray noThresholds(10, {0});
  HostArray mask(1, {0, 0});
  HostArray thresholds(10, {0});
  for (int p = 0; p < figure.rows * figure.cols; ++p)
    levels.elements<int16_t>()[p] = figure.grey[p];
  const int32_t r = row, c = col;
  const double grow = 0.0, shrink = 0.0;
  CheckCode(api.getMask(levels.handle(), empty.handle(), noThresholds.handle(), &r, &c, &grow,
                        &shrink, 0, mask.handle(), thresholds.handle()),
            "ZelGetMaskH");
  if (thresholds.dim(0) == 0) {
    std::printf("mask: no region at row %d, column %d (outside the %d x %d picture, or black)\n",
                row, col, figure.rows, figure.cols);
    return;
  }
  CheckCode(api.binaryMask(ref, mask.handle()), "ZelBinanryMaskH");

  const uint8_t noImage = 1, dB = 0;
  HostArray power(10, {0, 0}), image(5, {0, 0});
  double timeAxis[2], frequencyAxis[2], valueAxis[2];
  CheckCode(api.getGraph(ref, 0, &noImage, &dB, 0.0, 0.0, power.handle(), image.handle(), timeAxis,
                         frequencyAxis, valueAxis),
            "ZelGetGraphH");
  const Levels masked =
      MapToLevels(power.elements<double>(), power.dim(0), power.dim(1), firstCol, endCol, scale);
  figure.grey = masked.grey.data();
  figure.value = masked.value;
  char where[96];
  std::snprintf(where, sizeof(where), " - region at row %d, column %d (levels from %g)", row, col,
                thresholds.elements<double>()[0]);
  figure.title += where;
  const std::string path = stem + "_masked.png";
  WritePng(DrawFigure(figure), files.Open(path), path);
}

}  // namespace demo
