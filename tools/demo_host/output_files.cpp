// Temporary files are named "<folder>/.<name>.XXXXXX" (mkstemp) so that the rename that
// publishes them stays within one file system. Their names are also kept in a fixed table of
// plain character arrays, which an interrupting signal's handler may read and unlink
// (async-signal-safe) without touching the heap.
#include "tools/demo_host/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "tools/demo_host/demo_error.h"

namespace demo {
namespace {

constexpr int kSlots = 16;
constexpr size_t kPathBytes = 4096;
char gPending[kSlots][kPathBytes];
volatile std::sig_atomic_t gUsed[kSlots];

int Register(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i] == 0) {
      std::memcpy(gPending[i], path.c_str(), path.size() + 1);
      // The name is complete before the handler can see the slot in use.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      gUsed[i] = 1;
      return i;
    }
  }
  return -1;  // more pending files than slots: those are not removed on a signal
}

void Unregister(int slot) {
  if (slot >= 0) gUsed[slot] = 0;
}

extern "C" void RemovePendingAndDie(int signal) {
  for (int i = 0; i < kSlots; ++i) {
    if (gUsed[i] != 0) unlink(gPending[i]);
  }
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Holds the handled signals back while it lives; they are delivered when it goes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : kHandledSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CannotWrite(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

}  // namespace

void PrepareOutputFolder(const std::string& path) {
  // Each missing level in turn, like mkdir -p.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    if (mkdir(level.c_str(), 0777) != 0 && errno != EEXIST) {
      throw DemoError("cannot make the output folder '" + level + "': " + std::strerror(errno));
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    throw DemoError("'" + path + "' is not a folder");
  }
  std::string probe = path + "/.demo_host_probe.XXXXXX";
  const SignalsHeld held;  // Ctrl-C now waits until the probe is gone
  const int fd = mkstemp(probe.data());
  if (fd < 0) {
    throw DemoError("cannot write into the output folder '" + path + "': " + std::strerror(errno));
  }
  close(fd);
  unlink(probe.c_str());
}

void RemovePendingFilesOnSignals() {
  for (const int signal : kHandledSignals) {
    // A signal the caller ignores stays ignored (nohup; a SIGXFSZ ignored makes the write fail
    // with EFBIG instead, which the writers report).
    if (std::signal(signal, RemovePendingAndDie) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}

PendingFiles::~PendingFiles() {
  for (Entry& entry : entries_) {
    if (entry.stream != nullptr) std::fclose(entry.stream);
    if (!entry.temporaryPath.empty()) unlink(entry.temporaryPath.c_str());
    Unregister(entry.slot);
  }
}

std::FILE* PendingFiles::Open(const std::string& finalPath) {
  Entry entry;
  entry.finalPath = finalPath;
  std::string temporary = FolderOf(finalPath) + "/." + NameOf(finalPath) + ".XXXXXX";
  // A signal between the file's creation and its registration would leave the file behind.
  const SignalsHeld held;
  const int fd = mkstemp(temporary.data());
  if (fd < 0) throw DemoError(CannotWrite(finalPath, errno));
  entry.slot = Register(temporary);
  entry.temporaryPath = temporary;
  // mkstemp makes the file private; a published file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  entry.stream = fdopen(fd, "wb");
  if (entry.stream == nullptr) {
    const int error = errno;
    close(fd);
    entries_.push_back(entry);
    throw DemoError(CannotWrite(finalPath, error));
  }
  entries_.push_back(entry);
  return entries_.back().stream;
}

std::vector<std::string> PendingFiles::Publish() {
  for (Entry& entry : entries_) {
    std::FILE* stream = entry.stream;
    entry.stream = nullptr;
    // The writers report a failed write as it happens; what remains is buffered data that only
    // now reaches a full disk.
    const bool failedBefore = std::ferror(stream) != 0;
    errno = 0;
    const bool flushed = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    const int flushError = errno;
    const bool closed = std::fclose(stream) == 0;
    const int closeError = errno;
    if (failedBefore || !flushed || !closed) {
      const int error = !flushed ? flushError : closeError;
      throw DemoError(CannotWrite(entry.finalPath, error != 0 ? error : EIO));
    }
  }
  std::vector<std::string> published;
  for (Entry& entry : entries_) {
    if (std::rename(entry.temporaryPath.c_str(), entry.finalPath.c_str()) != 0) {
      throw DemoError(CannotWrite(entry.finalPath, errno));
    }
    entry.temporaryPath.clear();
    Unregister(entry.slot);
    entry.slot = -1;
    published.push_back(entry.finalPath);
  }
  return published;
}

}  // namespace demo
