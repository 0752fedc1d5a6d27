// Opening book store: lookup, insert-or-revalue and removal, the loader of the book file at
// start-up (main thread) and its writer for "writebook" (input thread).
#include "book/book.h"

#include "engine/console.h"
#include "engine/output.h"
#include "engine/settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

OpeningBook openingBook;

namespace {

constexpr int lastSquareByte = 119;     // a byte up to this starts a move
constexpr uint8_t sameBucketMarker = 200;
constexpr uint8_t nextBucketMarker = 201;
constexpr uint8_t endMarker = 202;

constexpr uint8_t promotionCodes[8] = {whiteQueen, whiteRook, whiteBishop, whiteKnight,
                                       blackQueen, blackRook, blackBishop, blackKnight};

std::vector<BookEntry>& bucketOf(uint32_t keyLow) { return openingBook.bookTable[keyLow & 0xFFFF]; }

// Returns the entry of key within a bucket, or nullptr.
BookEntry* entryIn(std::vector<BookEntry>& bucket, uint32_t key) {
  for (BookEntry& entry : bucket)
    if (entry.key == key) return &entry;
  return nullptr;
}

// ---- Reading ------------------------------------------------------------------------------------

// Reads one byte; false at the end of the file or on a read error (both end the book).
bool readByte(FILE* file, uint8_t& byte) {
  const int c = std::fgetc(file);
  if (c == EOF) return false;
  byte = static_cast<uint8_t>(c);
  return true;
}

// Reads a little-endian integer of width bytes; false when the file ends inside it.
bool readInteger(FILE* file, int width, uint32_t& value) {
  value = 0;
  for (int i = 0; i < width; ++i) {
    uint8_t byte;
    if (!readByte(file, byte)) return false;
    value |= static_cast<uint32_t>(byte) << (8 * i);
  }
  return true;
}

// Reads the bucket blocks of an open book file into the book, up to the end marker or the end.
void readBookBlocks(FILE* file) {
  for (;;) {
    uint32_t bucket, key;
    if (!readInteger(file, 2, bucket) || !readInteger(file, 4, key)) return;
    for (;;) {
      uint8_t byte;
      if (!readByte(file, byte)) return;
      if (byte == nextBucketMarker) break;
      if (byte == endMarker) return;
      if (byte == sameBucketMarker) {
        if (!readInteger(file, 4, key)) return;
      } else if (byte <= lastSquareByte) {
        BookMove move{byte, 0, 0, 0};
        if (!readByte(file, move.to) || !readByte(file, move.promotion) || !readByte(file, move.value))
          return;
        if (isValueLetter(move.value) && isBookPromotionCode(move.promotion)) {
          addBookMove(static_cast<uint16_t>(bucket), key, move, true);
        } else {
          sendToGui("Error when reading opening book!");
        }
      } else {
        sendToGui("Error when reading opening book!");
      }
    }
  }
}

// ---- Writing ------------------------------------------------------------------------------------

// Appends a little-endian integer of width bytes.
void appendInteger(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>(value >> (8 * i));
}

// Returns the book as the file holds it: every non-empty bucket as its block, lastBucket ends it.
// Built whole before any file is touched, so that every way of writing has the same bytes.
std::string encodeBookFile(int lastBucket) {
  std::string bytes;
  for (int bucket = 0; bucket <= lastBucket; ++bucket) {
    const std::vector<BookEntry>& entries = openingBook.bookTable[bucket];
    if (entries.empty()) continue;
    appendInteger(bytes, static_cast<uint32_t>(bucket), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
      appendInteger(bytes, entries[i].key, 4);
      for (const BookMove& move : entries[i].moves) {
        bytes += static_cast<char>(move.from);
        bytes += static_cast<char>(move.to);
        bytes += static_cast<char>(move.promotion);
        bytes += static_cast<char>(move.value);
      }
      if (i + 1 < entries.size()) bytes += static_cast<char>(sameBucketMarker);
      else bytes += static_cast<char>(bucket == lastBucket ? endMarker : nextBucketMarker);
    }
  }
  return bytes;
}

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
// Links followed from the name given to "writebook", as many as the system follows itself.
constexpr int maxLinkHops = 40;

// The temporary of the write under way: made, renamed and removed under temporaryLock, which an
// end of the process takes for good, so that no end leaves one behind.
std::mutex temporaryLock;
std::string temporaryInUse;   // its name while it exists, "" otherwise

// Creates a new, unused file beside target; returns its descriptor (-1 on failure) and name.
// The name is no longer than target's (or than the shortest limit), so it fits wherever target's
// name fits.
int createTemporaryBeside(const std::string& target, std::string& temporaryName) {
  std::string folder, name;
  splitPath(target, folder, name);
  const size_t room = std::max(name.size(), shortestNameLimit);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    const size_t kept = std::min(name.size(), room - 1 - suffix.size());
    temporaryName = folder + "/." + name.substr(0, kept) + suffix;
    std::lock_guard<std::mutex> guard(temporaryLock);
    const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) temporaryInUse = temporaryName;
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Follows a chain of links from path to the name it ends in, which need not exist (an ordinary
// open creates the file a dangling link points to); false for a loop or an unreadable link.
bool followLinks(std::string& path) {
  for (int hop = 0; hop < maxLinkHops; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    char linked[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), linked, sizeof linked - 1);
    if (length <= 0) return false;
    linked[length] = '\0';
    if (linked[0] == '/') {
      path = linked;
    } else {
      std::string folder, name;
      splitPath(path, folder, name);
      path = folder + "/" + linked;
    }
  }
  return false;
}

// Tells whether an existing regular file may be written by this process (opened, not changed);
// without blocking, should the name have become a FIFO since.
bool mayWrite(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// Opens the book file for reading when it is a regular file; a device, a FIFO or a folder is no
// book (reading one would never end, block, or find nothing).
FILE* openBookFile(const char* name) {
  struct stat status;
  if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  // Without blocking, should the name have become a FIFO since.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  FILE* file = nullptr;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return file;
}

// Writes size bytes at offset of a regular file, blocking until all are written; returns how
// many were written, fewer only when a write failed.
size_t writeAt(int fd, const char* data, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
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

// Gives the new file fd the owner, group and permissions of the book it replaces, as far as this
// process may set them: the owner first, since a change of owner clears the set-id bits.
void keepOwnerAndMode(int fd, const struct stat& existing) {
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), existing.st_gid) != 0) {
    // Neither is ours to give: the new book is this process's, as a new file would be.
  }
  fchmod(fd, existing.st_mode & 07777);
}

// Writes the book into the new temporary file fd and renames it over target; false on any
// failure, and then target is as it was and the temporary is gone.
bool writeBookReplacing(int fd, const std::string& temporaryName, const std::string& target,
                        const struct stat* existing, const std::string& bytes) {
  if (existing != nullptr) keepOwnerAndMode(fd, *existing);
  bool failed = writeAt(fd, bytes.data(), bytes.size(), 0) != bytes.size() || fsync(fd) != 0;
  if (close(fd) != 0) failed = true;
  std::lock_guard<std::mutex> guard(temporaryLock);
  if (!failed && std::rename(temporaryName.c_str(), target.c_str()) != 0) failed = true;
  if (failed) unlink(temporaryName.c_str());
  temporaryInUse.clear();
  return !failed;
}

// Puts the first count saved old bytes back, the old size and syncs them; false when that fails
// too, and nothing more can be done.
bool restoreOldBook(int fd, const char* saved, size_t count, off_t oldSize) {
  return writeAt(fd, saved, count, 0) == count && ftruncate(fd, oldSize) == 0 && fsync(fd) == 0;
}

// Writes bytes over the regular file fd from its start, to its end, and closes fd. The old file
// is kept in memory and the space is claimed before the first byte is written: a write that
// fails after its first byte (full disk, quota, size limit, or an error that only the sync or the
// close reports, as network file systems do) puts the old bytes back. Nothing is written when the
// old file cannot be kept.
bool overwriteOrRestore(int fd, const std::string& bytes) {
  // A second descriptor outlives the close, whose failure is undone through it.
  const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  struct stat status;
  std::unique_ptr<char[]> saved;
  bool kept = spare >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  const size_t oldSize = kept ? static_cast<size_t>(status.st_size) : 0;
  if (kept) {
    saved.reset(new (std::nothrow) char[std::max<size_t>(oldSize, 1)]);
    kept = saved != nullptr && readAllFromStart(fd, saved.get(), oldSize);
  }
  if (!kept) {
    close(fd);
    if (spare >= 0) close(spare);
    return false;
  }
  const off_t newSize = static_cast<off_t>(bytes.size());
  bool failed = false;
  size_t changed = 0;   // the leading old bytes no longer on the file
  // O_NONBLOCK of the open does not bear on a regular file's writes. A file system that cannot
  // claim space ahead still gets the write; the restore covers it.
  const int claimed = posix_fallocate(fd, 0, newSize);
  if (claimed != 0 && claimed != EOPNOTSUPP && claimed != EINVAL) {
    failed = true;   // part of the space may be claimed: the old size drops it
  } else {
    changed = writeAt(fd, bytes.data(), bytes.size(), 0);
    failed = changed < bytes.size();
    if (!failed && static_cast<size_t>(newSize) < oldSize) {
      failed = ftruncate(fd, newSize) != 0;
      if (!failed) changed = oldSize;   // the old tail is gone too
    }
    if (!failed) failed = fsync(fd) != 0;
  }
  if (close(fd) != 0) failed = true;
  if (failed) restoreOldBook(spare, saved.get(), std::min(changed, oldSize), static_cast<off_t>(oldSize));
  close(spare);
  return !failed;
}

// Writes the book over the existing regular file target itself, for a folder that lets no
// temporary be made beside it; false on failure, and then target holds its old book.
bool writeBookInPlace(const std::string& target, const std::string& bytes) {
  // Without blocking, should the name have become a FIFO since; that is then left alone.
  const int fd = open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 && overwriteOrRestore(fd, bytes);
}

// A FIFO or a device that takes no byte for this long is given up.
constexpr auto streamStallLimit = std::chrono::seconds(5);
// After "quit" or the end of input the write goes on while its reader takes bytes, this long at
// most, then the process ends.
constexpr auto streamQuitLimit = std::chrono::seconds(1);
// The longest wait for room in a FIFO or a device between looks at "quit".
constexpr auto streamPollStep = std::chrono::milliseconds(100);

// Writes bytes into the FIFO or device fd, which does not block. A reader that has stopped
// reading is given up after the stall limit, each byte taken starting it anew, so a slow reader
// gets the whole book; a "quit" heard meanwhile (handled once writeBook returns) gives the write
// the quit limit at most.
bool writeWithoutStalling(int fd, const std::string& bytes) {
  using Clock = std::chrono::steady_clock;
  struct stat status;
  // A regular file in its place since is not written here: it would keep its old tail.
  if (fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) return false;
  size_t done = 0;
  Clock::time_point lastProgress = Clock::now();
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = Clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EPIPE, a reader that has gone (SIGPIPE is ignored), or ENOSPC of a full device.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    Clock::time_point deadline = lastProgress + streamStallLimit;
    if (quitHeard()) deadline = std::min(deadline, quitHeardTime() + streamQuitLimit);
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    const auto wait = std::min<Clock::duration>(deadline - now, streamPollStep);
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
  }
  return true;
}

// Writes the book into target, a FIFO or a device, opened by that name. The open does not block,
// so a FIFO that nobody reads fails at once.
bool writeBookToStream(const std::string& target, const std::string& bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = writeWithoutStalling(fd, bytes);
  return close(fd) == 0 && written;
}

}  // namespace

bool isBookPromotionCode(int code) {
  if (code == 0) return true;
  for (uint8_t promotion : promotionCodes)
    if (code == promotion) return true;
  return false;
}

const BookEntry* findBookEntry(uint32_t keyLow, uint32_t keyHigh) {
  return entryIn(bucketOf(keyLow), keyHigh);
}

void addBookMove(uint16_t bucket, uint32_t key, const BookMove& move, bool replace) {
  std::vector<BookEntry>& entries = openingBook.bookTable[bucket];
  BookEntry* entry = entryIn(entries, key);
  if (entry == nullptr) {
    entries.push_back(BookEntry{key, {}});
    entry = &entries.back();
    ++openingBook.bookPositions;
  }
  for (BookMove& stored : entry->moves) {
    if (stored.from != move.from || stored.to != move.to || stored.promotion != move.promotion) continue;
    if (replace) {
      --openingBook.bookValueCount[stored.value - 'a'];
      ++openingBook.bookValueCount[move.value - 'a'];
      stored.value = move.value;
    }
    return;
  }
  entry->moves.push_back(move);
  ++openingBook.bookMoves;
  ++openingBook.bookValueCount[move.value - 'a'];
}

void removeBookMove(uint32_t keyLow, uint32_t keyHigh, uint8_t from, uint8_t to, uint8_t promotion) {
  std::vector<BookEntry>& entries = bucketOf(keyLow);
  for (size_t e = 0; e < entries.size(); ++e) {
    if (entries[e].key != keyHigh) continue;
    std::vector<BookMove>& moves = entries[e].moves;
    for (size_t m = 0; m < moves.size(); ++m) {
      if (moves[m].from != from || moves[m].to != to || moves[m].promotion != promotion) continue;
      --openingBook.bookValueCount[moves[m].value - 'a'];
      --openingBook.bookMoves;
      moves.erase(moves.begin() + static_cast<std::ptrdiff_t>(m));
      if (moves.empty()) {
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(e));
        --openingBook.bookPositions;
      }
      return;
    }
    return;
  }
}

void abandonBookWrites() {
  temporaryLock.lock();   // never released: the process ends, and no temporary is made after this
  if (!temporaryInUse.empty()) unlink(temporaryInUse.c_str());
}

void clearOpeningBook() {
  for (std::vector<BookEntry>& bucket : openingBook.bookTable) std::vector<BookEntry>().swap(bucket);
  openingBook.bookPositions = 0;
  openingBook.bookMoves = 0;
  for (uint32_t& count : openingBook.bookValueCount) count = 0;
}

void loadOpeningBook() {
  FILE* file = openBookFile(bookFile);
  if (file == nullptr) {
    sendToGui("No opening book found...");
    return;
  }
  readBookBlocks(file);
  std::fclose(file);
  sendFormatted("Book contains %i positions with %i moves.", static_cast<int32_t>(openingBook.bookPositions),
                static_cast<int32_t>(openingBook.bookMoves));
}

void writeBook(const char* fileName) {
  sendToGui("Writing opening-book...");
  int lastBucket = bookBucketCount - 1;
  while (lastBucket >= 0 && openingBook.bookTable[lastBucket].empty()) --lastBucket;
  if (lastBucket < 0) {
    sendToGui("...error: no opening-moves to write!");
    return;
  }
  const std::string bytes = encodeBookFile(lastBucket);
  bool written = false;
  struct stat status;
  if (stat(fileName, &status) == 0 && !S_ISREG(status.st_mode)) {
    // A FIFO, a pipe or a device is opened by the name given, as an ordinary open would: a link
    // such as /dev/fd/3 of a pipe leads to no path that could be followed by hand.
    written = writeBookToStream(fileName, bytes);
  } else {
    // A regular file's links are followed by hand to find its folder, where the temporary goes:
    // the file is written, not the link. An existing book that may not be written stays as it
    // is, as an ordinary open would leave it.
    std::string target = fileName;
    if (followLinks(target)) {
      const bool exists = stat(target.c_str(), &status) == 0;
      if (exists && !S_ISREG(status.st_mode)) {
        written = writeBookToStream(target, bytes);
      } else if (!exists || mayWrite(target)) {
        // The temporary keeps the old book should the write fail. Only a folder that refuses new
        // files by permission has the book written in place, as an ordinary open would; any
        // other failure to make the temporary (no inode or space left, quota, no descriptor)
        // leaves the old book untouched.
        std::string temporaryName;
        const int fd = createTemporaryBeside(target, temporaryName);
        if (fd >= 0) written = writeBookReplacing(fd, temporaryName, target, exists ? &status : nullptr, bytes);
        else if (exists && (errno == EACCES || errno == EPERM)) written = writeBookInPlace(target, bytes);
      }
    }
  }
  // 0xB4 is the acute accent of the Latin-1 code page, one byte.
  sendToGui(written ? "...done!" : "Couldn\xB4t open book-file!");
}
