// Faults of a file system, preloaded into the engine by the book writer's tests: with
// TOVIK_FAULT set to "CALL:PART", the call on a file whose name contains PART fails or stalls as
// a network file system, a quota or a slow disk makes it. CALL is one of
//   fsync-fails       fsync returns EIO and syncs nothing
//   close-fails       close closes the file, then returns EIO (write-back errors reported at close)
//   fsync-stalls      fsync sleeps a minute first
//   ftruncate-stalls  ftruncate sleeps a minute first
//   ftruncate-slow    every ftruncate sleeps 2 s first, the engine's undoing too
//   open-stalls       an open that may create the file (O_CREAT) sleeps a minute once it is made
//   rename-stalls     rename sleeps a minute first (PART in the old name or the new)
//   mount-hangs       a mount that stops answering: the first rename sleeps a minute, and so
//                     does every unlink after it, the engine's own removal too
// A stall holds only the first call it matches, so that the engine's own undoing is not held
// too. A stall, and the first slow call, create the file TOVIK_FAULT_NOTE names (when set) as
// they begin, so that a test can act while the engine is held. With TOVIK_FAULT_CALLS naming a
// file, every ftruncate and fsync of a file whose name contains PART adds its name as a line
// there, whatever the fault, so that a test sees in which order the engine made them.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>

namespace {

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);

// Tells whether TOVIK_FAULT asks for call on the file whose path is given.
bool faultForPath(const char* call, const char* path) {
  const char* fault = std::getenv("TOVIK_FAULT");
  const size_t callLength = std::strlen(call);
  if (path == nullptr || fault == nullptr || std::strncmp(fault, call, callLength) != 0 || fault[callLength] != ':')
    return false;
  const char* slash = std::strrchr(path, '/');
  return std::strstr(slash != nullptr ? slash + 1 : path, fault + callLength + 1) != nullptr;
}

// Tells whether TOVIK_FAULT asks for call on the file open as fd.
bool faultFor(const char* call, int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return faultForPath(call, path);
}

std::atomic<bool> heldOnce{false};

// Sleeps for seconds, after noting for the test that the engine is held (the first time only).
void hold(time_t seconds) {
  if (!heldOnce.exchange(true)) {
    if (const char* note = std::getenv("TOVIK_FAULT_NOTE")) {
      static const auto realOpen = nextDefinition<OpenFunction>("open");
      const int fd = realOpen(note, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
      if (fd >= 0) close(fd);
    }
  }
  timespec left{seconds, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// Adds call as a line to the file TOVIK_FAULT_CALLS names, when fd's name contains PART.
void noteCall(const char* call, int fd) {
  const char* calls = std::getenv("TOVIK_FAULT_CALLS");
  const char* fault = std::getenv("TOVIK_FAULT");
  const char* part = fault != nullptr ? std::strchr(fault, ':') : nullptr;
  if (calls == nullptr || part == nullptr) return;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  if (std::strstr(slash != nullptr ? slash + 1 : path, part + 1) == nullptr) return;
  static const auto realOpen = nextDefinition<OpenFunction>("open");
  static const auto realClose = nextDefinition<int (*)(int)>("close");
  const int error = errno;
  const int noteFd = realOpen(calls, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (noteFd >= 0) {
    const std::string line = std::string(call) + "\n";
    if (write(noteFd, line.data(), line.size()) < 0) {
    }
    realClose(noteFd);
  }
  errno = error;
}

std::atomic<bool> stalledOnce{false};
std::atomic<bool> mountHung{false};

// Sleeps a minute, the first time only.
void stallOnce() {
  if (!stalledOnce.exchange(true)) hold(60);
}

// The mode argument of an open that may create a file.
mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  static const auto realOpen = nextDefinition<OpenFunction>("open");
  const int fd = realOpen(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0 && faultForPath("open-stalls", path)) {
    const int error = errno;
    stallOnce();
    errno = error;
  }
  return fd;
}

// The same call where large files are asked for by name; on a 64-bit system every open is one.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));

extern "C" int rename(const char* from, const char* to) {
  if (faultForPath("rename-stalls", from) || faultForPath("rename-stalls", to)) stallOnce();
  if (faultForPath("mount-hangs", from) || faultForPath("mount-hangs", to)) {
    mountHung = true;
    hold(60);
  }
  static const auto realRename = nextDefinition<int (*)(const char*, const char*)>("rename");
  return realRename(from, to);
}

extern "C" int unlink(const char* path) {
  if (mountHung && faultForPath("mount-hangs", path)) hold(60);
  static const auto realUnlink = nextDefinition<int (*)(const char*)>("unlink");
  return realUnlink(path);
}

extern "C" int ftruncate(int fd, off_t length) {
  noteCall("ftruncate", fd);
  if (faultFor("ftruncate-stalls", fd)) stallOnce();
  if (faultFor("ftruncate-slow", fd)) hold(2);
  static const auto realFtruncate = nextDefinition<int (*)(int, off_t)>("ftruncate");
  return realFtruncate(fd, length);
}

extern "C" int fsync(int fd) {
  noteCall("fsync", fd);
  if (faultFor("fsync-fails", fd)) {
    errno = EIO;
    return -1;
  }
  if (faultFor("fsync-stalls", fd)) stallOnce();
  static const auto realFsync = nextDefinition<int (*)(int)>("fsync");
  return realFsync(fd);
}

extern "C" int close(int fd) {
  const bool fails = faultFor("close-fails", fd);
  static const auto realClose = nextDefinition<int (*)(int)>("close");
  const int result = realClose(fd);
  if (!fails || result != 0) return result;
  errno = EIO;
  return -1;
}
