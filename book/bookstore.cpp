// Opening book store: lookup, insert-or-revalue and removal, the loader of the book file at
// start-up (main thread) and its writer for "writebook" (input thread).
#include "book/book.h"

#include "book/bookwrite.h"
#include "engine/output.h"
#include "engine/settings.h"

#include <cstdio>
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
  const bool written = writeBookFile(fileName, encodeBookFile(lastBucket));
  // 0xB4 is the acute accent of the Latin-1 code page, one byte.
  sendToGui(written ? "...done!" : "Couldn\xB4t open book-file!");
}
