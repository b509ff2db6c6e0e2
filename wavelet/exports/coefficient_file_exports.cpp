// Exported functions of the coefficient file and the numeric text.
#include <cstdint>

#include "core/source/export.h"
#include "wavelet/coefficient_file.h"
#include "wavelet/entry.h"
#include "wavelet/string_convert.h"
#include "wavelet/wavra.h"

// Any exception thrown while the file is read ends as kNoMemory through RunEntry; otherwise the
// reader's status comes back unchanged.
ZEL_EXPORT int32_t ReadCoeffMox(const char* path, CoeffMox* first, CoeffMox* second) {
  return zel::wav::RunEntry([&] { return zel::wav::ReadCoefficientFile(path, first, second); });
}

// The text, its length, toComma and both outputs pass unchanged to ConvertNumericText, whose
// status is the result.
ZEL_EXPORT int32_t StringConvert(const char* text, int32_t length, int32_t toComma, char* out,
                                 int32_t* outLength) {
  return zel::wav::RunEntry(
      [&] { return zel::wav::ConvertNumericText(text, length, toComma, out, outLength); });
}
