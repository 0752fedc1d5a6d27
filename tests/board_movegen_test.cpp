// Generation order of every generator, pinned record by record on hand-made positions, and the
// capture keys and thresholds.
#include "tests/moves_support.h"

namespace {

using namespace moves_test;

// Fixture for the generator tests: the shared list is refilled by each generator call, and each
// count and record is read as the result of the latest call only.
class MovesGeneration : public ::testing::Test {
protected:
  // Resetting before every test gives the start position with White to move, which the first test
  // generates from without calling setUp.
  void SetUp() override { resetBoardState(); }
  MoveList list{};
};

TEST_F(MovesGeneration, StartPositionBothSides) {
  generateMoves(list);
  // Pawns come first, in list order, each with its single push before its double push; the knights
  // follow.
  EXPECT_EQ(listText(list),
            "a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4 b1a3 b1c3 g1f3 g1h3");
  for (int i = 0; i < list.count; ++i) {
    // The generator leaves order[] as the identity over moves[], so no sorting has happened yet.
    EXPECT_EQ(list.order[i], &list.moves[i]);
    EXPECT_EQ(list.moves[i].captured, emptySquare);
  }
  // The letter after the board gives the side to move; here it is Black, whose pushes run down the
  // board.
  setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRb");
  generateMoves(list);
  EXPECT_EQ(listText(list),
            "a7a6 a7a5 b7b6 b7b5 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 h7h6 h7h5 b8a6 b8c6 g8f6 g8h6");
}

TEST_F(MovesGeneration, PieceByPieceOrderWithMixedCaptures) {
  setUp("4k3/8/2n1b3/3P4/1q1N1r2/2Q1R3/1B6/r3K3w", "- - - -");
  generateMoves(list);
  // Captures are not grouped: each man's captures come before its quiet moves. The men go pawns,
  // knights, bishop, rook, queen, king, and each slider stops on the first enemy man it takes, as
  // e3e6 does.
  EXPECT_EQ(listText(list),
            "d5c6 d5e6 d5d6 d4c6 d4e6 d4b5 d4f5 d4c2 d4e2 d4b3 d4f3 b2a3 b2a1 b2c1 e3e4 e3e5 e3e6 e3d3 e3f3 "
            "e3g3 e3h3 e3e2 c3b4 c3d2 c3c4 c3c5 c3c6 c3b3 c3a3 c3d3 c3c2 c3c1 e1d2 e1e2 e1f2 e1d1 e1f1");
  std::string captures;
  for (int i = 0; i < list.count; ++i)
    if (list.moves[i].captured != emptySquare) captures += moveName(list.moves[i]) + " ";
  // Eight records carry a captured piece; d4b5 and d4f5 land on empty squares and stay quiet.
  EXPECT_EQ(captures, "d5c6 d5e6 d4c6 d4e6 b2a1 e3e6 c3b4 c3c6 ");
}

TEST_F(MovesGeneration, PromotionsAndEnPassantInPawnListOrder) {
  // The third argument sets the en-passant square.
  setUp("1r2k3/P1P5/8/2pP4/8/8/8/4K3w", "- - - -", "c6");
  // Reordering the pawn list makes d5 generate first, ahead of a7 and c7.
  setListOrder(position.whitePawns, position.whiteCounts[0], {"d5", "a7", "c7"});
  generateMoves(list);
  EXPECT_EQ(listText(list),
            "d5c6 d5d6 a7b8q a7b8r a7b8b a7b8n a7a8q a7a8r a7a8b a7a8n c7b8q c7b8r c7b8b c7b8n "
            "c7c8q c7c8r c7c8b c7c8n e1d2 e1e2 e1f2 e1d1 e1f1");
  EXPECT_EQ(list.moves[0].captured, emptySquare);
  // moves[2] is a7b8q. A capturing promotion comes before the push promotions and yields queen,
  // rook, bishop, knight in that order.
  EXPECT_EQ(list.moves[2].captured, blackRook);
  EXPECT_EQ(list.moves[2].promotion, whiteQueen);
  EXPECT_EQ(list.moves[5].promotion, whiteKnight);

  // The en-passant record follows both ordinary captures of its pawn.
  setUp("4k3/8/4n3/2pP4/8/8/8/4K3w", "- - - -", "c6");
  generateMoves(list);
  // d5e6 takes the knight first; the en-passant d5c6 follows, and only then the push.
  EXPECT_EQ(movesFrom(list, sq("d5")), "d5e6 d5c6 d5d6");

  // List order, not board order.
  setUp("4k3/8/8/8/8/8/PPP5/4K3w");
  setListOrder(position.whitePawns, position.whiteCounts[0], {"c2", "a2", "b2"});
  generateMoves(list);
  // 29 characters cover the first six four-letter moves and the five spaces between them.
  EXPECT_EQ(listText(list).substr(0, 29), "c2c3 c2c4 a2a3 a2a4 b2b3 b2b4");
}

// Sliders and steppers start with the forward directions of their own side: Black's bishop, knight
// and king mirror White's order.
TEST_F(MovesGeneration, WalkAndStepOrdersOfBothColours) {
  struct Case {
    const char* setUp;
    const char* from;
    const char* expected;
  };
  // In the rook case the Black pawns on c5, b4 and c3 end three of its rays, each ray including
  // the capture.
  const Case cases[] = {
      {"1K6/8/7k/8/3B4/8/8/8w", "d4", "d4c5 d4b6 d4a7 d4e5 d4f6 d4g7 d4h8 d4c3 d4b2 d4a1 d4e3 d4f2 d4g1"},
      {"1K6/8/7k/8/3b4/8/8/8b", "d4", "d4c3 d4b2 d4a1 d4e3 d4f2 d4g1 d4c5 d4b6 d4a7 d4e5 d4f6 d4g7 d4h8"},
      {"1K6/8/7k/8/3N4/8/8/8w", "d4", "d4c6 d4e6 d4b5 d4f5 d4c2 d4e2 d4b3 d4f3"},
      {"1K6/8/7k/8/3n4/8/8/8b", "d4", "d4c2 d4e2 d4b3 d4f3 d4c6 d4e6 d4b5 d4f5"},
      {"7k/8/8/2p5/1pR5/2p5/8/K7w", "c4", "c4c5 c4b4 c4d4 c4e4 c4f4 c4g4 c4h4 c4c3"},
      {"k7/8/8/8/3K4/8/8/8w", "d4", "d4c5 d4d5 d4e5 d4c4 d4e4 d4c3 d4d3 d4e3"},
      {"8/8/8/8/3k4/8/8/K7b", "d4", "d4c3 d4d3 d4e3 d4c4 d4e4 d4c5 d4d5 d4e5"},
      // A queen walks the bishop's directions first.
      {"8/8/8/8/8/1k6/8/Q6Kw", "a1", "a1b2 a1c3 a1d4 a1e5 a1f6 a1g7 a1h8 a1a2 a1a3 a1a4 a1a5 a1a6 a1a7 a1a8 a1b1 "
                                       "a1c1 a1d1 a1e1 a1f1 a1g1"},
  };
  for (const Case& c : cases) {
    setUp(c.setUp, "- - - -");
    generateMoves(list);
    EXPECT_EQ(movesFrom(list, sq(c.from)), c.expected) << c.setUp;
  }
  // The enemy king is captured like any man (set up with its side to move, then flipped).
  setUp("8/8/8/k7/8/8/8/R6Kb", "- - - -");
  // 1 is White; the test reads sideToMove == 1 as White.
  position.sideToMove = 1;
  generateMoves(list);
  EXPECT_EQ(movesFrom(list, sq("a1")), "a1a2 a1a3 a1a4 a1a5 a1b1 a1c1 a1d1 a1e1 a1f1 a1g1");
  // moves[3] is a1a5, which records the Black king as its victim.
  EXPECT_EQ(list.moves[3].captured, blackKing);
}

// Position P: both sides castle-ready, a White pawn on b7 and a Black one on g2, en passant on e6.
class MovesStagedGenerators : public MovesGeneration {
protected:
  // Position P, with the White pawn list fixed so that its order does not depend on how setUp
  // fills it.
  void SetUp() override {
    MovesGeneration::SetUp();
    setUp("r3k2r/pPpp1ppp/1n3n2/2b1pP2/1B2P3/2N2N2/P1PP1PpP/R3K2Rw", "a1 h1 a8 h8", "e6");
    setListOrder(position.whitePawns, position.whiteCounts[0], {"a2", "c2", "d2", "f2", "h2", "e4", "f5", "b7"});
  }
  // Returns the captures as "move:key" texts.
  std::string capturesWithKeys(int32_t threshold) {
    // Each call regenerates the captures at the given threshold before formatting them.
    generateCaptures(list, threshold);
    std::string text;
    for (int i = 0; i < list.count; ++i)
      text += (i ? " " : "") + moveName(list.moves[i]) + ":" + std::to_string(list.moves[i].sortKey);
    return text;
  }
};

TEST_F(MovesStagedGenerators, QuietMovesWhite) {
  generateQuietMoves(list);
  // Only b7b8q is missing from the promotions: it goes to the capture generator. Only the
  // queenside castle appears, tagged /2, while the g2 pawn covers f1 on the kingside path.
  EXPECT_EQ(listText(list),
            "a2a3 a2a4 d2d3 d2d4 h2h3 h2h4 b7b8r b7b8b b7b8n c3b5 c3d5 c3a4 c3b1 c3d1 c3e2 f3g5 f3d4 f3h4 "
            "f3g1 b4a5 b4a3 a1b1 a1c1 a1d1 h1g1 h1f1 e1e2 e1d1 e1f1 e1c1/2");
}

TEST_F(MovesStagedGenerators, CaptureThresholdsAndKeys) {
  // Every key fits 5 × victim − mover, with pawn 100, knight 375, bishop 380, rook 580, queen 1110
  // and king 0. For example b7a8q gives 5·580 − 100 = 2800, and an empty victim gives −100.
  const char* withZero = "f5e6:-100 b7a8q:2800 b7a8r:2800 b7a8b:2800 b7a8n:2800 b7b8q:-100 f3e5:125 b4c5:1520";
  EXPECT_EQ(capturesWithKeys(0), withZero);
  EXPECT_EQ(capturesWithKeys(-5000), withZero);
  EXPECT_EQ(list.moves[1].captured, blackRook);
  EXPECT_EQ(list.moves[0].captured, emptySquare);
  // At 101 the en-passant and f3e5 pawn captures drop out. At 1110 even the rook and bishop
  // captures go, and only the non-capturing queen promotion survives any threshold.
  EXPECT_EQ(capturesWithKeys(101), "b7a8q:2800 b7a8r:2800 b7a8b:2800 b7a8n:2800 b7b8q:-100 b4c5:1520");
  EXPECT_EQ(capturesWithKeys(1110), "b7b8q:-100");
  EXPECT_EQ(capturesWithKeys(1000000), "b7b8q:-100");
}

TEST_F(MovesStagedGenerators, BlackCastlesOverAnAttackedDestination) {
  // 0 is Black. Clearing the en-passant square keeps White's e6 target out of Black's moves.
  position.sideToMove = 0;
  position.enPassantSquare = noEnPassant;
  generateQuietMoves(list);
  ASSERT_GE(list.count, 2);
  // Castles close the quiet list, kingside (/1) before queenside (/2).
  EXPECT_EQ(moveName(list.moves[list.count - 2]) + " " + moveName(list.moves[list.count - 1]), "e8g8/1 e8c8/2");
  EXPECT_EQ(capturesWithKeys(0), "g2h1q:2800 g2h1r:2800 g2h1b:2800 g2h1n:2800 g2g1q:-100 f6e4:125 c5b4:1520 c5f2:120");
}

TEST_F(MovesStagedGenerators, AllMovesAreQuietPlusCaptures) {
  // Checks both sides: first White (1), then Black (0).
  for (uint8_t side : {1, 0}) {
    position.sideToMove = side;
    generateMoves(list);
    std::vector<std::string> all, staged;
    for (int i = 0; i < list.count; ++i) all.push_back(moveName(list.moves[i]));
    generateQuietMoves(list);
    for (int i = 0; i < list.count; ++i) staged.push_back(moveName(list.moves[i]));
    // At threshold 0 the quiet and capture lists together equal the full list.
    generateCaptures(list, 0);
    for (int i = 0; i < list.count; ++i) staged.push_back(moveName(list.moves[i]));
    std::sort(all.begin(), all.end());
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(all, staged);
  }
}

TEST_F(MovesGeneration, SortKeysOfTheDefaultValues) {
  struct Case {
    const char* setUp;
    const char* move;
    int32_t key;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/r1R1K3w", "c1a1", 5 * 580 - 580},  // rook takes rook
      {"4k3/8/8/8/8/8/q7/R3K3w", "a1a2", 4970},             // rook takes queen
      {"4k3/8/8/8/8/2b5/1B6/4K3w", "b2c3", 1520},           // bishop takes bishop
      {"4k3/8/8/8/8/8/3n4/4K3w", "e1d2", 1875},             // king takes knight
      {"4k3/8/8/8/8/2p5/8/1N2K3w", "b1c3", 125},            // knight takes pawn
      {"4k3/8/8/8/8/8/3p4/2B1K3w", "c1d2", 120},            // bishop takes pawn
      {"4k3/8/8/8/8/8/3p4/3QK3w", "d1d2", -610},            // queen takes pawn
  };
  for (const Case& c : cases) {
    setUp(c.setUp, "- - - -");
    generateCaptures(list, 0);
    // −1 is no expected key, so a missing move fails the comparison.
    int32_t found = -1;
    for (int i = 0; i < list.count; ++i)
      if (moveName(list.moves[i]) == c.move) found = list.moves[i].sortKey;
    EXPECT_EQ(found, c.key) << c.setUp << " " << c.move;
  }
  // A king is worth 0: a threshold of 1 drops its capture (set up with its side to move, then flipped).
  setUp("8/8/8/k7/8/8/8/R6Kb", "- - - -");
  position.sideToMove = 1;
  generateCaptures(list, 0);
  EXPECT_EQ(listText(list), "a1a5");
  // Rook takes king: 5·0 − 580.
  EXPECT_EQ(list.moves[0].sortKey, -580);
  generateCaptures(list, 1);
  EXPECT_EQ(list.count, 0);
}

TEST_F(MovesGeneration, KingMovesAndCapturesOfOneSquare) {
  setUp("k7/8/8/8/8/8/8/7Kw", "- - - -");
  // King moves of one man: h1 has just three squares.
  generateKingMoves(list);
  EXPECT_EQ(listText(list), "h1g2 h1h2 h1g1");

  struct Case {
    const char* setUp;
    std::vector<const char*> pawns, knights, rooks, queens;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"1Q2Q2B/8/2N5/R3q3/3P1PN1/7k/8/4R2Kw", {"f4", "d4"}, {"g4", "c6"}, {"e1", "a5"}, {"e8", "b8"}, "e5",
       "d4e5 f4e5 g4e5 c6e5 h8e5 e1e5 a5e5 e8e5 b8e5"},
      // The own pawn on d4 stands between the b2 bishop and the target.
      {"1Q2Q3/8/2N5/R3q3/3P1PN1/7k/1B6/4R2Kw", {"f4", "d4"}, {"g4", "c6"}, {"e1", "a5"}, {"e8", "b8"}, "e5",
       "d4e5 f4e5 g4e5 c6e5 e1e5 a5e5 e8e5 b8e5"},
      {"k3r3/3P1P2/3N4/8/8/8/8/4R2Kw", {}, {}, {}, {}, "e8",
       "d7e8q d7e8r d7e8b d7e8n f7e8q f7e8r f7e8b f7e8n d6e8 e1e8"},
      {"k7/8/8/8/8/8/3p1p2/4R2Kb", {}, {}, {}, {}, "e1", "d2e1q d2e1r d2e1b d2e1n f2e1q f2e1r f2e1b f2e1n"},
  };
  for (const Case& c : cases) {
    setUp(c.setUp, "- - - -");
    const bool white = position.sideToMove == 1;
    // Only White's knight, rook and queen lists are reordered; the pawn list matches the side to
    // move.
    if (!c.pawns.empty()) setListOrder(white ? position.whitePawns : position.blackPawns, position.whiteCounts[0], c.pawns);
    if (!c.knights.empty()) setListOrder(position.whiteKnights, position.whiteCounts[1], c.knights);
    if (!c.rooks.empty()) setListOrder(position.whiteRooks, position.whiteCounts[3], c.rooks);
    if (!c.queens.empty()) setListOrder(position.whiteQueens, position.whiteCounts[4], c.queens);
    // Attackers of one square come out as pawns, knights, bishops, rooks, then queens; in the
    // first case the bishop on h8 sits between the knights and the rooks.
    generateCapturesOfSquare(list, sq(c.target));
    EXPECT_EQ(listText(list), c.expected) << c.setUp;
    // Board squares are indexed through boardOffset.
    const uint8_t victim = position.board[sq(c.target) + boardOffset];
    for (int i = 0; i < list.count; ++i) {
      EXPECT_EQ(list.moves[i].captured, victim);
      EXPECT_EQ(list.moves[i].castling, 0);
      // Every record of this generator carries the victim on the target, no castling flag and an
      // identity order.
      EXPECT_EQ(list.order[i], &list.moves[i]);
    }
  }
}

TEST_F(MovesGeneration, FindGeneratedMoveMatchesByTheRules) {
  // Searches the reset start position.
  MoveRecord record;
  findGeneratedMove(sq("e2"), sq("e4"), 0, record);
  EXPECT_EQ(moveName(record), "e2e4");
  EXPECT_EQ(record.captured, emptySquare);
  EXPECT_EQ(record.promotion, 0);

  // A push onto the last rank is matched only as the queen record of the captures.
  setUp("k2r4/4P3/8/8/8/8/8/4K2Rw", "- h1 - -");
  findGeneratedMove(sq("e7"), sq("e8"), 0, record);
  EXPECT_EQ(record.promotion, whiteQueen);
  EXPECT_EQ(record.captured, emptySquare);
  findGeneratedMove(sq("e7"), sq("d8"), 0, record);
  EXPECT_EQ(record.promotion, whiteQueen);
  EXPECT_EQ(record.captured, blackRook);
  // Castling is found only with its flag.
  findGeneratedMove(sq("e1"), sq("g1"), 0, record);
  // Without the castling flag the king's two-square move is not found, and from is set to noMove.
  EXPECT_EQ(record.from, noMove);
  findGeneratedMove(sq("e1"), sq("g1"), 1, record);
  EXPECT_EQ(moveName(record), "e1g1/1");
  EXPECT_EQ(record.captured, emptySquare);
  // No such move: from 124, everything else 0.
  findGeneratedMove(sq("e1"), sq("e3"), 0, record);
  MoveRecord empty{};
  empty.from = noMove;
  // A failed search zeroes the whole record except from, so memcmp can compare every byte.
  EXPECT_EQ(std::memcmp(&record, &empty, sizeof record), 0);

  setUp("4k3/8/8/3pP3/8/8/8/4K3w", "- - - -", "d6");
  // An en-passant capture is found, and it records no captured piece.
  findGeneratedMove(sq("e5"), sq("d6"), 0, record);
  EXPECT_EQ(moveName(record), "e5d6");
  EXPECT_EQ(record.captured, emptySquare);
}

TEST_F(MovesGeneration, PromotionCodeFromOutsideIsGated) {
  // A code is applied only to a record that already promotes, and only when it names a knight,
  // bishop or rook of that record's colour. Kings, pawns, 0, 0xFF and codes of the other colour
  // leave the queen in place.
  MoveRecord promotion{};
  promotion.promotion = whiteQueen;
  MoveRecord plain{};
  struct Case {
    MoveRecord record;
    uint8_t code;
    bool applied;
    uint8_t result;
  };
  const Case cases[] = {
      {promotion, whiteKnight, true, whiteKnight}, {promotion, whiteRook, true, whiteRook},
      {promotion, blackKnight, false, whiteQueen}, {promotion, whiteKing, false, whiteQueen},
      {promotion, whitePawn, false, whiteQueen},   {promotion, 0, false, whiteQueen},
      {promotion, 0xFF, false, whiteQueen},        {plain, whiteQueen, false, 0},
  };
  for (const Case& c : cases) {
    MoveRecord record = c.record;
    EXPECT_EQ(applyPromotionCode(record, c.code), c.applied) << int(c.code);
    EXPECT_EQ(record.promotion, c.result) << int(c.code);
  }
  MoveRecord black{};
  black.promotion = blackQueen;
  EXPECT_TRUE(applyPromotionCode(black, blackBishop));
  EXPECT_EQ(black.promotion, blackBishop);
  EXPECT_FALSE(applyPromotionCode(black, whiteBishop));
}

}  // namespace
