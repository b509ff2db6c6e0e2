// How the wrapper finds the host's NumericArrayResize on Windows, each lookup rule in a process of
// its own: small host programs (tests/windows/probes/) that export the host run-time's marks or
// not, load wavrahost.dll and make it size an output. A missing host or function shows the
// message box (recorded by the probe in place of MessageBoxA) and ends the process with code 1.
#ifdef _WIN32

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  int exitStatus = -1;
  std::string output;  // standard output and standard error
};

// The folder of this test program, where the probes and the DLLs are built.
std::string ProgramFolder() {
  std::array<char, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameA(nullptr, path.data(), MAX_PATH);
  std::string folder(path.data(), length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

ProbeRun RunProbe(const std::string& kind, const std::string& mode) {
  const std::string command = ProgramFolder() + "binding_probe_" + kind + ".exe " + mode + " 2>&1";
  ProbeRun run;
  FILE* pipe = _popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 256> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) run.output += buffer.data();
  run.exitStatus = _pclose(pipe);
  return run;
}

// The style the wrapper shows its fatal messages with: task-modal, error icon.
constexpr char kStyle[] = "0x2010";
static_assert((MB_TASKMODAL | MB_ICONERROR) == 0x2010);

TEST(HostBindingWindows, EachLookupRuleInItsOwnProcess) {
  struct Case {
    const char* kind;
    const char* mode;
    int exitStatus;
    std::string output;
  } cases[] = {
      // The override wins over a main program that exports "gQRTVersion".
      {"host_gqrt", "override", 0, "bound: qrt\n"},
      {"host_gqrt", "", 0, "bound: main\n"},
      // "AZNewHandle" alone marks the main program as the host.
      {"host_az", "", 0, "bound: main\n"},
      // Bound for good: an override set after the first use changes nothing.
      {"host_az", "late-override", 0, "bound: main\n"},
      // No mark in the main program: an already-loaded qrt.dll, or else qrffrt.dll, is found;
      // nothing is loaded when there is none.
      {"plain", "loaded", 0, "bound: qrt\n"},
      {"plain", "alternative", 0, "bound: qrt\n"},
      {"plain", "", 1,
       std::string("message box: caption \"Fatal Error\", text \"QUORRA.LIB was not called from a "
                   "Quorra process.\", style ") +
           kStyle + "\n"},
      {"host_without_function", "", 1,
       std::string("message box: caption \"Fatal Error\", text \"QUORRA.LIB could not locate "
                   "\"NumericArrayResize\".\", style ") +
           kStyle + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.mode);
    const ProbeRun run = RunProbe(c.kind, c.mode);
    EXPECT_EQ(run.exitStatus, c.exitStatus);
    EXPECT_EQ(run.output, c.output);
  }
}

}  // namespace

#endif  // _WIN32
