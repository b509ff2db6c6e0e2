// The streaming STFT's blocks: the samples carried over from the previous block joined with the
// fresh ones, the whole frames they hold, and the samples left over for the next block. Frames
// keep their phase across blocks through the caller's time offset (see AdvanceOffset).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/source/memory/allocation.h"
#include "timefreq/stft/framing.h"

namespace zel::tf {

struct StreamBlock {
  Buffer<double> samples;     // carried, then fresh: `width` doubles a sample
  std::size_t width = 1;      // 1 for real samples, 2 for interleaved complex ones
  std::int64_t total = 0;     // samples joined
  std::int64_t frames = 0;    // whole frames of the window with the time step
  std::int64_t restFrom = 0;  // first sample not consumed (frames * H)

  std::int64_t RestCount() const { return total - restFrom; }
  const double* Rest() const {
    return samples.data() + restFrom * static_cast<std::int64_t>(width);
  }
};

// Joins carried then fresh samples (either may be empty or null) into block. kNoMemory when the
// joined block can't be held (more than an int32 count of samples, or out of memory).
[[nodiscard]] Status JoinStreamBlock(const double* carried, std::int64_t carriedCount,
                                     const double* fresh, std::int64_t freshCount, bool complex,
                                     const AnalysisFrame& frame, StreamBlock* block);

// The block's frames into out (frames x N): packed Hermitian rows for real samples, interleaved
// complex rows for complex ones. offset holds the phase of the first frame and moves on.
[[nodiscard]] Status StreamFrames(const StreamBlock& block, const AnalysisFrame& frame,
                                  std::int32_t* offset, double* out);

}  // namespace zel::tf
