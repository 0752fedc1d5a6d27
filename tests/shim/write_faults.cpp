// Faults of a file system, preloaded into the engine by the book writer's tests: with
// TOVIK_FAULT set to "CALL:PART", the call on a file whose name contains PART fails or stalls as
// a network file system, a quota or a slow disk makes it. CALL is one of
//   fsync-fails   fsync returns EIO and syncs nothing
//   close-fails   close closes the file, then returns EIO (write-back errors reported at close)
//   fsync-stalls  fsync sleeps a minute first, so that a test can act during the write
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Tells whether TOVIK_FAULT asks for call on the file open as fd.
bool faultFor(const char* call, int fd) {
  const char* fault = std::getenv("TOVIK_FAULT");
  const size_t callLength = std::strlen(call);
  if (fault == nullptr || std::strncmp(fault, call, callLength) != 0 || fault[callLength] != ':') return false;
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  return std::strstr(slash != nullptr ? slash + 1 : path, fault + callLength + 1) != nullptr;
}

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  if (faultFor("fsync-fails", fd)) {
    errno = EIO;
    return -1;
  }
  if (faultFor("fsync-stalls", fd)) {
    timespec minute{60, 0};
    while (nanosleep(&minute, &minute) != 0 && errno == EINTR) {
    }
  }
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
