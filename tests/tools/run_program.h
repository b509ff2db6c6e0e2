// Running a built host program as a user would, from the tools' tests: its exit status and
// everything it printed, in a fresh folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zel::test {

struct RunResult {
  int exitStatus;  // -1 when the program did not exit normally (a crash)
  std::string output;
};

// Runs bin/<program> with args, standard error with standard output. before: shell commands run
// first (the program is exec'd after them, so its own exit status or death by a signal is what
// pclose reports).
inline RunResult RunProgram(const std::string& program, const std::string& args,
                            const std::string& before = "") {
  const std::string command = before + " exec " + std::string(ZEL_RUN_PREFIX) + ZEL_BIN_DIR + "/" +
                              program + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, "popen failed"};
  std::string output;
  char buffer[4096];
  while (const size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A new empty folder under the test's temporary folder; empty on failure.
inline std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = ::testing::TempDir() + prefix + "_XXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made != nullptr ? std::string(made) : std::string();
}

}  // namespace zel::test
