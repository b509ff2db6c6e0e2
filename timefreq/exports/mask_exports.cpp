// Entry points of the region masks: ZelGetMaskH edits a mask of numbered regions by one click
// on the displayed image; ZelBinanryMaskH applies a mask to an analysis object.
//
// ZelGetMaskH works on host arrays only. It edits the mask in maskOut itself (a copy of maskIn
// when they differ): a click then costs the pixels its fill reaches, not copies of the whole
// mask. When the edit or a host resize fails, both outputs are emptied with the failure's code,
// so a part-edited mask is never returned. (A code of 0 for a failed edit would tell the host its
// click was done.)
#include <cstdint>
#include <cstring>

#include "hostarrays/host_resize.h"
#include "hostarrays/host_runtime.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/mask_regions.h"
#include "timefreq/host/masks.h"
#include "timefreq/host/object_access.h"

namespace zel::tf {
namespace {

// Levels arrive as int16 (host type code 2: two bytes, elements right after the sizes).
constexpr std::int32_t kTypeInt16 = 2;

struct MaskArrays {
  HostArrayHandle levels, maskIn, thresholdsIn, maskOut, thresholdsOut;
};

Status EditAndWrite(const MaskArrays& a, const MaskClick& click) {
  // The size is the input mask's.
  const std::int32_t rows = host::Dim(a.maskIn, 0), cols = host::Dim(a.maskIn, 1);
  const std::int64_t pixels = static_cast<std::int64_t>(rows) * cols;
  // Sizing maskOut first would change it under the edit when it is also the levels image or the
  // thresholds' input (a host's mix-up, but one to survive): the edit is then made aside.
  const bool aside = a.maskOut == nullptr || a.maskOut == a.levels || a.maskOut == a.thresholdsIn;
  Buffer<std::uint8_t> work;
  if (aside) {
    work = Buffer<std::uint8_t>::Allocate(static_cast<std::size_t>(pixels));
    if (!work) return kNoMemory;
  } else if (const Status host = host::ResizeHostArray(a.maskOut, host::kTypeInt8, {rows, cols});
             host != kOk) {
    return host;
  }
  // Inputs are found after maskOut is sized: when it is maskIn, its block may have moved. A
  // levels image of another size can't be read safely: the click then changes nothing (as does
  // one outside the image).
  const bool levelsFit = host::Dim(a.levels, 0) == rows && host::Dim(a.levels, 1) == cols;
  const auto* levels =
      levelsFit ? host::Elements<const std::int16_t>(a.levels, kTypeInt16, 2) : nullptr;
  const auto* in = host::Elements<const std::uint8_t>(a.maskIn, host::kTypeInt8, 2);
  std::uint8_t* labels =
      aside ? work.data() : host::Elements<std::uint8_t>(a.maskOut, host::kTypeInt8, 2);
  std::int32_t count = host::Dim(a.thresholdsIn, 0);
  auto thresholds = Buffer<double>::Allocate(static_cast<std::size_t>(count) + 1);
  if (!thresholds) return kNoMemory;
  if (count > 0) {
    const auto* t = host::Elements<const double>(a.thresholdsIn, host::kTypeDouble, 1);
    std::memcpy(thresholds.data(), t, static_cast<std::size_t>(count) * sizeof(double));
  }
  std::int32_t top = -1;  // found by the edit when it needs it
  if (pixels > 0 && labels != in) top = CopyLabels(labels, in, pixels);
  if (const Status st =
          EditMask({levels, labels, rows, cols, top}, click, thresholds.data(), &count);
      st != kOk) {
    return st;
  }
  if (aside) {
    if (const Status host = host::ResizeHostArray(a.maskOut, host::kTypeInt8, {rows, cols});
        host != kOk) {
      return host;
    }
    auto* out = host::Elements<std::uint8_t>(a.maskOut, host::kTypeInt8, 2);
    if (out != nullptr && pixels > 0) std::memcpy(out, labels, static_cast<std::size_t>(pixels));
  }
  if (const Status host = host::ResizeHostArray(a.thresholdsOut, host::kTypeDouble, {count});
      host != kOk) {
    return host;
  }
  auto* t = host::Elements<double>(a.thresholdsOut, host::kTypeDouble, 1);
  if (t != nullptr && count > 0) {
    std::memcpy(t, thresholds.data(), static_cast<std::size_t>(count) * sizeof(double));
  }
  return kOk;
}

Status GetMask(const MaskArrays& a, const MaskClick& click) {
  const Status status = EditAndWrite(a, click);
  if (status != kOk) {
    host::EmptyHostArray(a.maskOut, host::kTypeInt8, 2);
    host::EmptyHostArray(a.thresholdsOut, host::kTypeDouble, 1);
  }
  return status;
}

Status BinaryMask(std::uintptr_t ref, HostArrayHandle mask) {
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  std::int32_t R, C;
  if (const Status s = DisplaySize(obj.get(), &R, &C); s != kOk) return s;
  const std::int32_t maskCols = host::Dim(mask, 1);
  const std::int32_t rows = Min(R, host::Dim(mask, 0));
  const std::int32_t cols = Min(C, maskCols);
  return ApplyMask(obj.get(), host::Elements<const std::int8_t>(mask, host::kTypeInt8, 2), maskCols,
                   rows, cols);
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelBinanryMaskH(uintptr_t ref, HostArrayHandle mask) {
  return RunEntry([&] { return BinaryMask(ref, mask); });
}

ZEL_EXPORT int32_t ZelGetMaskH(HostArrayHandle levels, HostArrayHandle maskIn,
                               HostArrayHandle thresholdsIn, const int32_t* row, const int32_t* col,
                               const double* growFraction, const double* shrinkFraction,
                               int32_t mode, HostArrayHandle maskOut,
                               HostArrayHandle thresholdsOut) {
  return RunEntry([&] {
    const MaskClick click{row != nullptr && col != nullptr,
                          row != nullptr ? *row : 0,
                          col != nullptr ? *col : 0,
                          growFraction != nullptr ? *growFraction : 0.0,
                          shrinkFraction != nullptr ? *shrinkFraction : 0.0,
                          mode};
    return GetMask({levels, maskIn, thresholdsIn, maskOut, thresholdsOut}, click);
  });
}
