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
    const int fd = open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// Reads size bytes from the start of a regular file into bytes; false when they cannot be read.
bool readAllFromStart(int fd, std::string& bytes, size_t size) {
  bytes.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, &bytes[done], size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes the book into the new temporary file fd and renames it over target; false on any
// failure, and then target is as it was.
bool writeBookReplacing(int fd, const std::string& temporaryName, const std::string& target,
                        const struct stat* existing, const std::string& bytes) {
  // The new book keeps the permissions of the one it replaces.
  if (existing != nullptr) fchmod(fd, existing->st_mode & 07777);
  bool failed = writeAt(fd, bytes.data(), bytes.size(), 0) != bytes.size() || fsync(fd) != 0;
  if (close(fd) != 0) failed = true;
  if (!failed && std::rename(temporaryName.c_str(), target.c_str()) != 0) failed = true;
  if (failed) unlink(temporaryName.c_str());
  return !failed;
}

// Puts the saved old bytes back over the first written new ones, and the old size; false when
// that fails too, and nothing more can be done.
bool restoreOldBook(int fd, const std::string& saved, size_t written, off_t oldSize) {
  const size_t count = std::min(written, saved.size());
  return writeAt(fd, saved.data(), count, 0) == count && ftruncate(fd, oldSize) == 0;
}

// Writes bytes over the regular file fd from its start, to its end. The old bytes the new ones
// cover are kept in memory, and the space is claimed before the first byte is written: a write
// that fails (full disk, quota, size limit) puts the old file back as it was.
bool overwriteOrRestore(int fd, const std::string& bytes) {
  // O_NONBLOCK of the open does not bear on a regular file's reads and writes.
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const off_t oldSize = status.st_size;
  const off_t newSize = static_cast<off_t>(bytes.size());
  std::string saved;
  if (!readAllFromStart(fd, saved, static_cast<size_t>(std::min(oldSize, newSize)))) return false;
  // A file system that cannot claim space ahead still gets the write; the restore covers it.
  const int claimed = posix_fallocate(fd, 0, newSize);
  if (claimed != 0 && claimed != EOPNOTSUPP && claimed != EINVAL) {
    restoreOldBook(fd, saved, 0, oldSize);   // drops what part of the space was claimed
    return false;
  }
  const size_t done = writeAt(fd, bytes.data(), bytes.size(), 0);
  if (done < bytes.size() || (newSize < oldSize && ftruncate(fd, newSize) != 0)) {
    // Only what was written is put back: the rest still holds the old book, and a write beyond
    // it could fail as the new one did.
    restoreOldBook(fd, saved, done, oldSize);
    return false;
  }
  return fsync(fd) == 0;
}

// Writes the book over the existing regular file target itself, for a folder that lets no
// temporary be made beside it; false on failure, and then target holds its old book.
bool writeBookInPlace(const std::string& target, const std::string& bytes) {
  // Without blocking, should the name have become a FIFO since; that is then left alone.
  const int fd = open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = overwriteOrRestore(fd, bytes);
  return close(fd) == 0 && written;
}

// A FIFO or a device that takes no byte for this long is given up.
constexpr auto streamStallLimit = std::chrono::seconds(5);
// The wait for room in a FIFO or a device, between looks at "quit" and the stall limit.
constexpr int streamPollMs = 100;

// Writes bytes into the FIFO or device fd, which does not block. A reader that has stopped
// reading is given up after the stall limit, and a "quit" read behind the command is not held up
// (it is handled once writeBook returns); each byte taken starts the limit anew, so a slow reader
// gets the whole book.
bool writeWithoutStalling(int fd, const std::string& bytes) {
  struct stat status;
  // A regular file in its place since is not written here: it would keep its old tail.
  if (fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) return false;
  size_t done = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      lastProgress = std::chrono::steady_clock::now();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EPIPE, a reader that has gone (SIGPIPE is ignored), or ENOSPC of a full device.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (quitHeard() || std::chrono::steady_clock::now() - lastProgress >= streamStallLimit) return false;
    pollfd room{fd, POLLOUT, 0};
    poll(&room, 1, streamPollMs);
  }
  return true;
}

// Writes the book into target, a FIFO or a device. The open does not block, so a FIFO that
// nobody reads fails at once.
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
  // A name that is a link stands for the file it points to: that file is written, not the link.
  // An existing book that may not be written stays as it is, as an ordinary open would leave it.
  std::string target = fileName;
  bool written = false;
  if (followLinks(target)) {
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
      written = writeBookToStream(target, bytes);
    } else if (!exists || mayWrite(target)) {
      // The temporary keeps the old book should the write fail. Only a folder that refuses new
      // files by permission has the book written in place, as an ordinary open would; any other
      // failure to make the temporary (no inode or space left, quota, no descriptor) leaves the
      // old book untouched.
      std::string temporaryName;
      const int fd = createTemporaryBeside(target, temporaryName);
      if (fd >= 0) written = writeBookReplacing(fd, temporaryName, target, exists ? &status : nullptr, bytes);
      else if (exists && (errno == EACCES || errno == EPERM)) written = writeBookInPlace(target, bytes);
    }
  }
  // 0xB4 is the acute accent of the Latin-1 code page, one byte.
  sendToGui(written ? "...done!" : "Couldn\xB4t open book-file!");
}
