// Book files for tests: real keys from the engine's board and book bytes encoded by hand.
#include "tests/book_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "board/board.h"
#include "engine/settings.h"

namespace {

// Packs a square name as file plus 16 times rank: "g3" gives 6 + 16*2 = 38 (0x26). The name needs
// at least two characters, and the result is not range-checked.
int squareOf(const std::string& name) { return (name[0] - 'a') + 16 * (name[1] - '1'); }

// Appends the low width bytes, least significant first: 0x1234 with width 2 gives 0x34, then 0x12.
void appendInteger(std::string& bytes, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds the start-up tables once, as start-up does.
void prepareBoard() {
  // The static flag means only the first call resets the settings and builds the tables.
  static bool done = false;
  if (done) return;
  resetSettings();
  initTables();
  done = true;
}

}  // namespace

PositionKeys keysAfterMoves(const std::vector<std::string>& moves) {
  prepareBoard();
  setupInitialPosition();
  for (const std::string& text : moves) {
    MoveRecord record;
    bool found = false;
    // Tries castling arguments 0, 1 and 2 until a generated move is found, so a castling move can
    // be typed as the king's move.
    for (int castling = 0; castling <= 2 && !found; ++castling) {
      findGeneratedMove(squareOf(text.substr(0, 2)), squareOf(text.substr(2, 2)), castling, record);
      found = record.from != noMove;
    }
    EXPECT_TRUE(found) << text;
    // Stops at the first move that is not found, so the keys returned are those of the last
    // position reached.
    if (!found) break;
    // A trailing 'n' makes a knight. A destination of 0x70 or above is rank 8, so the knight is
    // White's; otherwise it is Black's.
    if (text.size() > 4 && text[4] == 'n') applyPromotionCode(record, record.to >= 0x70 ? whiteKnight : blackKnight);
    makeMove(record);
  }
  return {position.keyLow, position.keyHigh};
}

PositionKeys keysOfSetup(const std::string& text) {
  prepareBoard();
  EXPECT_EQ(1, loadEPD(text.c_str())) << text;
  return {position.keyLow, position.keyHigh};
}

std::string moveBytes(const StoredMove& move) {
  std::string bytes;
  bytes += static_cast<char>(squareOf(move.from));
  bytes += static_cast<char>(squareOf(move.to));
  bytes += static_cast<char>(move.promotion);
  bytes += move.value;
  return bytes;
}

std::string encodeBook(const std::vector<StoredPosition>& positions) {
  // Buckets by the low 16 bits of the low key. The map keeps the buckets ascending.
  std::map<uint32_t, std::vector<const StoredPosition*>> buckets;
  for (const StoredPosition& stored : positions) buckets[stored.keys.low & 0xFFFF].push_back(&stored);
  std::string bytes;
  size_t blocksLeft = buckets.size();
  for (const auto& [bucket, entries] : buckets) {
    --blocksLeft;
    appendInteger(bytes, bucket, 2);
    for (size_t i = 0; i < entries.size(); ++i) {
      appendInteger(bytes, entries[i]->keys.high, 4);
      for (const StoredMove& move : entries[i]->moves) bytes += moveBytes(move);
      // Marks the end of each position: 200 if more follow in its bucket, 201 if its bucket ends
      // with others after it, 202 at the very end. Bucket 5 holding two positions, then bucket 9
      // holding one, gives 200, 201, 202.
      bytes += static_cast<char>(i + 1 < entries.size() ? 200 : blocksLeft > 0 ? 201 : 202);
    }
  }
  return bytes;
}

std::vector<std::string> statisticsLines(const std::vector<int>& counts) {
  std::vector<std::string> lines = {"The book contains:"};
  for (size_t letter = 0; letter < counts.size(); ++letter) {
    char line[64];
    // Right-aligns each count in seven columns, labelled 'a', 'b', ... by index.
    std::snprintf(line, sizeof line, "%7i moves with value %c", counts[letter], static_cast<char>('a' + letter));
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> sizeLines(int positions, int moves, const std::vector<int>& counts) {
  std::vector<std::string> lines = {"Book contains " + std::to_string(positions) + " positions and " +
                                    std::to_string(moves) + " moves now."};
  for (const std::string& line : statisticsLines(counts)) lines.push_back(line);
  return lines;
}

std::vector<std::string> growthLines(int newPositions, int newMoves, int positions, int moves,
                                     const std::vector<int>& counts) {
  std::vector<std::string> lines = {"..." + std::to_string(newPositions) + " new positions, " +
                                    std::to_string(newMoves) + " new moves."};
  for (const std::string& line : sizeLines(positions, moves, counts)) lines.push_back(line);
  return lines;
}
