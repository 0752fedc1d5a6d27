// Move machinery at its limits, also run under the sanitizers: the largest move lists, positions
// without kings, promotions with every list full, and the undo stack at its end.
#include "engine/state.h"
#include "tests/moves_support.h"

namespace {

using namespace moves_test;

class RobustnessMoves : public ::testing::Test {
protected:
  void SetUp() override { resetBoardState(); }

  // Makes and unmakes every move of all generators here, checking rebuild and snapshot.
  void makeEveryMove() {
    MoveList list;
    const Position snapshot = position;
    for (int generator = 0; generator < 4; ++generator) {
      if (generator == 0) generateMoves(list);
      if (generator == 1) generateQuietMoves(list);
      if (generator == 2) generateCaptures(list, -100000);
      if (generator == 3) generateKingMoves(list);
      ASSERT_LE(list.count, maxMoves);
      for (int i = 0; i < list.count; ++i) {
        makeMove(list.moves[i]);
        const char* why = "";
        ASSERT_TRUE(isPositionConsistent(&why)) << moveName(list.moves[i]) << ": " << why;
        unmakeMove(list.moves[i]);
        ASSERT_EQ(positionDifference(snapshot, position), "") << moveName(list.moves[i]);
      }
    }
  }
};

TEST_F(RobustnessMoves, ListsAboveTwoHundredMoves) {
  struct Case {
    const char* setUp;
    int32_t count;
  };
  // The record position with 218 legal moves, and a set-up with 234 pseudo-legal moves.
  const Case cases[] = {
      {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1w", 218},
      {"1n1b1p1r/P1PQPQPB/BR5R/N1Q3Q1/B3Q3/N1Q3Q1/BR5R/kqKQbQ1nw", 234},
  };
  for (const Case& c : cases) {
    setUp(c.setUp, "- - - -");
    MoveList list;
    generateMoves(list);
    EXPECT_EQ(list.count, c.count) << c.setUp;
    for (int i = 0; i < list.count; ++i) ASSERT_EQ(list.order[i], &list.moves[i]);
    makeEveryMove();
  }
  setUp("R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1w", "- - - -");
  EXPECT_EQ(perft(1), 218u);
  EXPECT_EQ(perft(2), 99u);
}

TEST_F(RobustnessMoves, PositionsWithoutKings) {
  // Edited without any king: White rook, knight and a pawn about to promote, Black knight and pawn.
  clearBoard();
  for (const char* man : {"Ra1", "Nb1", "Pe7", "Pd2"}) placePiece(man);
  position.sideToMove = 0;
  for (const char* man : {"Nc3", "Pd4", "Pe4"}) placePiece(man);
  editSavedSide = 1;
  leaveEditMode();
  ASSERT_EQ(position.whiteKingSquare, noSquare);
  ASSERT_EQ(position.blackKingSquare, noSquare);
  const char* why = "";
  ASSERT_TRUE(isPositionConsistent(&why)) << why;
  EXPECT_FALSE(attackedByWhite(noSquare));
  EXPECT_FALSE(attackedByBlack(noSquare));
  MoveList list;
  for (uint8_t side : {1, 0}) {
    position.sideToMove = side;
    generateKingMoves(list);
    EXPECT_EQ(list.count, 0);
    generateMoves(list);
    for (int i = 0; i < list.count; ++i) {
      EXPECT_NE(list.moves[i].from, noSquare);
      EXPECT_EQ(list.moves[i].castling, 0);
    }
    generateCapturesOfSquare(list, noSquare);
    EXPECT_EQ(list.count, 0);
    makeEveryMove();
  }
  position.sideToMove = 1;
  const Position start = position;
  EXPECT_GT(perft(3), 0u);
  EXPECT_EQ(positionDifference(start, position), "");

  // Only one side without a king: the other castles as usual, and its moves are never illegal.
  setUp("4k3/8/8/8/8/8/8/R3K2Rw");
  position.board[e8 + boardOffset] = emptySquare;
  position.blackKingSquare = noSquare;
  --position.blackMen;
  resetUndoStack();
  generateMoves(list);
  EXPECT_EQ(moveName(list.moves[list.count - 1]), "e1c1/2");
  position.sideToMove = 0;
  generateMoves(list);
  EXPECT_EQ(list.count, 0);
  position.sideToMove = 1;
  EXPECT_EQ(perft(1), 26u);
}

TEST_F(RobustnessMoves, PromotionsWithEveryListFull) {
  // Eight pawns, ten knights, ten bishops, ten rooks and nine queens; the Black king is shielded.
  const char* full = "8/PPPPPPPP/QQQQQQQQ/QRRRRRRR/RRRBBBBB/BBBBBNNN/rbKNNNNN/krNN4w";
  for (uint8_t piece : {whiteQueen, whiteRook, whiteBishop, whiteKnight}) {
    setUp(full, "- - - -");
    const Position start = position;
    std::vector<MoveRecord> made;
    for (int file = 0; file < 8; ++file) {
      MoveList list;
      generateMoves(list);
      const MoveRecord* push = nullptr;
      for (int i = 0; i < list.count; ++i)
        if (list.moves[i].from == a7 + file && list.moves[i].promotion == piece) push = &list.moves[i];
      ASSERT_NE(push, nullptr);
      made.push_back(*push);
      makeMove(*push);
      const char* why = "";
      ASSERT_TRUE(isPositionConsistent(&why)) << int(piece) << " " << why;
      position.sideToMove = 1;  // White promotes again at once
    }
    EXPECT_EQ(position.whiteCounts[kindOf(piece)], setupLimits[kindOf(piece)] + 8);
    makeEveryMove();
    for (auto m = made.rbegin(); m != made.rend(); ++m) {
      position.sideToMove = 0;
      unmakeMove(*m);
      const char* why = "";
      ASSERT_TRUE(isPositionConsistent(&why)) << why;
    }
    EXPECT_EQ(positionDifference(start, position), "");
  }
}

TEST_F(RobustnessMoves, UndoStackNeverPassesItsEnd) {
  const char* tour[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  auto play = [&](int index) {
    MoveRecord m;
    findGeneratedMove(sq(tour[index % 4]), sq(tour[index % 4] + 2), 0, m);
    ASSERT_NE(m.from, noMove);
    makeMove(m);
  };
  int played = 0;
  while (hasRoomForGameMove()) play(played++);
  EXPECT_EQ(played, maxGamePlies);
  // Thousands of reversible moves: the clock stays at its top instead of wrapping to a fresh 0.
  EXPECT_EQ(255, position.halfMoveClock);
  // A full search line still fits above the game moves.
  for (int ply = 0; ply < undoSearchReserve - 1; ++ply) play(played++);
  EXPECT_EQ(undoTop, undoStackSize - 1);
  // Past that the top stays on the last record instead of running off the array.
  play(played++);
  EXPECT_EQ(undoTop, undoStackSize - 1);
  const char* why = "";
  EXPECT_TRUE(isPositionConsistent(&why)) << why;
}

}  // namespace
