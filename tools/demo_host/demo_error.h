// The one way the demo host reports a failure: an exception carrying the message for the user
// and the exit status, caught in main. The host is a program, not library code, so it may throw.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace demo {

// Exit statuses: 0 success, 1 a failure while running (file, library), 2 a bad command line.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

class DemoError : public std::runtime_error {
 public:
  explicit DemoError(const std::string& message, int exitStatus = kExitFailure)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

// A one-line warning on standard error: the work goes on.
inline void Warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "demo_host: warning: %s\n", text.c_str());
}

}  // namespace demo
