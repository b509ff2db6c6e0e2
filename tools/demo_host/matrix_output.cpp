// Matrix files. The .npy layout (format version 1.0):
//   "\x93NUMPY" 0x01 0x00, uint16 header length (little-endian), then a Python dict literal
//   {'descr': '<f8', 'fortran_order': False, 'shape': (R, C), } padded with spaces and ended by
//   '\n' so that the data begin at a multiple of 64 bytes; then R·C doubles, row-major.
#include "tools/demo_host/matrix_output.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

void Put(std::FILE* stream, const std::string& path, const void* data, size_t bytes) {
  if (bytes > 0 && std::fwrite(data, 1, bytes, stream) != bytes) {
    throw DemoError("cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO));
  }
}

// %.17g keeps every double exact; NaN and infinities as NumPy reads them.
std::string Number(double v) {
  if (std::isnan(v)) return "nan";
  char text[32];
  std::snprintf(text, sizeof(text), "%.17g", v);
  return text;
}

}  // namespace

void WriteNpy(std::FILE* stream, const std::string& path, const double* values, int rows,
              int cols) {
  static_assert(std::endian::native == std::endian::little, "npy files are written as '<f8'");
  const std::string shape = cols < 0
                                ? "(" + std::to_string(rows) + ",)"
                                : "(" + std::to_string(rows) + ", " + std::to_string(cols) + ")";
  std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': " + shape + ", }";
  constexpr size_t kPreamble = 10;  // magic (6), version (2), header length (2)
  const size_t total = (kPreamble + header.size() + 1 + 63) / 64 * 64;
  header.append(total - kPreamble - header.size() - 1, ' ');
  header.push_back('\n');
  const char preamble[10] = {'\x93',
                             'N',
                             'U',
                             'M',
                             'P',
                             'Y',
                             1,
                             0,
                             static_cast<char>(header.size() & 0xff),
                             static_cast<char>(header.size() >> 8)};
  errno = 0;
  Put(stream, path, preamble, sizeof(preamble));
  Put(stream, path, header.data(), header.size());
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols < 0 ? 1 : cols);
  Put(stream, path, values, sizeof(double) * count);
}

void WriteCsv(std::FILE* stream, const std::string& path, const std::string& header,
              const double* times, const double* values, int rows, int cols) {
  errno = 0;
  if (!header.empty()) Put(stream, path, (header + "\n").data(), header.size() + 1);
  std::string line;
  for (int r = 0; r < rows; ++r) {
    line.clear();
    if (times != nullptr) line = Number(times[r]);
    for (int c = 0; c < cols; ++c) {
      if (c > 0 || times != nullptr) line += ',';
      line += Number(values[static_cast<size_t>(r) * cols + c]);
    }
    line += '\n';
    Put(stream, path, line.data(), line.size());
  }
}

std::string FrequencyHeader(const double* hertz, int cols) {
  std::string header = "time_s";
  for (int c = 0; c < cols; ++c) header += "," + Number(hertz[c]);
  return header;
}

}  // namespace demo
