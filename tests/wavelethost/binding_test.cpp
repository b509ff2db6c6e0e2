// How the wrapper finds the host's NumericArrayResize, each lookup rule in a process of its own:
// small host programs (tests/wavelethost/probes/) that export the host run-time's marks or not,
// load libwavrahost and make it size an output.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  int exitStatus = -1;
  std::string output;  // standard output and standard error
};

ProbeRun RunProbe(const std::string& kind, const std::string& mode) {
  // The probe ends the way the wrapper makes it end (exit), with its arrays still held: leak
  // reports of a sanitizer build would only change its output.
  const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(ZEL_RUN_PREFIX) +
                              ZEL_BIN_DIR + "/binding_probe_" + kind + " " + ZEL_LIB_DIR + " " +
                              mode + " 2>&1";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  const int status = pclose(pipe);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(HostBinding, EachLookupRuleInItsOwnProcess) {
  struct Case {
    const char* kind;
    const char* mode;
    int exitStatus;
    const char* output;
  } cases[] = {
      // The override wins over a main program that exports "gQRTVersion".
      {"host_gqrt", "override", 0, "bound: qrt\n"},
      {"host_gqrt", "", 0, "bound: main\n"},
      // "AZNewHandle" alone marks the main program as the host.
      {"host_az", "", 0, "bound: main\n"},
      // Bound for good: an override set after the first use changes nothing.
      {"host_az", "late-override", 0, "bound: main\n"},
      // No mark in the main program: an already-loaded host run-time is found; nothing is
      // loaded when there is none.
      {"plain", "loaded", 0, "bound: qrt\n"},
      {"plain", "", 1, "Fatal Error: QUORRA.LIB was not called from a Quorra process.\n"},
      {"host_without_function", "", 1,
       "Fatal Error: QUORRA.LIB could not locate \"NumericArrayResize\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.mode);
    const ProbeRun run = RunProbe(c.kind, c.mode);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.output, c.output);
  }
}

}  // namespace
