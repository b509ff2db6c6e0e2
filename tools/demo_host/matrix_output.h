// The numeric matrix of a representation on request: a NumPy .npy file (little-endian float64,
// C order, shape rows × cols) or a CSV file of one line per row.
#pragma once

#include <string>

namespace demo {

// Writes rows × cols doubles, row-major. Throws DemoError when the file can't be written.
void WriteNpy(const std::string& path, const double* values, int rows, int cols);
void WriteCsv(const std::string& path, const double* values, int rows, int cols,
              const std::string& header = "");

}  // namespace demo
