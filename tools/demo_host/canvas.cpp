// Pixel operations of the figure canvas. Lines are stepped along their longer extent, one
// brush stamp per pixel, which is enough for axes and the instantaneous-frequency curve.
#include "tools/demo_host/canvas.h"

#include <algorithm>
#include <cmath>

namespace demo {

Canvas::Canvas(int width, int height, Rgb background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height * 3) {
  FillRect(0, 0, width, height, background);
}

void Canvas::Set(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
}

void Canvas::FillRect(int x, int y, int w, int h, Rgb colour) {
  for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row) {
    for (int col = std::max(x, 0); col < std::min(x + w, width_); ++col) Set(col, row, colour);
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, int thickness, Rgb colour) {
  const double steps = std::max({std::fabs(x1 - x0), std::fabs(y1 - y0), 1.0});
  const int half = (thickness - 1) / 2;
  for (int i = 0; i <= static_cast<int>(std::ceil(steps)); ++i) {
    const double t = std::min(i / steps, 1.0);
    const int x = static_cast<int>(std::lround(x0 + t * (x1 - x0)));
    const int y = static_cast<int>(std::lround(y0 + t * (y1 - y0)));
    FillRect(x - half, y - half, thickness, thickness, colour);
  }
}

}  // namespace demo
