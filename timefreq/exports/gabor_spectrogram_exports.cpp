// Entry points of the Gabor spectrogram and of its mean instantaneous frequency. The spectrogram
// keeps its order in the output object's record, so that a call with another order on the same
// object computes only the band between the two orders and adds it to, or subtracts it from,
// the stored image.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "core/source/power_of_two.h"
#include "hostarrays/host_resize.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/gabor/gabor_spectrogram.h"
#include "timefreq/gabor/mean_frequency.h"
#include "timefreq/host/object_access.h"

namespace zel::tf {
namespace {

// Larger factors ask for grids no allocation could hold; capping them keeps the arithmetic in
// range and lets the allocation report it.
constexpr double kFactorCap = 0x1p30;

struct Resolution {
  std::int32_t up, down;
};

// x >= 1 refines by ceil(x); x < 1 keeps every floor(1/x)-th value.
Resolution ResolutionOf(double x) {
  const double up = std::min(std::ceil(x), kFactorCap);
  const double down = std::min(std::floor(1.0 / x), kFactorCap);
  return Resolution{std::max(1, static_cast<std::int32_t>(up)),
                    std::max(1, static_cast<std::int32_t>(down))};
}

// floor(dM N / 2) / pi, the integer product halved with truncation.
double DefaultVariance(std::int32_t dM, std::int32_t N) {
  return static_cast<double>(static_cast<std::int64_t>(dM) * N / 2) / 3.141592653589793;
}

// The coefficients as complex rows: kind 2 in place, kind 3 unpacked into storage.
[[nodiscard]] Status ComplexRows(C2DArray* obj, std::int32_t kind, std::int32_t R, std::int32_t N,
                                 Buffer<Complex>& storage, const Complex** rows) {
  if (kind == kKindComplex) {
    *rows = static_cast<const Complex*>(obj->data);
    return kOk;
  }
  storage = Buffer<Complex>::Allocate(static_cast<std::uint64_t>(R) * N);
  if (!storage) return kNoMemory;
  const auto* packed = static_cast<const double*>(obj->data);
  for (std::int32_t m = 0; m < R; ++m) {
    const std::size_t at = static_cast<std::size_t>(m) * N;
    UnpackHermitianRow(packed + at, storage.data() + at, N);
  }
  *rows = storage.data();
  return kOk;
}

// Kind 2 with complex elements or kind 3 with doubles: anything else would misread the rows.
[[nodiscard]] Status CheckCoefficientKind(const C2DArray* obj, std::int32_t kind) {
  const bool complexRows = kind == kKindComplex && obj->elementType == host::kTypeComplex;
  const bool packedRows = kind == kKindHermitian && obj->elementType == host::kTypeDouble;
  return complexRows || packedRows ? kOk : kNoUsableData;
}

struct SpectrogramRequest {
  bool centred;
  double variance;
  std::int32_t order;
  Resolution time, frequency;
  std::int32_t firstBin, binCount;
};

// Whether the stored image can be brought to the new order by one band: same geometry, record
// and a known order.
bool SameGeometry(const C2DArray* out, const ZelOrvoInfo& record, std::int32_t rows,
                  std::int32_t count) {
  const ZelOrvoInfo* stored = out->info;
  return stored != nullptr && out->elementType == host::kTypeDouble && out->Rows() == rows &&
         out->Cols() == count && stored->signalLength == record.signalLength &&
         stored->kind == record.kind && stored->timeStep == record.timeStep &&
         stored->frequencyBins == record.frequencyBins &&
         stored->firstFrequencyIndex == record.firstFrequencyIndex;
}

Status Spectrogram(C2DArray* out, C2DArray* coefficients, const SpectrogramRequest& request,
                   bool* full) {
  std::int32_t R, N;
  coefficients->GetSize(&R, &N);
  const ZelOrvoInfo& in = *coefficients->info;
  const std::int32_t dM = in.timeStep;
  if (!IsPowerOfTwo(dM)) return kBadWindowSettings;
  if (const Status s = CheckCoefficientKind(coefficients, in.kind); s != kOk) return s;

  const double variance = request.variance > 0.0 ? request.variance : DefaultVariance(dM, N);
  const auto [tUp, tDown] = request.time;
  const auto [fUp, fDown] = request.frequency;
  const std::int64_t rows64 = static_cast<std::int64_t>(R) * tUp / tDown;
  const std::int64_t available =
      (in.kind == kKindComplex ? static_cast<std::int64_t>(N) : N / 2) * fUp / fDown;
  if (rows64 > INT32_MAX || available > INT32_MAX) return kNoMemory;
  const auto rows = static_cast<std::int32_t>(rows64);
  const auto A = static_cast<std::int32_t>(available);
  const std::int32_t firstBin =
      request.firstBin < 0 || request.firstBin >= A ? 0 : request.firstBin;
  const std::int32_t count =
      request.binCount <= 0 ? A - firstBin : std::min(request.binCount, A - firstBin);
  const std::int64_t step = static_cast<std::int64_t>(dM) * tDown / tUp;
  const std::int64_t bins = static_cast<std::int64_t>(N) * fUp / fDown;
  const ZelOrvoInfo record{kOrvoTag,
                           in.signalLength,
                           kKindReal,
                           static_cast<std::int32_t>(std::min<std::int64_t>(step, INT32_MAX)),
                           static_cast<std::int32_t>(bins),
                           firstBin,
                           request.order};

  const std::int32_t D = request.order;
  std::int32_t Dlow = 0, Dhigh = D;
  bool subtract = false;
  if (!*full) {
    const std::int32_t Dold = SameGeometry(out, record, rows, count) ? out->info->order : -1;
    if (Dold < 0 || (D < Dold && GaborTermCount(D) <= GaborTermCount(Dold) - GaborTermCount(D))) {
      *full = true;
    } else if (Dold == D) {
      return kOk;  // the stored image is already this one
    } else {
      Dlow = std::min(D, Dold) + 1;
      Dhigh = std::max(D, Dold);
      subtract = D < Dold;
    }
  }

  // the engines read packed rows as they are, which spares a complex copy of them
  GaborRows C;
  if (in.kind == kKindComplex) {
    C.complex = static_cast<const Complex*>(coefficients->data);
  } else {
    C.packed = static_cast<const double*>(coefficients->data);
  }
  const std::int64_t firstFine = static_cast<std::int64_t>(fDown) * firstBin;
  const std::int64_t countFine = static_cast<std::int64_t>(fDown) * count;
  const std::int64_t rowsFine = static_cast<std::int64_t>(R) * tUp;
  if (firstFine > INT32_MAX || countFine > INT32_MAX || rowsFine > INT32_MAX) return kNoMemory;
  if (!*full && tDown == 1 && fDown == 1) {
    // Every cell of the refined grid is kept as it is: the band goes straight into the image.
    ZelOrvoInfo* attached = NewOrvoInfo();
    if (attached == nullptr) return kNoMemory;
    *attached = record;
    if (const Status s = AddGaborSpectrogramBand(
            C, R, N, request.centred, dM, variance, Dlow, Dhigh, tUp, fUp,
            static_cast<std::int32_t>(firstFine), static_cast<std::int32_t>(countFine),
            subtract ? -1.0 : 1.0, false, static_cast<double*>(out->data));
        s != kOk) {
      FreeOrvoInfo(attached);
      return s;
    }
    AttachInfo(out, attached, FreeOrvoInfo);
    return kOk;
  }
  std::size_t cells;
  if (!BytesFor(static_cast<std::size_t>(std::max<std::int64_t>(rowsFine, 0)),
                static_cast<std::size_t>(std::max<std::int64_t>(countFine, 0)), &cells)) {
    return kNoMemory;
  }
  auto image = Buffer<double>::Allocate(cells);
  if (!image) return kNoMemory;
  if (const Status s = GaborSpectrogramBand(C, R, N, request.centred, dM, variance, Dlow, Dhigh,
                                            tUp, fUp, static_cast<std::int32_t>(firstFine),
                                            static_cast<std::int32_t>(countFine), image.data());
      s != kOk) {
    return s;
  }

  ZelOrvoInfo* attached = NewOrvoInfo();
  if (attached == nullptr) return kNoMemory;
  *attached = record;
  if (*full) {
    if (const Status s = Reshape(out, host::kTypeDouble, rows, count); s != kOk) {
      FreeOrvoInfo(attached);
      return s;
    }
  }
  auto* stored = static_cast<double*>(out->data);
  const double sign = subtract ? -1.0 : 1.0;
  for (std::int32_t r = 0; r < rows; ++r) {
    const double* from = image.data() + static_cast<std::size_t>(r) * tDown * countFine;
    double* to = stored + static_cast<std::size_t>(r) * count;
    for (std::int32_t c = 0; c < count; ++c) {
      const double value = fDown * from[static_cast<std::size_t>(c) * fDown];
      to[c] = *full ? value : to[c] + sign * value;
    }
  }
  AttachInfo(out, attached, FreeOrvoInfo);
  return kOk;
}

Status GaborSp(std::uintptr_t coefficients, std::int32_t centred, double variance,
               std::int32_t order, double tx, double fy, std::int32_t firstBin,
               std::int32_t binCount, std::uint8_t* recompute, std::uintptr_t* output) {
  if (!IsAnalysisRef(coefficients)) return kNotAnalysisObject;
  if (!(tx > 0.0) || !(fy > 0.0)) return kResolutionNotPositive;
  if (order < 0) return kNegativeGaborOrder;
  if (output == nullptr) return kNotAnalysisObject;  // no place for the image
  if (!IsAnalysisRef(*output)) {
    // A fresh analysis object (kind 0): should this call fail, the next one finds it and
    // reuses it rather than making another.
    C2DArray* created = CreateAnalysisObject();
    if (created == nullptr) return kObjectNoMemory;
    *output = reinterpret_cast<std::uintptr_t>(created);
  }
  LockedPair pair;
  if (const Status s = pair.Open(*output, coefficients); s != kOk) return s;
  C2DArray* out = pair.first();
  bool full = host::ByteFlag(recompute);
  const SpectrogramRequest request{centred != 0,     variance, order,   ResolutionOf(tx),
                                   ResolutionOf(fy), firstBin, binCount};
  const Status status = Spectrogram(out, pair.second(), request, &full);
  if (status != kOk) {
    Reset(out, host::kTypeDouble);  // a failed call leaves the image empty (0 x 0)
  } else if (recompute != nullptr) {
    *recompute = full ? 1 : 0;
  }
  return status;
}

Status MeanFrequency(std::uintptr_t coefficients, double variance, std::int32_t order, double tx,
                     HostArrayHandle mif) {
  if (!IsAnalysisRef(coefficients)) return kNotAnalysisObject;
  if (!(tx > 0.0)) return kResolutionNotPositive;
  if (order < 0) return kNegativeGaborOrder;
  LockedObject obj;
  if (const Status s = obj.Open(coefficients); s != kOk) return s;
  std::int32_t R, N;
  obj->GetSize(&R, &N);
  const ZelOrvoInfo& in = *obj->info;
  const std::int32_t dM = in.timeStep;
  if (!IsPowerOfTwo(dM)) return kBadWindowSettings;
  if (const Status s = CheckCoefficientKind(obj.get(), in.kind); s != kOk) return s;
  const double s2 = variance > 0.0 ? variance : DefaultVariance(dM, N);
  const auto [tUp, tDown] = ResolutionOf(tx);
  if (R < 1) return kSignalTooShort;
  Buffer<Complex> unpacked;
  const Complex* C = nullptr;
  if (const Status s = ComplexRows(obj.get(), in.kind, R, N, unpacked, &C); s != kOk) return s;
  const std::int64_t values = static_cast<std::int64_t>(tUp) * (R - 1);
  if (values > INT32_MAX) return kNoMemory;
  auto curve = Buffer<double>::Allocate(static_cast<std::size_t>(values));
  if (!curve) return kNoMemory;
  if (const Status s = GaborMeanFrequency(C, R, N, dM, s2, order, tUp, curve.data()); s != kOk) {
    return s;
  }
  const auto n = static_cast<std::int32_t>(values / tDown);
  if (const Status host = host::ResizeHostArray(mif, host::kTypeDouble, {n}); host != kOk) {
    return host;
  }
  if (mif == nullptr) return kOk;
  double* out = host::Elements<double>(mif, host::kTypeDouble, 1);
  for (std::int32_t k = 0; k < n; ++k) out[k] = curve[static_cast<std::size_t>(k) * tDown];
  return kOk;
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelGaborSpH(uintptr_t coefficients, int32_t centred, double variance,
                               int32_t order, double tx, double fy, int32_t firstBin,
                               int32_t binCount, uint8_t* recompute, uintptr_t* output) {
  return RunEntry([&] {
    return GaborSp(coefficients, centred, variance, order, tx, fy, firstBin, binCount, recompute,
                   output);
  });
}

ZEL_EXPORT int32_t ZelMIFOfGaborSpH(uintptr_t coefficients, double variance, int32_t order,
                                    double tx, HostArrayHandle mif) {
  const int32_t code =
      RunEntry([&] { return MeanFrequency(coefficients, variance, order, tx, mif); });
  if (code != 0) host::EmptyHostArray(mif, host::kTypeDouble, 1);  // no partial curve
  return code;
}
