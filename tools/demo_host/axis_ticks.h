// Tick positions and labels for the figures' axes.
#pragma once

#include <string>

namespace demo {

// A step of 1, 2 or 5 times a power of ten giving at most maxTicks ticks over the span.
double NiceStep(double span, int maxTicks);

// The value with as many decimals as the step needs, "-0" written as "0".
std::string TickLabel(double value, double step);

}  // namespace demo
