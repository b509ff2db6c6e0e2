// Window samples for the spectrograms: the host hands the library the window itself, so the
// demo host computes it from the type and length the user chose.
#pragma once

#include <string>
#include <vector>

#include "tools/demo_host/options.h"

namespace demo {

// length samples of the window (empty for length <= 0, which the library then refuses).
std::vector<double> MakeWindow(WindowType type, int length);

std::string WindowName(WindowType type);

}  // namespace demo
