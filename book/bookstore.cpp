// Opening book store: lookup, insert-or-revalue and removal, the loader of the book file at
// start-up (main thread) and its writer for "writebook" (input thread).
#include "book/book.h"

#include "engine/output.h"
#include "engine/settings.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

// A book file being written: every byte is checked, the first failure sticks.
struct BookWriter {
  FILE* file;
  bool failed;
  void byte(uint8_t value) {
    if (!failed && std::fputc(value, file) == EOF) failed = true;
  }
  void integer(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) byte(static_cast<uint8_t>(value >> (8 * i)));
  }
};

// Writes every non-empty bucket as its block; lastBucket ends the file.
void writeBookBlocks(BookWriter& writer, int lastBucket) {
  for (int bucket = 0; bucket <= lastBucket; ++bucket) {
    const std::vector<BookEntry>& entries = openingBook.bookTable[bucket];
    if (entries.empty()) continue;
    writer.integer(static_cast<uint32_t>(bucket), 2);
    for (size_t i = 0; i < entries.size(); ++i) {
      writer.integer(entries[i].key, 4);
      for (const BookMove& move : entries[i].moves) {
        writer.byte(move.from);
        writer.byte(move.to);
        writer.byte(move.promotion);
        writer.byte(move.value);
      }
      if (i + 1 < entries.size()) writer.byte(sameBucketMarker);
      else writer.byte(bucket == lastBucket ? endMarker : nextBucketMarker);
    }
  }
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

// Writes the book through the complete temporary file fd, renamed over target; false on any
// failure, and then target is as it was.
bool writeBookReplacing(int fd, const std::string& temporaryName, const std::string& target,
                        const struct stat* existing, int lastBucket) {
  // The new book keeps the permissions of the one it replaces.
  if (existing != nullptr) fchmod(fd, existing->st_mode & 07777);
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporaryName.c_str());
    return false;
  }
  BookWriter writer{file, false};
  writeBookBlocks(writer, lastBucket);
  if (std::fflush(file) != 0 || fsync(fd) != 0) writer.failed = true;
  if (std::fclose(file) != 0) writer.failed = true;
  if (!writer.failed && std::rename(temporaryName.c_str(), target.c_str()) != 0) writer.failed = true;
  if (writer.failed) unlink(temporaryName.c_str());
  return !writer.failed;
}

// Writes the book into target itself, created or truncated: a device, a FIFO, or a book in a
// folder that holds no temporary file. The open does not block, so a FIFO that nobody reads
// fails at once instead of stalling the input thread; the writes block again, so a slow reader
// gets the whole book.
bool writeBookInPlace(const std::string& target, int lastBucket) {
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const int flags = fcntl(fd, F_GETFL);
  FILE* file = flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1 ? nullptr : fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    return false;
  }
  BookWriter writer{file, false};
  writeBookBlocks(writer, lastBucket);
  if (std::fflush(file) != 0) writer.failed = true;
  if (std::fclose(file) != 0) writer.failed = true;
  return !writer.failed;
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
  // A name that is a link stands for the file it points to: that file is written, not the link.
  // An existing book that may not be written stays as it is, as an ordinary open would leave it.
  std::string target = fileName;
  bool written = false;
  if (followLinks(target)) {
    struct stat status;
    const bool exists = stat(target.c_str(), &status) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
      written = writeBookInPlace(target, lastBucket);
    } else if (!exists || mayWrite(target)) {
      // The temporary keeps the old book should the write fail; a folder that takes no new file
      // still lets a book be written in place, as an ordinary open would.
      std::string temporaryName;
      const int fd = createTemporaryBeside(target, temporaryName);
      written = fd >= 0 ? writeBookReplacing(fd, temporaryName, target, exists ? &status : nullptr, lastBucket)
                        : writeBookInPlace(target, lastBucket);
    }
  }
  // 0xB4 is the acute accent of the Latin-1 code page, one byte.
  sendToGui(written ? "...done!" : "Couldn\xB4t open book-file!");
}
