/*
 * Runs one piece of work while reporting how much of an estimated duration has passed. With a
 * style and a positive estimate, the work goes to a worker thread through std::async, and the
 * calling thread polls its future: each poll either rewrites a single terminal line or prints a
 * new line at each further tenth. When the work ends, the terminal line is blanked and the
 * future's get() hands back the work's result or exception.
 */
#include "tools/demo_host/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>

#include "tools/demo_host/run_estimate.h"

namespace demo {
namespace {

using Clock = std::chrono::steady_clock;

// The percentage never reaches 100 while the work runs: the estimate may be short.
int PercentDone(double elapsed, double estimate) {
  // An elapsed time of 30 s against 60 s gives 50, and 60 s or more would give 100, which is
  // capped at 99.
  return std::min(99, static_cast<int>(100.0 * elapsed / estimate));
}

void ShowOnTerminal(const char* name, double elapsed, double estimate) {
  if (elapsed < estimate) {
    std::printf("\r%-14s computing... %2d %% (about %s left)   ", name,
                PercentDone(elapsed, estimate), Duration(estimate - elapsed).c_str());
  } else {
    std::printf("\r%-14s computing... longer than estimated (%s so far)   ", name,
                Duration(elapsed).c_str());
  }
  std::fflush(stdout);
}

}  // namespace

void RunWithProgress(const char* name, double estimateSeconds, ProgressStyle style,
                     const std::function<void()>& work) {
  if (style == ProgressStyle::kTerminal) {
    std::printf("%-14s computing...\r", name);
    std::fflush(stdout);
  }
  // This path starts no thread, so an exception from work() reaches the caller directly.
  if (style == ProgressStyle::kNone || estimateSeconds <= 0) {
    work();
    return;
  }
  std::future<void> done = std::async(std::launch::async, work);
  const auto start = Clock::now();
  const auto interval = std::chrono::milliseconds(style == ProgressStyle::kTerminal ? 500 : 100);
  int tenthsShown = 0;
  // wait_for serves as both the sleep and the completion check, so the loop ends at most one
  // interval after the work does.
  while (done.wait_for(interval) != std::future_status::ready) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (style == ProgressStyle::kTerminal) {
      ShowOnTerminal(name, elapsed, estimateSeconds);
    } else if (const int tenths = PercentDone(elapsed, estimateSeconds) / 10;
               tenths > tenthsShown) {
      tenthsShown = tenths;
      std::printf("%-14s computing... %d %%\n", name, tenths * 10);
      std::fflush(stdout);
    }
  }
  if (style == ProgressStyle::kTerminal) {
    std::printf("\r%79s\r", "");  // the caller's shorter line must not end in leftovers
  }
  // get() rethrows whatever work() threw on the worker thread.
  done.get();
}

}  // namespace demo
