/*
 * Joins the samples carried from the previous block with the fresh ones into one contiguous block,
 * counts the whole frames it holds, and runs the real or complex frame loop over them.
 * JoinStreamBlock has to run first, since it sets the width, total, frame count and restFrom that
 * StreamFrames and the block's Rest accessors read. The samples from restFrom on are what the
 * caller carries into the next block.
 */
#include "timefreq/stft/streaming_stft.h"

#include <cstring>

namespace zel::tf {

Status JoinStreamBlock(const double* carried, std::int64_t carriedCount, const double* fresh,
                       std::int64_t freshCount, bool complex, const AnalysisFrame& frame,
                       StreamBlock* block) {
  block->width = complex ? 2 : 1;
  block->total = carriedCount + freshCount;
  // The cap lets StreamFrames cast total to int32 without losing samples.
  if (block->total > INT32_MAX) return kNoMemory;
  block->samples =
      Buffer<double>::Allocate(static_cast<std::uint64_t>(block->total) * block->width);
  if (!block->samples) return kNoMemory;
  const std::size_t sampleBytes = block->width * sizeof(double);
  if (carriedCount > 0) {
    std::memcpy(block->samples.data(), carried,
                static_cast<std::size_t>(carriedCount) * sampleBytes);
  }
  if (freshCount > 0) {
    // Fresh samples start after the carried ones, counted in doubles: 3 carried complex samples
    // put fresh data at double 6.
    std::memcpy(block->samples.data() + carriedCount * static_cast<std::int64_t>(block->width),
                fresh, static_cast<std::size_t>(freshCount) * sampleBytes);
  }
  block->frames = FrameCount(block->total, frame.L, frame.H);
  block->restFrom = block->frames * frame.H;  // leaves at least L - H >= 0 samples
  return kOk;
}

Status StreamFrames(const StreamBlock& block, const AnalysisFrame& frame, std::int32_t* offset,
                    double* out) {
  // With no whole frame, out is not touched and offset keeps its value for the next block.
  if (block.frames == 0) return kOk;
  const double* x = block.samples.data();
  const auto total = static_cast<std::int32_t>(block.total);
  // Complex samples are read interleaved (re at x, im at x + 1, stride 2) and written interleaved
  // the same way.
  if (block.width == 2) return ComplexFrameLoop(x, x + 1, 2, total, frame, offset, out, out + 1, 2);
  return RealFrameLoop(x, total, frame, offset, out);
}

}  // namespace zel::tf
