// Shared set-up of the search tests: settings, start-up tables, both hash tables and the
// search flags put back as start-up leaves them, and a few helpers to build search lines and read
// what they print.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "board/board.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/state.h"
#include "eval/eval.h"
#include "search/search.h"

namespace searchtest {

constexpr uint32_t testHashEntries = 1u << 20;
constexpr uint32_t testPawnEntries = 1u << 12;

// Resets the engine state the searches read, with small zero-filled tables.
inline void resetSearchState() {
  resetSettings();
  nHashTables = testHashEntries;
  hashMask = testHashEntries - 1;
  nPawnTables = testPawnEntries;
  pawnTableMask = testPawnEntries - 1;
  initTables();
  // One allocation per process, as at start-up; later tests only empty the tables again.
  if (transpositionTable == nullptr) allocateHashTable();
  if (pawnTable == nullptr) allocatePawnTable();
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  resetSearchGenerations();
  std::memset(pawnTable, 0, sizeof(PawnEntry) * testPawnEntries);
  std::memset(plyRecords, 0, sizeof plyRecords);
  clearNullMoveFlags();
  // Tests enter nodes below the root directly: the records above them describe a line of
  // quiet moves (a zeroed record would read as a capture on a1 and trigger a recapture).
  for (PlyRecord& record : plyRecords) {
    record.moveFrom = record.moveTo = noMove;
    record.moveCaptured = emptySquare;
  }
  thinking = 0;
  stopSearch = 0;
  pondering = 0;
  chess960 = 0;
  nodePollMask = 0x3ffff;
  timeTarget = 2000000000.0;
  timeLimit = 3000000000.0;
  timeLimitCap = 1.0e300;
  nodeCount = 0;
  statusRequest = 0;
  whiteMobility = blackMobility = mobilityTerm = 0;
}

// Sets up a position text; the test fails when the text is refused.
inline void setUpPosition(const char* text) {
  ASSERT_EQ(1, loadEPD(text)) << text;
}

// Sets up a position as edit mode does, men given as tokens such as "Ke1 Qd1" (kingless and
// other impossible placements included).
inline void editPosition(const std::string& whiteMen, const std::string& blackMen, uint8_t sideToMove) {
  editSavedSide = sideToMove;
  clearBoard();
  for (int colour = 1; colour >= 0; --colour) {
    position.sideToMove = static_cast<uint8_t>(colour);
    std::istringstream tokens(colour == 1 ? whiteMen : blackMen);
    for (std::string token; tokens >> token;) placePiece(token.c_str());
  }
  leaveEditMode();
}

// Returns the generated move from-to of the side to move (quiet moves first, then captures).
inline MoveRecord findMove(int from, int to, int castling = 0) {
  MoveRecord move;
  findGeneratedMove(from, to, castling, move);
  return move;
}

// Plays a move as the game does: made on the board and entered in the game record.
inline void playGameMove(int from, int to) {
  MoveRecord move = findMove(from, to);
  EXPECT_NE(noMove, move.from);
  gameMoves.push_back(move);
  makeMove(move);
  recordGamePosition();
}

// Enters the node at ply as alphaBeta does (keys at entry) and makes the move it searches.
inline MoveRecord makeLineMove(int ply, int from, int to) {
  MoveRecord move = findMove(from, to);
  EXPECT_NE(noMove, move.from);
  PlyRecord& record = plyRecords[ply];
  record.entryKeyLow = position.keyLow;
  record.entryKeyHigh = position.keyHigh;
  record.moveFrom = move.from;
  record.moveTo = move.to;
  record.moveCaptured = move.captured;
  makeMove(move);
  return move;
}

// Returns how often part stands in text (overlapping places counted).
inline size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Ends a search that would otherwise never end, for a test that checks that it ends by itself:
// after 60 s it sets the stop request and tells so (a test's search takes milliseconds).
class HangGuard {
public:
  HangGuard() : watchdog([this] {
    constexpr int guardMs = 60000;
    for (int waited = 0; waited < guardMs && !finished.load(); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished.load()) {
      fired = true;
      stopSearch = 1;
    }
  }) {}
  ~HangGuard() { dismiss(); }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;
  // Ends the guard; true when it had to stop the search.
  bool dismiss() {
    finished = true;
    if (watchdog.joinable()) watchdog.join();
    return fired.load();
  }

private:
  std::atomic<bool> finished{false};
  std::atomic<bool> fired{false};
  std::thread watchdog;
};

class SearchTest : public ::testing::Test {
protected:
  void SetUp() override { resetSearchState(); }
  void TearDown() override {
    stopSearch = 0;
    pondering = 0;
    hashMask = testHashEntries - 1;
  }
};

}  // namespace searchtest
