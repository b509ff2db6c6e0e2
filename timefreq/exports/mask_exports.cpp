// Entry points of the region masks: ZelGetMaskH edits a mask of numbered regions by one click
// on the displayed image; ZelBinanryMaskH applies a mask to an analysis object.
//
// ZelGetMaskH works on host arrays only. It computes the whole new mask and threshold list in
// its own buffers before it sizes either output, so the outputs are never half-written: they
// come back as the edited mask, or, when memory or the host's resize fails, both emptied with
// the failure's code. (A code of 0 for a failed edit would tell the host its click was done.)
#include <cstdint>
#include <cstring>

#include "hostarrays/host_resize.h"
#include "hostarrays/host_runtime.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/masks.h"
#include "timefreq/host/object_access.h"

namespace zel::tf {
namespace {

// Levels arrive as int16 (host type code 2: two bytes, elements right after the sizes).
constexpr std::int32_t kTypeInt16 = 2;

Status WriteEdit(const MaskEdit& edit, std::int32_t rows, std::int32_t cols,
                 HostArrayHandle maskOut, HostArrayHandle thresholdsOut) {
  if (const Status host = host::ResizeHostArray(maskOut, host::kTypeInt8, {rows, cols});
      host != kOk) {
    return host;
  }
  if (const Status host = host::ResizeHostArray(thresholdsOut, host::kTypeDouble, {edit.count});
      host != kOk) {
    return host;
  }
  auto* out = host::Elements<std::uint8_t>(maskOut, host::kTypeInt8, 2);
  if (out != nullptr && rows > 0 && cols > 0) {
    std::memcpy(out, edit.labels.data(),
                static_cast<std::size_t>(static_cast<std::int64_t>(rows) * cols));
  }
  auto* t = host::Elements<double>(thresholdsOut, host::kTypeDouble, 1);
  if (t != nullptr && edit.count > 0) {
    std::memcpy(t, edit.thresholds.data(), static_cast<std::size_t>(edit.count) * sizeof(double));
  }
  return kOk;
}

struct MaskArrays {
  HostArrayHandle levels, maskIn, thresholdsIn, maskOut, thresholdsOut;
};

Status GetMask(const MaskArrays& a, const MaskClick& click) {
  // The size is the input mask's; a levels image of another size can't be read safely, and
  // the click then changes nothing (as does one outside the image).
  const std::int32_t rows = host::Dim(a.maskIn, 0), cols = host::Dim(a.maskIn, 1);
  const bool levelsFit = host::Dim(a.levels, 0) == rows && host::Dim(a.levels, 1) == cols;
  const MaskState state{
      levelsFit ? host::Elements<const std::int16_t>(a.levels, kTypeInt16, 2) : nullptr,
      host::Elements<const std::uint8_t>(a.maskIn, host::kTypeInt8, 2),
      rows,
      cols,
      host::Elements<const double>(a.thresholdsIn, host::kTypeDouble, 1),
      host::Dim(a.thresholdsIn, 0)};
  MaskEdit edit;
  Status status = EditMask(state, click, &edit);
  if (status == kOk) status = WriteEdit(edit, rows, cols, a.maskOut, a.thresholdsOut);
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
