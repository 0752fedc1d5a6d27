// Opening book: the book in memory, its file format, its commands and the text import. The
// loader runs on the main thread at start-up, the probe reads the book on the main thread during
// a search, and the commands and the import change it on the input thread while none runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "board/board.h"

// One book move, laid out as in the book file: squares, promotion code (0 none), value letter.
struct BookMove {
  uint8_t from;
  uint8_t to;
  uint8_t promotion;
  uint8_t value;                       // 'a' .. 'g'
};
static_assert(sizeof(BookMove) == 4);
static_assert(std::is_trivially_copyable_v<BookMove>);

// One book position: keyHigh and its moves in the order they were added.
struct BookEntry {
  uint32_t key;
  std::vector<BookMove> moves;
};

constexpr int bookBucketCount = 65536;   // chosen by the low 16 bits of keyLow
constexpr int bookValueLetters = 7;      // 'a' .. 'g'

struct OpeningBook {
  uint32_t bookPositions = 0;
  uint32_t bookMoves = 0;
  uint32_t bookValueCount[bookValueLetters] = {};
  std::vector<BookEntry> bookTable[bookBucketCount];
};

extern OpeningBook openingBook;

// Tells whether a byte is a value letter 'a' to 'g'.
constexpr bool isValueLetter(int value) { return value >= 'a' && value <= 'g'; }
// Tells whether a byte is 0 or one of the eight promotion codes.
bool isBookPromotionCode(int code);

// Returns the entry of the position with these keys, or nullptr.
const BookEntry* findBookEntry(uint32_t keyLow, uint32_t keyHigh);
// Adds a move to the entry of key in bucket (made when missing); an existing move gets the new
// value only with replace.
void addBookMove(uint16_t bucket, uint32_t key, const BookMove& move, bool replace);
// Removes a move (and its entry once empty) from the position with these keys, if it is there.
void removeBookMove(uint32_t keyLow, uint32_t keyHigh, uint8_t from, uint8_t to, uint8_t promotion);
// Empties the book: every bucket and every counter back to the start-up state.
void clearOpeningBook();

// Reads the book file named by bookFile into the book at start-up. Main thread.
void loadOpeningBook();
// Writes the whole book to a file; a write that fails leaves a regular file as it was, and a FIFO
// or a device whose reader takes nothing for 5 s, or for 1 s once "quit" was heard, gives the
// write up. Input thread.
void writeBook(const char* fileName);
// Ends a book write under way for good, the process being about to end: the temporary removed
// (where the file system still answers), the old bytes of an in-place write put back. Any
// thread; waits at most a moment for a file call under way and for the removal.
void abandonBookWrites();

// Finds a move of the side to move by its squares among the generated quiet moves and captures,
// with castle flag 0, then 1, then 2 (a promotion matches its queen record); false when none.
bool findBookMoveRecord(int from, int to, MoveRecord& record);
// Returns the promotion code of a piece letter "Q", "R", "B" or "N" in one colour, or 0.
uint8_t bookPromotionCode(char letter, bool white);
// Returns character index of text, or 0 for any index outside its length.
char characterAt(const char* text, size_t length, int64_t index);
// Prints "The book contains:" and the count of moves per value letter.
void printBookStatistics();
// Prints "Book contains %i positions and %i moves now." and the statistics.
void printBookSize();
// Prints the growth of the book since the counts given, then its size and statistics.
void printBookGrowth(uint32_t positionsBefore, uint32_t movesBefore);

// Imports a text book with its value dialogue; answers come from standard input. Input thread.
void importTextBook(const char* fileName);
