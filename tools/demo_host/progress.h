// Progress of one representation while the library computes it. The library reports none, so
// the work runs on a worker thread and the share of its estimated time that has passed is shown.
#pragma once

#include <functional>

namespace demo {

enum class ProgressStyle {
  kNone,      // nothing while it runs
  kTerminal,  // one line rewritten in place: "computing... 40 % (about 1 min 10 s left)"
  kLines,     // a line at every tenth of the estimate, for a log (--progress off a terminal)
};

// Runs work() on a worker thread, reporting under `name` against `estimateSeconds` (no
// percentage when it is 0), and rethrows whatever work() threw. Leaves a terminal's line for the
// caller to overwrite with its result.
void RunWithProgress(const char* name, double estimateSeconds, ProgressStyle style,
                     const std::function<void()>& work);

}  // namespace demo
