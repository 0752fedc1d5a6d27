// Putting the encoded book file on disk for "writebook" (input thread), and what an end of the
// process does to a write under way (any thread).
//
// Every file call of a write runs through runFileCall, which an end of the process can see: the
// end lets no further call start and waits a moment for one that runs; then it removes the
// temporary or puts the old bytes of an in-place write back, and the process dies. A call stuck
// in a file system that no longer answers is not waited for, nor is the end's own removal of the
// temporary there.
#include "book/bookwrite.h"

#include "book/book.h"
#include "engine/console.h"
#include "engine/output.h"
#include "engine/startup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

namespace {

// ---- File calls that an end of the process can see -----------------------------------------

// How long an end of the process waits for a file call under way before it acts without it,
constexpr auto endPatience = std::chrono::milliseconds(250);
// and for its own removal of the temporary, counted from its start: the process is to end
// within half a second whatever the file system does.
constexpr auto endBudget = std::chrono::milliseconds(400);

struct WriteUnderWay {
  std::mutex lock;
  std::condition_variable changed;
  bool ending = false;          // set for good by the end of the process
  int callsRunning = 0;
  std::string temporaryName;    // a temporary that may exist now, or ""
  // An in-place write: the whole old book, put back through restoreFd should the process end,
  // and the descriptor the writer writes through (-1 once it is closed).
  int restoreFd = -1;
  int writeFd = -1;
  const char* oldBytes = nullptr;
  size_t oldSize = 0;
};
WriteUnderWay underWay;

// Waits for good once the process ends: the writer must not go on behind the end's back.
void parkIfEnding(std::unique_lock<std::mutex>& guard) {
  while (underWay.ending) underWay.changed.wait(guard);
}

// Runs one file call of the write and returns its result, errno kept; none starts, and none
// returns to its writer, once the process ends.
template <typename Call>
auto runFileCall(Call call) -> decltype(call()) {
  {
    std::unique_lock<std::mutex> guard(underWay.lock);
    parkIfEnding(guard);
    ++underWay.callsRunning;
  }
  const auto result = call();
  const int error = errno;
  {
    std::unique_lock<std::mutex> guard(underWay.lock);
    --underWay.callsRunning;
    underWay.changed.notify_all();
    parkIfEnding(guard);
  }
  errno = error;
  return result;
}

// Changes what an end of the process must clean up, errno kept.
template <typename Change>
void noteUnderWay(Change change) {
  const int error = errno;
  std::unique_lock<std::mutex> guard(underWay.lock);
  parkIfEnding(guard);
  change();
  errno = error;
}

// ---- Plain file operations ------------------------------------------------------------------

// Writes size bytes at offset of a regular file, or at its file position where offset is
// negative, blocking until all are written; returns how many were written, fewer only when a
// write failed.
size_t writeAt(int fd, const char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = offset < 0 ? write(fd, data + done, size - done)
                                 : pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Reads size bytes from the start of a regular file into data; false when they cannot be read.
bool readAllFromStart(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Puts the first count saved old bytes back, the old size and syncs them; false when that fails
// too, and nothing more can be done.
bool restoreOldBook(int fd, const char* saved, size_t count, off_t oldSize) {
  return writeAt(fd, saved, count, 0) == count && ftruncate(fd, oldSize) == 0 && fsync(fd) == 0;
}

// Tells whether an existing regular file may be written by this process (opened, not changed);
// without blocking, should the name have become a FIFO since.
bool mayWrite(const std::string& path) {
  const int fd = runFileCall([&] { return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return false;
  close(fd);
  return true;
}

// ---- The name given -------------------------------------------------------------------------

// Links followed from the name's last component, as many as the system follows in one lookup.
constexpr int maxLinkHops = 40;

// What a name leads to, as the system resolves it.
struct BookTarget {
  enum Kind {
    ownDescriptor,    // a descriptor of this process's own (/dev/stdout, /dev/fd/3)
    throughProcess,   // an entry of /proc other than the process's own descriptors: another
                      // process's descriptor, say, whose file can only be written into
    file,             // a name in an ordinary folder, which need not exist yet
  };
  Kind kind = file;
  int descriptor = -1;   // ownDescriptor
  std::string path;      // otherwise: the folder as the system names it, a slash, the last name
};

// A folder held open for its identity only (O_PATH); closed with it.
struct HeldFolder {
  int fd = -1;
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() {
    if (fd >= 0) close(fd);
  }
  void take(HeldFolder& other) {
    std::swap(fd, other.fd);
  }
};

// Returns the number a name of a descriptor in /proc stands for, or -1: digits without a leading
// zero, as /proc itself takes them.
int descriptorNumber(const std::string& name) {
  if (name.empty() || name.size() > 9 || (name.size() > 1 && name[0] == '0')) return -1;
  for (char c : name)
    if (c < '0' || c > '9') return -1;
  return std::stoi(name);
}

// Splits name into its folder part ("." when it has none) and its last name; trailing slashes
// are dropped, and with them the name must be a folder. False for a name without a last name.
bool splitName(std::string name, std::string& folder, std::string& last, bool& mustBeFolder) {
  mustBeFolder = false;
  while (name.size() > 1 && name.back() == '/') {
    name.pop_back();
    mustBeFolder = true;
  }
  if (name.empty() || name == "/") return false;
  const size_t slash = name.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  last = slash == std::string::npos ? name : name.substr(slash + 1);
  return true;
}

// Returns the name the system gives the folder held as fd, or "" where it gives none that leads
// back to that folder (no /proc, a folder removed since).
std::string systemName(int fd) {
  char name[PATH_MAX];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  if (length <= 0 || length >= static_cast<ssize_t>(sizeof name) || name[0] != '/') return "";
  const std::string text(name, static_cast<size_t>(length));
  struct stat named, held;
  if (stat(text.c_str(), &named) != 0 || fstat(fd, &held) != 0) return "";
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? text : "";
}

// Tells whether the folder held as fd lies in a /proc, however it is mounted or reached.
bool isProcFolder(int fd) {
  struct statfs system;
  return fstatfs(fd, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Tells whether the /proc folder the system names name is this process's own descriptor folder:
// PID/fd, or PID/task/TID/fd of any of its threads.
bool isOwnDescriptorFolder(const std::string& name) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= name.size();) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  const std::string pid = std::to_string(getpid());
  const size_t n = parts.size();
  if (n < 2 || parts[n - 1] != "fd") return false;
  return parts[n - 2] == pid ||
         (n >= 4 && descriptorNumber(parts[n - 2]) >= 0 && parts[n - 3] == "task" && parts[n - 4] == pid);
}

// Resolves name as the system does for an open that may create the file: its folders by the
// system itself (an O_PATH open of each folder part), the links of its last name one at a time,
// at most maxLinkHops. Whether it leads into this process's descriptors is told by what the
// folder is, not by how the name is spelt. False where the system would refuse the name for
// writing: a folder, a trailing slash on what is no folder, a lookup that fails.
bool resolveBookName(const std::string& given, BookTarget& target) {
  std::string name = given;
  HeldFolder base;          // the folder of the last link followed; the working folder at first
  std::string baseText;     // its name, "" for the working folder
  for (int hops = 0;; ++hops) {
    std::string folderPart, last;
    bool mustBeFolder = false;
    if (!splitName(name, folderPart, last, mustBeFolder)) return false;
    HeldFolder folder;
    folder.fd = openat(base.fd >= 0 ? base.fd : AT_FDCWD, folderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return false;
    // The system's own name where it gives one, else the name as it was reached.
    std::string folderText = systemName(folder.fd);
    if (folderText.empty()) folderText = folderPart[0] == '/' || baseText.empty() ? folderPart : baseText + "/" + folderPart;
    if (last == "." || last == "..") return false;   // a folder
    if (isProcFolder(folder.fd)) {
      if (mustBeFolder) return false;
      if (isOwnDescriptorFolder(folderText)) {
        target.kind = BookTarget::ownDescriptor;
        target.descriptor = descriptorNumber(last);
        return target.descriptor >= 0;
      }
      // Its links are the system's own: they name no path that could be followed by hand.
      target.kind = BookTarget::throughProcess;
      target.path = folderText + "/" + last;
      return true;
    }
    struct stat status;
    if (fstatat(folder.fd, last.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      // A name to create; with a trailing slash the system creates nothing.
      if (errno != ENOENT || mustBeFolder) return false;
      target.path = folderText + "/" + last;
      return true;
    }
    if (!S_ISLNK(status.st_mode)) {
      if (mustBeFolder || S_ISDIR(status.st_mode)) return false;
      target.path = folderText + "/" + last;
      return true;
    }
    if (hops >= maxLinkHops) return false;
    char linked[PATH_MAX];
    const ssize_t length = readlinkat(folder.fd, last.c_str(), linked, sizeof linked);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof linked)) return false;
    // A trailing slash stays with the link: what it leads to must be a folder.
    name = std::string(linked, static_cast<size_t>(length)) + (mustBeFolder ? "/" : "");
    base.take(folder);
    baseText = folderText;
  }
}

// ---- A temporary beside the book, renamed over it --------------------------------------------

// Returns the folder part of a path ("." when it has none) and the name part.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
}

// Every POSIX file system allows names of this length.
constexpr size_t shortestNameLimit = 14;

// Creates a new, unused file beside target; returns its descriptor (-1 on failure) and name.
// The name is no longer than target's (or than the shortest limit), so it fits wherever target's
// name fits. It is noted before the open, so that an end during the open removes what it made.
int createTemporaryBeside(const std::string& target, std::string& temporaryName) {
  std::string folder, name;
  splitPath(target, folder, name);
  const size_t room = std::max(name.size(), shortestNameLimit);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    const size_t kept = std::min(name.size(), room - 1 - suffix.size());
    temporaryName = folder + "/." + name.substr(0, kept) + suffix;
    noteUnderWay([&] { underWay.temporaryName = temporaryName; });
    const int fd = runFileCall(
        [&] { return open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0) return fd;
    noteUnderWay([] { underWay.temporaryName.clear(); });
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Gives the new file fd the owner, group and permissions of the book it replaces, as far as this
// process may set them: the owner first, since a change of owner clears the set-id bits.
void keepOwnerAndMode(int fd, const struct stat& existing) {
  runFileCall([&] {
    // Neither owner nor group ours to give: the new book is this process's, as a new file is.
    return fchown(fd, existing.st_uid, existing.st_gid) == 0 ||
           fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
  });
  runFileCall([&] { return fchmod(fd, existing.st_mode & 07777); });
}

// Writes the book into the new temporary file fd and renames it over target; false on any
// failure, and then target is as it was and the temporary is gone.
bool writeBookReplacing(int fd, const std::string& temporaryName, const std::string& target,
                        const struct stat* existing, const std::string& bytes) {
  if (existing != nullptr) keepOwnerAndMode(fd, *existing);
  bool failed = runFileCall([&] { return writeAt(fd, bytes.data(), bytes.size(), 0) != bytes.size(); }) ||
                runFileCall([&] { return fsync(fd) != 0; });
  if (runFileCall([&] { return close(fd); }) != 0) failed = true;
  if (!failed && runFileCall([&] { return std::rename(temporaryName.c_str(), target.c_str()); }) != 0) failed = true;
  if (failed) runFileCall([&] { return unlink(temporaryName.c_str()); });
  noteUnderWay([] { underWay.temporaryName.clear(); });
  return !failed;
}

// ---- In place, the old bytes kept -----------------------------------------------------------

// Writes bytes over the regular file fd from its start, to its end, and closes fd. The old file
// is kept in memory and the space is claimed before the first byte is written: a write that
// fails after its first byte (full disk, quota, size limit, or an error that only the sync or the
// close reports, as network file systems do) puts the old bytes back, and so does an end of the
// process during the write. Nothing is written when the old file cannot be kept.
bool overwriteOrRestore(int fd, const std::string& bytes) {
  // A second descriptor outlives the close, whose failure is undone through it.
  const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  struct stat status;
  std::unique_ptr<char[]> saved;
  bool kept = spare >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const size_t oldSize = kept ? static_cast<size_t>(status.st_size) : 0;
  if (kept) {
    saved.reset(new (std::nothrow) char[std::max<size_t>(oldSize, 1)]);
    kept = saved != nullptr && runFileCall([&] { return readAllFromStart(fd, saved.get(), oldSize); });
  }
  if (!kept) {
    close(fd);
    if (spare >= 0) close(spare);
    return false;
  }
  // From here an end of the process puts the whole old book back (bytes it rewrites unchanged
  // are no harm) before it lets the process die.
  noteUnderWay([&] {
    underWay.writeFd = fd;
    underWay.restoreFd = spare;
    underWay.oldBytes = saved.get();
    underWay.oldSize = oldSize;
  });
  const off_t newSize = static_cast<off_t>(bytes.size());
  bool failed = false;
  size_t changed = 0;   // the leading old bytes no longer on the file
  // O_NONBLOCK of the open does not bear on a regular file's writes. A file system that cannot
  // claim space ahead still gets the write; the restore covers it.
  const int claimed = runFileCall([&] { return posix_fallocate(fd, 0, newSize); });
  if (claimed != 0 && claimed != EOPNOTSUPP && claimed != EINVAL) {
    failed = true;   // part of the space may be claimed: the old size drops it
  } else {
    changed = runFileCall([&] { return writeAt(fd, bytes.data(), bytes.size(), 0); });
    failed = changed < bytes.size();
    if (!failed && static_cast<size_t>(newSize) < oldSize) {
      failed = runFileCall([&] { return ftruncate(fd, newSize); }) != 0;
      if (!failed) changed = oldSize;   // the old tail is gone too
    }
    if (!failed) failed = runFileCall([&] { return fsync(fd); }) != 0;
  }
  noteUnderWay([] { underWay.writeFd = -1; });
  if (runFileCall([&] { return close(fd); }) != 0) failed = true;
  if (failed) {
    runFileCall([&] {
      return restoreOldBook(spare, saved.get(), std::min(changed, oldSize), static_cast<off_t>(oldSize));
    });
  }
  noteUnderWay([] { underWay.restoreFd = -1; });
  close(spare);
  return !failed;
}

// Writes the book over the existing regular file target itself, for a folder that lets no
// temporary be made beside it; false on failure, and then target holds its old book.
bool writeBookInPlace(const std::string& target, const std::string& bytes) {
  // Without blocking, should the name have become a FIFO since; that is then left alone.
  const int fd = runFileCall([&] { return open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC); });
  return fd >= 0 && overwriteOrRestore(fd, bytes);
}

// ---- FIFOs, pipes, devices, sockets ---------------------------------------------------------

// A reader that takes no byte for this long is given up,
constexpr auto streamStallLimit = std::chrono::seconds(5);
// and this long once "quit" or the end of input was heard: the process is to end.
constexpr auto streamStallLimitAfterQuit = std::chrono::seconds(1);
// The longest wait for room between looks at "quit".
constexpr auto streamPollStep = std::chrono::milliseconds(100);

// How a stream is written without blocking: a description of the writer's own that does not
// block, one shared with others (the interface's pipe), whose flags are not the writer's to
// change, or a socket.
enum class Description { own, shared, socket };

// Writes bytes into fd, a FIFO, a pipe, a device or a socket, without blocking. The write goes
// on as long as its reader takes bytes, so a slow reader gets the whole book, and is given up
// once the reader has taken none for the stall limit, measured from the last byte taken by this
// write alone. A shared description is written only when it polls ready, no more than a pipe
// takes whole at once: that never waits for the reader.
bool writeWithoutStalling(int fd, const std::string& bytes, Description description) {
  using Clock = std::chrono::steady_clock;
  size_t done = 0;
  Clock::time_point lastProgress = Clock::now();
  pollfd room{fd, POLLOUT, 0};
  while (done < bytes.size()) {
    ssize_t n = -1;
    errno = EAGAIN;
    if (description != Description::shared || poll(&room, 1, 0) > 0) {
      n = runFileCall([&] {
        const char* data = bytes.data() + done;
        const size_t size = bytes.size() - done;
        if (description == Description::socket) return send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        return write(fd, data, description == Description::shared ? std::min<size_t>(size, PIPE_BUF) : size);
      });
    }
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EPIPE, a reader that has gone (SIGPIPE is ignored), or ENOSPC of a full device.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const Clock::time_point deadline = lastProgress + (quitHeard() ? streamStallLimitAfterQuit : streamStallLimit);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto wait = std::min<Clock::duration>(deadline - now, streamPollStep);
    poll(&room, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
  }
  return true;
}

// Writes the book into path, a FIFO or a device. The open does not block, so a FIFO that nobody
// reads fails at once.
bool writeBookToStream(const std::string& path, const std::string& bytes) {
  const int fd = runFileCall([&] { return open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); });
  if (fd < 0) return false;
  struct stat status;
  // A regular file in its place since is not written here: it would keep its old tail.
  const bool written =
      fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) && writeWithoutStalling(fd, bytes, Description::own);
  return runFileCall([&] { return close(fd); }) == 0 && written;
}

// Writes bytes through the process's own descriptor fd at its position, as "cat book >&fd" does,
// whatever it is open on: no new open, so no permission check of its own can refuse it.
bool writeThroughDescriptor(int fd, const struct stat& status, const std::string& bytes) {
  if (S_ISREG(status.st_mode)) {
    return runFileCall([&] { return writeAt(fd, bytes.data(), bytes.size(), -1) == bytes.size(); });
  }
  return writeWithoutStalling(fd, bytes, S_ISSOCK(status.st_mode) ? Description::socket : Description::shared);
}

// Writes the book through the process's own descriptor fd, one it was started with and open for
// writing; standard output, or what it is open on, takes it whole between the engine's texts.
// The descriptors the engine opened itself (the log) are not the book's.
bool writeBookToOwnDescriptor(int fd, const std::string& bytes) {
  if (!startedWithDescriptor(fd)) return false;
  const int flags = fcntl(fd, F_GETFL);
  struct stat status, output;
  if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY || fstat(fd, &status) != 0) return false;
  const bool onOutput = fd == STDOUT_FILENO || (fstat(STDOUT_FILENO, &output) == 0 &&
                                                output.st_dev == status.st_dev && output.st_ino == status.st_ino);
  if (!onOutput) return writeThroughDescriptor(fd, status, bytes);
  return holdOutputWhile([&] { return writeThroughDescriptor(fd, status, bytes); });
}

}  // namespace

bool writeBookFile(const char* fileName, const std::string& bytes) {
  BookTarget target;
  if (!resolveBookName(fileName, target)) return false;
  if (target.kind == BookTarget::ownDescriptor) return writeBookToOwnDescriptor(target.descriptor, bytes);
  struct stat status;
  const bool exists = stat(target.path.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) return writeBookToStream(target.path, bytes);
  // Another process's file is written into, as an ordinary open writes it: nothing can be made
  // beside it or renamed over it.
  if (target.kind == BookTarget::throughProcess) return exists && writeBookInPlace(target.path, bytes);
  // An existing book that may not be written stays as it is, as an ordinary open would leave it.
  if (exists && !mayWrite(target.path)) return false;
  // The temporary keeps the old book should the write fail. Only a folder that refuses new files
  // by permission has the book written in place, as an ordinary open would; any other failure to
  // make the temporary (no inode or space left, quota, no descriptor) leaves the old book alone.
  std::string temporaryName;
  const int fd = createTemporaryBeside(target.path, temporaryName);
  if (fd >= 0) return writeBookReplacing(fd, temporaryName, target.path, exists ? &status : nullptr, bytes);
  return exists && (errno == EACCES || errno == EPERM) && writeBookInPlace(target.path, bytes);
}

namespace {

// The end's removal of a temporary, on a thread of its own; never freed, the process ends.
struct Removal {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::string name;
};

void* removeOnItsOwn(void* argument) {
  Removal* removal = static_cast<Removal*>(argument);
  unlink(removal->name.c_str());
  std::lock_guard<std::mutex> guard(removal->lock);
  removal->finished = true;
  removal->done.notify_all();
  return nullptr;
}

// Removes the file name on a thread of its own and waits for that until deadline at most: on a
// mount that no longer answers the unlink hangs as the write's own calls do, and the temporary
// then stays (it never touches the book).
void removeUntil(const std::string& name, std::chrono::steady_clock::time_point deadline) {
  Removal* removal = new (std::nothrow) Removal;
  if (removal == nullptr) return;
  removal->name = name;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, removeOnItsOwn, removal) != 0) return;
  pthread_detach(thread);
  std::unique_lock<std::mutex> guard(removal->lock);
  removal->done.wait_until(guard, deadline, [removal] { return removal->finished; });
}

}  // namespace

void abandonBookWrites() {
  const auto deadline = std::chrono::steady_clock::now() + endBudget;
  std::unique_lock<std::mutex> guard(underWay.lock);
  underWay.ending = true;
  if (underWay.writeFd >= 0) {
    // The writer's descriptor leads nowhere from now on: a call of its still on its way to the
    // file (held up before it got there) cannot land after the old bytes are back.
    const int nowhere = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nowhere >= 0) dup2(nowhere, underWay.writeFd);
  }
  underWay.changed.wait_for(guard, endPatience, [] { return underWay.callsRunning == 0; });
  if (!underWay.temporaryName.empty()) removeUntil(underWay.temporaryName, deadline);
  if (underWay.restoreFd >= 0) {
    restoreOldBook(underWay.restoreFd, underWay.oldBytes, underWay.oldSize, static_cast<off_t>(underWay.oldSize));
  }
  guard.release();   // held for good: the process ends, and no write goes on
}
