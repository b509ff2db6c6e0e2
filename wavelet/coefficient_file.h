// The coefficient file: up to four blocks of numbers in a text file (two filter pairs, lowpass
// first), read into the arrays of two CoeffMox records. The reader works over any source of
// bytes, so the same code serves the exported file reader and tests that hold the text in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wavelet/codes.h"
#include "wavelet/wavra.h"

namespace zel::wav {

// Bytes of the token buffer, terminator included: a longer number keeps its first
// kTokenBufferBytes - 1 characters, the rest of it is read and dropped.
inline constexpr std::size_t kTokenBufferBytes = 1008;

// Reads blocks from size bytes of text into the records (either may be null: with first null the
// first two blocks go to second; with second null reading stops after two blocks; with both null
// nothing is read). CR LF reads as LF, as a file opened in text mode would. Codes:
//   kFileTruncated  the text ends before a block starts or before a block has ended properly;
//   kNoMemory       a block's array can't be allocated or enlarged.
// The counts of the records change as values are read; their array pointers are written only on
// success (any arrays they held before are not freed: the records must come without arrays).
[[nodiscard]] Status ReadCoefficientText(const char* bytes, std::size_t size, CoeffMox* first,
                                         CoeffMox* second);

// The same from the file at path; kFileNotOpened when it can't be opened.
[[nodiscard]] Status ReadCoefficientFile(const char* path, CoeffMox* first, CoeffMox* second);

}  // namespace zel::wav
