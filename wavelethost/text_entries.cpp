// Host entry points of the coefficient file and the numeric text. The file's four arrays reach
// the host only when the whole file was read and all four outputs could be sized, so a failure
// never leaves some outputs new and others old.
#include <cstdint>
#include <cstring>

#include "core/source/export.h"
#include "core/source/memory/allocation.h"
#include "wavelet/wavra.h"
#include "wavelethost/codes.h"
#include "wavelethost/host_arrays.h"

namespace zel::wavhost {
namespace {

// Records from the wavelet core, given back to it on every path.
struct CoefficientRecord {
  CoeffMox* record = AllocCoeffMox();
  ~CoefficientRecord() {
    if (record != nullptr) (void)FreeCoeffMox(record);
  }
  CoefficientRecord() = default;
  CoefficientRecord(const CoefficientRecord&) = delete;
  CoefficientRecord& operator=(const CoefficientRecord&) = delete;
};

Status ReadCoefficientFile(const char* path, HostArrayPair* firstPair, HostArrayPair* secondPair) {
  CoefficientRecord first, second;
  if (first.record == nullptr || second.record == nullptr) return kNoMemory;
  if (const Status s = ReadCoeffMox(path, first.record, second.record); s != kOk) return s;
  struct Copy {
    HostArrayHandle to;
    const double* from;
    std::int32_t count;
  };
  const Copy copies[4] = {
      {firstPair != nullptr ? firstPair->first : nullptr, first.record->first,
       first.record->firstCount},
      {firstPair != nullptr ? firstPair->second : nullptr, first.record->second,
       first.record->secondCount},
      {secondPair != nullptr ? secondPair->first : nullptr, second.record->first,
       second.record->firstCount},
      {secondPair != nullptr ? secondPair->second : nullptr, second.record->second,
       second.record->secondCount},
  };
  for (const Copy& c : copies) {
    if (const Status s = SizeSamples(c.to, c.count); s != kOk) {
      for (const Copy& sized : copies) host::EmptyHostArray(sized.to, host::kTypeDouble, 1);
      return s;
    }
  }
  for (const Copy& c : copies) {
    if (c.to != nullptr && c.count > 0) {
      std::memcpy(host::Elements<double>(c.to, host::kTypeDouble, 1), c.from,
                  static_cast<std::size_t>(c.count) * sizeof(double));
    }
  }
  return kOk;
}

Status ConvertText(HostArrayHandle texth, std::int32_t toComma, HostArrayHandle out) {
  const std::int32_t length = host::Dim(texth, 0);
  const auto* text = host::Elements<const char>(texth, host::kTypeUInt8, 1);
  auto converted = Buffer<char>::Allocate(static_cast<std::size_t>(length));
  if (!converted) return kNoMemory;
  std::int32_t convertedLength = 0;
  if (length > 0) {
    if (const Status s = StringConvert(text, length, toComma, converted.data(), &convertedLength);
        s != kOk) {
      return s;
    }
  }
  if (const Status s = host::ResizeHostArray(out, host::kTypeUInt8, {convertedLength}); s != kOk) {
    return s;
  }
  if (convertedLength > 0) {
    std::memcpy(host::Elements<char>(out, host::kTypeUInt8, 1), converted.data(),
                static_cast<std::size_t>(convertedLength));
  }
  return kOk;
}

}  // namespace
}  // namespace zel::wavhost

using namespace zel::wavhost;

// On a failure to read the file the outputs stay as they were.
ZEL_EXPORT int32_t ZelReadCoeffMoxH(const char* path, HostArrayPair* firstPair,
                                    HostArrayPair* secondPair) {
  return RunEntry([&] { return ReadCoefficientFile(path, firstPair, secondPair); });
}

ZEL_EXPORT int32_t StringConvertH(HostArrayHandle text, int32_t toComma, HostArrayHandle out) {
  return RunEntry([&] {
    const zel::Status s = ConvertText(text, toComma, out);
    if (s != zel::kOk) zel::host::EmptyHostArray(out, zel::host::kTypeUInt8, 1);
    return s;
  });
}
