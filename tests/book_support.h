// Book files for tests: the keys the engine gives positions reached by real moves, and book
// bytes encoded by hand from them. Test process only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PositionKeys {
  uint32_t low;
  uint32_t high;
};

// Returns the keys after the start position and coordinate moves such as "e2e4" ("e7e8q" and
// castling as the king's move); the test fails when a move is not found.
PositionKeys keysAfterMoves(const std::vector<std::string>& moves);
// Returns the keys of a position text as "epd" sets it up.
PositionKeys keysOfSetup(const std::string& text);

// One stored move: squares by name ("e2", "e4"), promotion byte and value byte.
struct StoredMove {
  std::string from;
  std::string to;
  uint8_t promotion;
  char value;
};
struct StoredPosition {
  PositionKeys keys;
  std::vector<StoredMove> moves;
};

// Encodes positions as a book file: buckets ascending, positions of one bucket in the given order.
std::string encodeBook(const std::vector<StoredPosition>& positions);
// Returns the 4 bytes of one move.
std::string moveBytes(const StoredMove& move);
// Returns the lines of "bookstats" for the seven counts.
std::vector<std::string> statisticsLines(const std::vector<int>& counts);
// Returns the lines of "Book contains %i positions and %i moves now." and the statistics.
std::vector<std::string> sizeLines(int positions, int moves, const std::vector<int>& counts);
// Returns the lines of a change: "...%i new positions, %i new moves.", then the size lines.
std::vector<std::string> growthLines(int newPositions, int newMoves, int positions, int moves,
                                     const std::vector<int>& counts);
