// A plan held for one scope: acquired from the plan cache on construction, returned on
// destruction, so no path of a transform leaves a plan acquired.
#pragma once

#include <cstdint>

#include "fft/fft.h"

namespace zel::fft {

class ScopedPlan {
 public:
  explicit ScopedPlan(std::int32_t n) : plan_(AcquireFFTPlan(n)) {}
  ~ScopedPlan() { ReleaseFFTPlan(plan_); }
  ScopedPlan(const ScopedPlan&) = delete;
  ScopedPlan& operator=(const ScopedPlan&) = delete;
  const FFTPlan* get() const { return plan_; }
  // False when the plan could not be built (out of memory).
  explicit operator bool() const { return plan_ != nullptr; }

 private:
  FFTPlan* plan_;
};

}  // namespace zel::fft
