// Output files that are whole or absent: each is written under a hidden temporary name beside
// its final one and renamed only when complete, so a full disk, a failed writer or Ctrl-C never
// leaves a truncated file under the name a user would open.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace demo {

// Makes the folder (and missing parents) and checks that a file can be created in it; throws
// DemoError naming the folder otherwise. Called before any computation.
void PrepareOutputFolder(const std::string& path);

// Removes the temporary files still pending when the program is interrupted (SIGINT, SIGTERM,
// SIGHUP) or a write exceeds the file size limit (SIGXFSZ), then dies of the same signal.
void RemovePendingFilesOnSignals();

// The files of one representation: written into streams, then published together.
class PendingFiles {
 public:
  PendingFiles() = default;
  ~PendingFiles();  // removes every temporary file not yet published
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;

  // A stream to write the file that will be called finalPath. Throws DemoError when the
  // temporary file can't be created.
  std::FILE* Open(const std::string& finalPath);

  // Closes every stream (a write error anywhere throws DemoError naming that file, and nothing
  // is published), then renames each file to its final name. Returns the final paths.
  std::vector<std::string> Publish();

 private:
  struct Entry {
    std::string finalPath;
    std::string temporaryPath;
    std::FILE* stream = nullptr;
    int slot = -1;  // in the registry the signal handler reads
  };
  std::vector<Entry> entries_;
};

}  // namespace demo
