// The built libraries: each loads in a process that provides the host run-time, and exports
// exactly the names of its list in symbols/ (the same list that limits the linker's exports).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

std::set<std::string> ListedSymbols(const std::string& library) {
  std::ifstream in(std::string(ZEL_SOURCE_DIR) + "/symbols/" + library + ".txt");
  EXPECT_TRUE(in.good()) << library;
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    names.insert(line.substr(first, line.find_last_not_of(" \t") - first + 1));
  }
  return names;
}

// Defined dynamic symbols of the shared object, read with the nm of the toolchain that built it.
std::set<std::string> ExportedSymbols(const std::string& library) {
  const std::string command = std::string(ZEL_NM) + " -D --defined-only --format=posix " +
                              ZEL_LIB_DIR + "/" + library + ".so";
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::set<std::string> names;
  char name[512], type[8];
  char rest[512];
  while (pipe && std::fscanf(pipe, "%511s %7s%511[^\n]", name, type, rest) >= 2) {
    names.insert(name);
  }
  if (pipe) {
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return names;
}

TEST(Exports, EachLibraryExportsExactlyItsList) {
  for (const char* library : {"libchirpa", "libwavra", "libwavrahost", "libqrt", "libmornref"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(ExportedSymbols(library), ListedSymbols(library));
  }
}

TEST(Exports, LibrariesLoadWhereTheHostRunTimeIsPresent) {
  const std::string dir = ZEL_LIB_DIR;
  void* qrt = dlopen((dir + "/libqrt.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(qrt, nullptr) << dlerror();
  for (const char* library : {"libchirpa", "libwavra", "libwavrahost", "libmornref"}) {
    SCOPED_TRACE(library);
    void* handle = dlopen((dir + "/" + library + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& name : ListedSymbols(library)) {
      EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    }
    dlclose(handle);
  }
}

}  // namespace
