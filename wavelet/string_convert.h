// Numeric text as the host shows and edits it: numbers kept, everything between them reduced to
// one space or one line feed, and the decimal separator made uniform.
#pragma once

#include <cstdint>

#include "wavelet/codes.h"

namespace zel::wav {

// Normalises length bytes of text into out (room for length bytes; out may be text itself) and
// writes the count of bytes produced to *outLength:
//   number characters (digits E e . , + -) are copied;
//   a line feed is kept, replacing a space just before it; consecutive line feeds become one;
//   any other run of characters becomes one space;
//   separators and line feeds before the first number are dropped, and so is a final space;
//   then every '.' becomes ',' when toComma is 1, every ',' becomes '.' otherwise.
// kBadLength (with *outLength 0) for null text or out while length > 0, or a null outLength;
// a length <= 0 gives an empty output.
[[nodiscard]] Status ConvertNumericText(const char* text, std::int32_t length, std::int32_t toComma,
                                        char* out, std::int32_t* outLength);

}  // namespace zel::wav
