// Matrix files. The .npy layout (format version 1.0):
//   "\x93NUMPY" 0x01 0x00, uint16 header length (little-endian), then a Python dict literal
//   {'descr': '<f8', 'fortran_order': False, 'shape': (R, C), } padded with spaces and ended by
//   '\n' so that the data begin at a multiple of 64 bytes; then R·C doubles, row-major.
#include "tools/demo_host/matrix_output.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

void Check(const std::ofstream& out, const std::string& path) {
  if (!out) throw DemoError("cannot write '" + path + "': " + std::strerror(errno));
}

}  // namespace

void WriteNpy(const std::string& path, const double* values, int rows, int cols) {
  static_assert(std::endian::native == std::endian::little, "npy files are written as '<f8'");
  std::ofstream out(path, std::ios::binary);
  Check(out, path);
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                       std::to_string(rows) + ", " + std::to_string(cols) + "), }";
  constexpr size_t kPreamble = 10;  // magic (6), version (2), header length (2)
  const size_t total = (kPreamble + header.size() + 1 + 63) / 64 * 64;
  header.append(total - kPreamble - header.size() - 1, ' ');
  header.push_back('\n');
  const char preamble[8] = {'\x93', 'N', 'U', 'M', 'P', 'Y', 1, 0};
  out.write(preamble, sizeof(preamble));
  const uint16_t length = static_cast<uint16_t>(header.size());
  out.put(static_cast<char>(length & 0xff));
  out.put(static_cast<char>(length >> 8));
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  out.write(reinterpret_cast<const char*>(values),
            static_cast<std::streamsize>(sizeof(double) * rows * cols));
  out.close();
  Check(out, path);
}

void WriteCsv(const std::string& path, const double* values, int rows, int cols,
              const std::string& header) {
  std::ofstream out(path);
  Check(out, path);
  if (!header.empty()) out << header << '\n';
  char number[32];
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // %.17g keeps every double exact; NaN and infinities as NumPy reads them.
      const double v = values[static_cast<size_t>(r) * cols + c];
      if (std::isnan(v)) {
        std::snprintf(number, sizeof(number), "nan");
      } else {
        std::snprintf(number, sizeof(number), "%.17g", v);
      }
      out << (c ? "," : "") << number;
    }
    out << '\n';
  }
  out.close();
  Check(out, path);
}

}  // namespace demo
