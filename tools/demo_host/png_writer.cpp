// PNG output through libpng's simplified write interface, which reports errors through the
// png_image record instead of a longjmp, so it sits safely among C++ destructors.
#include "tools/demo_host/png_writer.h"

#include <png.h>

#include "tools/demo_host/demo_error.h"

namespace demo {

void WritePng(const Canvas& canvas, std::FILE* stream, const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width());
  image.height = static_cast<png_uint_32>(canvas.height());
  image.format = PNG_FORMAT_RGB;
  const int ok = png_image_write_to_stdio(&image, stream, 0, canvas.pixels().data(),
                                          canvas.width() * 3, nullptr);
  if (ok == 0) {
    const std::string reason = image.message;
    png_image_free(&image);
    throw DemoError("cannot write '" + path + "': " + reason);
  }
}

}  // namespace demo
