// One pass over the text; the output never outgrows the input, so it can be written in place.
#include "wavelet/string_convert.h"

#include "wavelet/entry.h"
#include "wavelet/wavra.h"

namespace zel::wav {
namespace {

bool IsNumberCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e' || c == '.' ||
         c == ',';
}

}  // namespace

Status ConvertNumericText(const char* text, std::int32_t length, std::int32_t toComma, char* out,
                          std::int32_t* outLength) {
  if (outLength == nullptr) return kBadLength;
  *outLength = 0;
  if (length <= 0) return kOk;
  if (text == nullptr || out == nullptr) return kBadLength;

  std::int32_t n = 0;  // bytes written; out[n - 1] is the last one
  for (std::int32_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsNumberCharacter(c)) {
      out[n++] = static_cast<char>(c);
    } else if (c == '\n') {
      if (n > 0 && out[n - 1] == ' ') --n;  // the line feed takes the separator's place
      if (n > 0 && out[n - 1] != '\n') out[n++] = '\n';
    } else if (n > 0 && out[n - 1] != ' ') {
      out[n++] = ' ';
    }
  }
  if (n > 0 && out[n - 1] == ' ') --n;

  const char from = toComma == 1 ? '.' : ',';
  const char to = toComma == 1 ? ',' : '.';
  for (std::int32_t i = 0; i < n; ++i) {
    if (out[i] == from) out[i] = to;
  }
  *outLength = n;
  return kOk;
}

}  // namespace zel::wav
