// Writes a canvas as an 8-bit RGB PNG file through libpng.
#pragma once

#include <cstdio>
#include <string>

#include "tools/demo_host/canvas.h"

namespace demo {

// Writes into an open stream; throws DemoError naming path (the file's final name) and
// libpng's reason when it can't be written.
void WritePng(const Canvas& canvas, std::FILE* stream, const std::string& path);

}  // namespace demo
