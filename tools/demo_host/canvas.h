// An RGB picture in memory, with the few drawing operations the figures need: pixels, filled
// rectangles and lines. Coordinates are pixels, x to the right and y downwards from the top
// left; drawing outside the picture is clipped.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct Rgb {
  uint8_t r, g, b;
};

class Canvas {
 public:
  Canvas(int width, int height, Rgb background);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }  // rows of r, g, b bytes

  void Set(int x, int y, Rgb colour);
  void FillRect(int x, int y, int w, int h, Rgb colour);
  // A line from (x0, y0) to (x1, y1), thickness pixels wide (a square brush).
  void Line(double x0, double y0, double x1, double y1, int thickness, Rgb colour);

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
};

}  // namespace demo
