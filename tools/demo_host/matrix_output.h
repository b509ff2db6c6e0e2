// The numeric matrix of a representation on request: a NumPy .npy file (little-endian float64,
// C order) or a CSV file of one line per row. Both carry their axes: the CSV in a header row of
// frequencies and a first column of times, the .npy in two one-dimensional files beside it.
#pragma once

#include <cstdio>
#include <string>

namespace demo {

// Writes count doubles as a one-dimensional (cols < 0) or rows × cols (row-major) array into an
// open stream. Throws DemoError naming path (the file's final name) when a write fails.
void WriteNpy(std::FILE* stream, const std::string& path, const double* values, int rows, int cols);

// Writes a header line (unless empty), then rows lines of cols values; with times non-null
// each line starts with its row's time.
void WriteCsv(std::FILE* stream, const std::string& path, const std::string& header,
              const double* times, const double* values, int rows, int cols);

// "time_s" followed by the frequencies, the header of a matrix's CSV file.
std::string FrequencyHeader(const double* hertz, int cols);

}  // namespace demo
