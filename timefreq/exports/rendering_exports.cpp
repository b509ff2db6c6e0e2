// Entry points that show an analysis object: ZelGetGraphH (power matrix or grey image with its
// axes) and ZelInstantFreqH (the instantaneous-frequency curve of a real matrix).
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_resize.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/object_access.h"
#include "timefreq/host/object_data.h"
#include "timefreq/host/rendering.h"
#include "timefreq/stft/instantaneous_frequency.h"

namespace zel::tf {
namespace {

// Carries the host's arguments into RenderInto. The three axis pointers each receive an (origin,
// step) pair and are written through without a null check.
struct GraphRequest {
  bool shift, noImage, decibels;
  double topFraction, bottomFraction;
  HostArrayHandle power, image;
  double *timeAxis, *frequencyAxis, *valueAxis;
};

Status RenderInto(C2DArray* obj, const GraphRequest& q) {
  const ZelOrvoInfo& record = *obj->info;
  std::int32_t R, W;
  if (const Status s = DisplaySize(obj, &R, &W); s != kOk) return s;
  // Only kinds from kKindReal to kKindHermitian can be shown; all other kinds give no usable data.
  if (record.kind < kKindReal || record.kind > kKindHermitian) return kNoUsableData;
  // The power array is the work area of both outputs; a refused resize is never written through.
  if (const Status host = host::ResizeHostArray(q.power, host::kTypeDouble, {R, W}); host != kOk) {
    return host;
  }
  // A null power handle still returns success, but no axes are written and no image is made.
  if (q.power == nullptr) return kOk;
  q.timeAxis[0] = 0.0;
  q.timeAxis[1] = record.timeStep;
  // The frequency axis is expressed in cycles per sample. For example, firstFrequencyIndex = -128
  // and frequencyBins = 256 give an origin of -0.5 and a step of 1/256.
  q.frequencyAxis[0] = static_cast<double>(record.firstFrequencyIndex) / record.frequencyBins;
  q.frequencyAxis[1] = 1.0 / record.frequencyBins;
  // The value axis starts at the identity pair (0, 1); RenderGrey receives this same array.
  q.valueAxis[0] = 0.0;
  q.valueAxis[1] = 1.0;
  auto* power = host::Elements<double>(q.power, host::kTypeDouble, 2);
  const std::int64_t cells = static_cast<std::int64_t>(R) * W;
  FillPowers(obj, record.kind, power);
  if (q.shift) {
    // Each row of W powers is half-swapped separately; this happens before the decibel conversion,
    // which then acts on the reordered values.
    for (std::int32_t i = 0; i < R; ++i) HalfSwapRow(power + static_cast<std::int64_t>(i) * W, W);
  }
  if (q.decibels) ToDecibels(power, cells);
  // When no image is wanted, the power matrix is kept as the result and the image output is
  // emptied.
  if (q.noImage) {
    host::EmptyHostArray(q.image, host::kTypeUInt8, 2);
    return kOk;
  }
  if (const Status host = host::ResizeHostArray(q.image, host::kTypeUInt8, {R, W}); host != kOk) {
    return host;
  }
  if (const Status s =
          RenderGrey(power, host::Elements<std::uint8_t>(q.image, host::kTypeUInt8, 2),
                     q.image != nullptr ? cells : 0, q.valueAxis, q.topFraction, q.bottomFraction);
      s != kOk) {
    return s;
  }
  // Once the grey image has been made, the power work area is emptied, so the host receives the
  // image alone.
  host::EmptyHostArray(q.power, host::kTypeDouble, 2);
  return kOk;
}

Status GetGraph(std::uintptr_t ref, const GraphRequest& q) {
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  LockedObject obj;
  if (const Status s = obj.Open(ref); s != kOk) return s;
  // Any failure after the resizes empties both outputs, so a partly written matrix or image is
  // never returned.
  const Status status = RenderInto(obj.get(), q);  // on a failure both outputs are emptied
  if (status != kOk) {
    host::EmptyHostArray(q.image, host::kTypeUInt8, 2);
    host::EmptyHostArray(q.power, host::kTypeDouble, 2);
  }
  return status;
}

Status InstantFrequency(C2DArray* obj, HostArrayHandle out, std::int32_t* timeStep) {
  const ZelOrvoInfo& record = *obj->info;
  // Only a real-kind object that stores doubles can give an instantaneous frequency.
  if (record.kind != kKindReal || obj->elementType != host::kTypeDouble) return kNoUsableData;
  const std::int32_t rows = obj->Rows(), cols = obj->Cols();
  if (const Status host = host::ResizeHostArray(out, host::kTypeDouble, {rows}); host != kOk) {
    return host;
  }
  // Scratch space of one sum per row, passed to RowMeanFrequencies alongside the means.
  auto rowSums = Buffer<double>::Allocate(static_cast<std::size_t>(rows));
  if (!rowSums) return kNoMemory;
  auto* m = host::Elements<double>(out, host::kTypeDouble, 1);
  // With a null output handle the call succeeds, and timeStep is left unwritten.
  if (m == nullptr) return kOk;
  if (const Status s =
          RowMeanFrequencies(static_cast<const double*>(obj->data), rows, cols, m, rowSums.data());
      s != kOk) {
    return s;
  }
  // RepairMeans runs on the row means before they are scaled, and timeStep is written only once
  // the means exist.
  RepairMeans(m, rows, cols);
  if (timeStep != nullptr) *timeStep = record.timeStep;
  for (std::int32_t t = 0; t < rows; ++t) {
    m[t] = (record.firstFrequencyIndex + m[t]) * record.frequencyBins;
  }
  return kOk;
}

Status GetInstantFrequency(std::uintptr_t ref, HostArrayHandle out, std::int32_t* timeStep) {
  Status status = kNotAnalysisObject;
  if (IsAnalysisRef(ref)) {
    LockedObject obj;
    status = obj.Open(ref);
    if (status == kOk) status = InstantFrequency(obj.get(), out, timeStep);
  }
  // Every failure, including a reference that is not an analysis object, leaves out as an empty
  // one-dimensional array.
  if (status != kOk) host::EmptyHostArray(out, host::kTypeDouble, 1);
  return status;
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelGetGraphH(uintptr_t ref, int32_t shift, const uint8_t* noImage,
                                const uint8_t* dB, double topFraction, double bottomFraction,
                                HostArrayHandle power, HostArrayHandle image, double* timeAxis,
                                double* frequencyAxis, double* valueAxis) {
  return RunEntry([&] {
    // The two flags arrive as byte pointers and are read through ByteFlag; shift is true for any
    // nonzero value.
    const GraphRequest q{shift != 0,
                         host::ByteFlag(noImage),
                         host::ByteFlag(dB),
                         topFraction,
                         bottomFraction,
                         power,
                         image,
                         timeAxis,
                         frequencyAxis,
                         valueAxis};
    return GetGraph(ref, q);
  });
}

ZEL_EXPORT int32_t ZelInstantFreqH(uintptr_t ref, double reserved, HostArrayHandle out,
                                   int32_t* timeStep) {
  (void)reserved;  // accepted for the host's sake, not used
  return RunEntry([&] { return GetInstantFrequency(ref, out, timeStep); });
}
