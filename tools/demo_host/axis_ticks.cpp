/*
 * Picks tick spacing and formats tick values for the figure axes.
 */
#include "tools/demo_host/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo {

// For example, span 7 with maxTicks 5 gives raw 1.4 and power 1, and the first multiplier reaching
// 1.4 is 2, so the step is 2.
double NiceStep(double span, int maxTicks) {
  const double raw = span / std::max(maxTicks, 1);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10.0 * power;
}

std::string TickLabel(double value, double step) {
  // A step of 0.2 has log10 of about −0.7, which floors to −1, giving one decimal.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  char text[32];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  std::string label = text;
  // The sign is dropped only when the value lies within half a step of zero.
  if (label == "-0" || label.rfind("-0.", 0) == 0) {
    if (std::fabs(value) < step / 2) label.erase(0, 1);
  }
  return label;
}

}  // namespace demo
