// The game-end rules on small positions: claims, dead material, mate and stalemate, and their
// order; the position must come back unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/moves_support.h"

namespace {

class ProtocolGameEnd : public ::testing::Test {
protected:
  void SetUp() override { moves_test::resetBoardState(); }
};

// Sets up a position text; fails the test when it is refused.
void setUp(const char* text) {
  ASSERT_EQ(1, loadEPD(text)) << text;
}

// Runs checkGameEnd and returns what it printed; result receives its result.
std::string runCheck(bool claim, bool& result) {
  ::testing::internal::CaptureStdout();
  result = checkGameEnd(claim);
  return ::testing::internal::GetCapturedStdout();
}

// Sets the half-move clock as moves would have; the undo stack must take the new value.
void setClock(int clock) {
  position.halfMoveClock = static_cast<uint8_t>(clock);
  resetUndoStack();
}

// Appends the current keys to the history, as if the position had been reached again.
void repeatCurrentPosition(int times) {
  for (int i = 0; i < times; ++i) recordGamePosition();
}

const char* const fiftyMoveLines =
    "I want to claim a draw by 50-moves-rule!\n1/2-1/2 {Draw by 50-moves-rule}\n";
const char* const repetitionLines =
    "I want to claim a draw by third-time-repetition!\n1/2-1/2 {Draw by repetition}\n";

}  // namespace

TEST_F(ProtocolGameEnd, PositionsAndTheirResultLines) {
  struct Case {
    const char* text;
    const char* printed;   // the same with either claim value
  };
  const Case cases[] = {
      {"k7/1Q6/1K6/8/8/8/8/8b", "1-0 {White mates}\n"},
      {"8/8/8/8/8/1k6/1q6/K7w", "0-1 {Black mates}\n"},
      {"k7/8/1Q6/8/8/8/8/7Kb", "1/2-1/2 {Stalemate}\n"},
      {"k7/8/8/8/8/8/8/K7w", "1/2-1/2 {Draw by insufficient material}\n"},
      {"k7/8/8/8/8/8/8/KB6b", "1/2-1/2 {Draw by insufficient material}\n"},
      {"kn6/8/8/8/8/8/8/K7w", "1/2-1/2 {Draw by insufficient material}\n"},
      // Dead material comes first: this bare king is also stalemated by the knight.
      {"k7/8/NK6/8/8/8/8/8b", "1/2-1/2 {Draw by insufficient material}\n"},
      {"k7/8/8/8/8/8/8/KNN5b", ""},
      {"k7/8/8/8/8/8/1P6/K7b", ""},
      // One legal reply (h7) among several pseudo-legal king moves.
      {"7k/8/5K2/8/8/8/8/6R1b", ""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", ""},
  };
  for (const Case& c : cases) {
    for (bool claim : {false, true}) {
      setUp(c.text);
      const Position before = position;
      bool result = false;
      EXPECT_EQ(c.printed, runCheck(claim, result)) << c.text << " claim " << claim;
      EXPECT_EQ(c.printed[0] != '\0', result) << c.text;
      EXPECT_EQ(0, std::memcmp(before.board, position.board, sizeof before.board)) << c.text;
      EXPECT_EQ(before.keyLow, position.keyLow) << c.text;
      EXPECT_EQ(before.keyHigh, position.keyHigh) << c.text;
      EXPECT_EQ(before.sideToMove, position.sideToMove) << c.text;
      EXPECT_EQ(0, undoTop) << c.text;
    }
  }
}

TEST_F(ProtocolGameEnd, ClaimsOnlyWhenAskedAndFiftyMovesBeforeRepetition) {
  bool result = true;

  setUp("k7/8/8/8/8/8/8/KR6w");
  setClock(99);
  EXPECT_EQ("", runCheck(true, result));
  EXPECT_FALSE(result);
  setClock(100);
  EXPECT_EQ("", runCheck(false, result));
  EXPECT_FALSE(result);
  EXPECT_EQ(fiftyMoveLines, runCheck(true, result));
  EXPECT_TRUE(result);

  setUp("k7/8/8/8/8/8/8/KR6w");
  repeatCurrentPosition(1);   // two occurrences: no claim yet
  EXPECT_EQ("", runCheck(true, result));
  repeatCurrentPosition(1);
  EXPECT_EQ("", runCheck(false, result));
  EXPECT_FALSE(result);
  EXPECT_EQ(repetitionLines, runCheck(true, result));
  EXPECT_TRUE(result);

  // Both claims at once: only the 50-move lines.
  setClock(120);
  EXPECT_EQ(fiftyMoveLines, runCheck(true, result));

  // A claim outranks mate: the claim is the engine's to make on its own move.
  setUp("k7/1Q6/1K6/8/8/8/8/8b");
  setClock(100);
  EXPECT_EQ(fiftyMoveLines, runCheck(true, result));
  EXPECT_EQ("1-0 {White mates}\n", runCheck(false, result));
}

TEST_F(ProtocolGameEnd, RepetitionNeedsBothKeyWords) {
  bool result = true;
  setUp("k7/8/8/8/8/8/8/KR6w");
  keyHistoryLow.push_back(position.keyLow);
  keyHistoryHigh.push_back(position.keyHigh ^ 1);
  keyHistoryLow.push_back(position.keyLow ^ 1);
  keyHistoryHigh.push_back(position.keyHigh);
  EXPECT_EQ("", runCheck(true, result));
  EXPECT_FALSE(result);
}
