// The coefficient file reader over arbitrary bytes. The first byte picks which records are
// given (both, first only, second only, neither); the rest is the file's text, read from memory
// by the same reader that ReadCoeffMox runs over a file. Every outcome must be a known code, and
// on success each array must hold its count of values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/source/memory/allocation.h"
#include "wavelet/coefficient_file.h"
#include "wavelet/wavra.h"

// The libraries are built without coverage instrumentation, which would leave the fuzzer blind
// to the reader's branches; compiling the reader into this target instruments it. Its object in
// the library archive is then not linked, as nothing else needs it.
#include "wavelet/coefficient_file.cpp"  // NOLINT(bugprone-suspicious-include)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned which = data[0] % 4;
  CoeffMox first{nullptr, 0, nullptr, 0}, second{nullptr, 0, nullptr, 0};
  const zel::Status code =
      zel::wav::ReadCoefficientText(reinterpret_cast<const char*>(data + 1), size - 1,
                                    which & 1 ? nullptr : &first, which & 2 ? nullptr : &second);
  if (code != zel::kOk && code != zel::wav::kFileTruncated) std::abort();
  volatile double sink = 0.0;
  for (CoeffMox* record : {&first, &second}) {
    if (code != zel::kOk && (record->first != nullptr || record->second != nullptr)) std::abort();
    // Touch every value, so that a count beyond its array shows as an out-of-bounds read.
    for (std::int32_t i = 0; record->first != nullptr && i < record->firstCount; ++i) {
      sink = sink + record->first[i];
    }
    for (std::int32_t i = 0; record->second != nullptr && i < record->secondCount; ++i) {
      sink = sink + record->second[i];
    }
    zel::Free(record->first);
    zel::Free(record->second);
  }
  return 0;
}
