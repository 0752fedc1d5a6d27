// Program entry: gives the standard descriptors a file, then hands the main thread to start-up,
// which never returns.
#include "engine/startup.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Opens each of descriptors 0, 1 and 2 that the process was started without on the null device.
// A file opened later takes the lowest free descriptor: the log would otherwise become standard
// output or standard error, and get every engine text twice or whatever goes to standard error.
static void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lower ones are open by now, so this is fd itself unless one of them could not be had.
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int main() {
  openClosedStandardDescriptors();   // before any file is opened; no static initialiser opens one
  runEngine();
  return 0;   // not reached: the process ends through "quit"
}
