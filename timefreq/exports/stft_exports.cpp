// Entry points of the STFT family: plain and reassigned spectrograms, and the streaming STFT
// whose carried-over samples and time offset the caller keeps between blocks.
#include <cstdint>
#include <cstring>

#include "core/source/memory/allocation.h"
#include "hostarrays/host_resize.h"
#include "timefreq/exports/boundary.h"
#include "timefreq/exports/chirpa.h"
#include "timefreq/host/object_access.h"
#include "timefreq/stft/framing.h"
#include "timefreq/stft/spectrogram.h"
#include "timefreq/stft/streaming_stft.h"

namespace zel::tf {
namespace {

AnalysisFrame ReadFrame(const STFTSettings* settings) {
  // Without settings the frame is all zeros: Spectrogram then refuses it because its length is 0,
  // and StreamingSTFT leaves the verdict to CheckFrame.
  if (settings == nullptr) return AnalysisFrame{nullptr, 0, 0, 0};
  return AnalysisFrame{host::Elements<const double>(settings->window, host::kTypeDouble, 1),
                       host::Dim(settings->window, 0), settings->timeStep, settings->bins};
}

Status Spectrogram(std::uintptr_t ref, HostArrayHandle signal, const STFTSettings* settings,
                   const std::uint8_t* reassign, bool complex) {
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const AnalysisFrame frame = ReadFrame(settings);
  const std::int32_t len = host::Dim(signal, 0);
  // The checks run in a fixed order: window length first, then the signal length against the
  // window, then CheckFrame, and only after these is the frame count formed.
  if (frame.L <= 0) return kBadWindowSettings;
  if (len < frame.L) return kSignalTooShort;
  if (const Status s = CheckFrame(frame); s != kOk) return s;
  const auto F = static_cast<std::int32_t>(FrameCount(len, frame.L, frame.H));
  // A real signal keeps only half of its bins; for example N = 256 gives 128 columns, while a
  // complex signal keeps all 256.
  const std::int32_t cols = complex ? frame.N : frame.N / 2;
  const bool reassigned = host::ByteFlag(reassign);
  // Both signal types produce a power matrix of doubles, so the record's kind is real even for a
  // complex signal.
  const ZelOrvoInfo record{kOrvoTag, len, kKindReal, frame.H, frame.N, 0, -1};
  const auto* x =
      host::Elements<const double>(signal, complex ? host::kTypeComplex : host::kTypeDouble, 1);
  // FillObject sizes the object's matrix to F x cols, and the lambda writes the spectrogram into
  // that storage.
  return FillObject(ref, record, host::kTypeDouble, F, cols, [&](void* data) {
    auto* S = static_cast<double*>(data);
    if (complex) {
      return reassigned ? ComplexReassignedSpectrogram(x, len, frame, S)
                        : ComplexPowerSpectrogram(x, len, frame, S);
    }
    return reassigned ? RealReassignedSpectrogram(x, len, frame, S)
                      : RealPowerSpectrogram(x, len, frame, S);
  });
}

// The streaming STFT. A window step longer than the window is refused: the next frame would
// start past the last sample at hand, a gap that carried-over samples cannot express.
Status StreamingSTFT(std::uintptr_t ref, HostArrayHandle block, const STFTSettings* settings,
                     HostArrayHandle carry, std::int32_t* offset, bool complex) {
  if (!IsAnalysisRef(ref)) return kNotAnalysisObject;
  const AnalysisFrame frame = ReadFrame(settings);
  if (const Status s = CheckFrame(frame); s != kOk) return s;
  // CheckFrame runs before this test, so an invalid frame is reported with CheckFrame's own code.
  if (frame.H > frame.L) return kBadWindowSettings;
  const std::int32_t type = complex ? host::kTypeComplex : host::kTypeDouble;
  StreamBlock joined;
  // The carried-over samples from the previous call are joined in front of the new block; both are
  // read with the element type matching the signal.
  if (const Status s =
          JoinStreamBlock(host::Elements<const double>(carry, type, 1), host::Dim(carry, 0),
                          host::Elements<const double>(block, type, 1), host::Dim(block, 0),
                          complex, frame, &joined);
      s != kOk) {
    return s;
  }
  const auto rest = static_cast<std::int32_t>(joined.RestCount());
  // The carry is resized before the object or the offset changes, so a refusal here leaves the
  // caller's state consistent for a retry.
  if (const Status host = host::ResizeHostArray(carry, type, {rest}); host != kOk) {
    return host;  // the carry, the offset and the object stay as they were
  }
  if (rest > 0 && carry != nullptr) {
    // Each leftover sample is joined.width doubles wide (two for a complex signal).
    std::memcpy(host::Elements<double>(carry, type, 1), joined.Rest(),
                static_cast<std::size_t>(rest) * joined.width * sizeof(double));
  }
  // From here the stream has moved on by F frames, whatever happens to this call's matrix.
  std::int32_t frameOffset = offset != nullptr ? *offset : 0;
  // The caller's offset moves only when at least one frame was made and there is somewhere to
  // store it.
  if (joined.frames > 0 && offset != nullptr) {
    *offset = AdvanceOffset(ReduceOffset(frameOffset, frame.N), joined.frames, frame.H, frame.N);
  }
  const ZelOrvoInfo record{
      kOrvoTag, host::Dim(block, 0), complex ? kKindComplex : kKindHermitian, frame.H, frame.N, 0,
      -1};
  // The object receives one row of N values per frame made from the joined samples.
  return FillObject(ref, record, type, static_cast<std::int32_t>(joined.frames), frame.N,
                    [&](void* data) {
                      return StreamFrames(joined, frame, &frameOffset, static_cast<double*>(data));
                    });
}

}  // namespace
}  // namespace zel::tf

using namespace zel;
using namespace zel::tf;

ZEL_EXPORT int32_t ZelReSTFTSpH(uintptr_t ref, HostArrayHandle signal, const STFTSettings* settings,
                                const uint8_t* reassign) {
  // The real and complex spectrogram entry points differ only in the complex flag they pass.
  return RunEntry([&] { return Spectrogram(ref, signal, settings, reassign, false); });
}

ZEL_EXPORT int32_t ZelCxSTFTSpH(uintptr_t ref, HostArrayHandle signal, const STFTSettings* settings,
                                const uint8_t* reassign) {
  return RunEntry([&] { return Spectrogram(ref, signal, settings, reassign, true); });
}

ZEL_EXPORT int32_t ZelReSTFTWithICH(uintptr_t ref, HostArrayHandle block,
                                    const STFTSettings* settings, HostArrayHandle carry,
                                    int32_t* offset) {
  // The real and complex streaming entry points differ only in the complex flag, which also
  // selects the carry's element type.
  return RunEntry([&] { return StreamingSTFT(ref, block, settings, carry, offset, false); });
}

ZEL_EXPORT int32_t ZelCxSTFTWithICH(uintptr_t ref, HostArrayHandle block,
                                    const STFTSettings* settings, HostArrayHandle carry,
                                    int32_t* offset) {
  return RunEntry([&] { return StreamingSTFT(ref, block, settings, carry, offset, true); });
}
