// Writes a canvas as an 8-bit RGB PNG file through libpng.
#pragma once

#include <string>

#include "tools/demo_host/canvas.h"

namespace demo {

// Throws DemoError naming the file and libpng's reason when it can't be written.
void WritePng(const Canvas& canvas, const std::string& path);

}  // namespace demo
