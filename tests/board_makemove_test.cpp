// Making and unmaking single moves: key and pawn-key rules, castling in both variants, castling
// rights, the lazy undo record, and the attack and pseudo-legality tests.
#include "engine/settings.h"
#include "tests/moves_support.h"

namespace {

using namespace moves_test;

// Returns the first rank of a colour as placement text ("R3K2R").
std::string rankText(int firstRank) {
  // Writes one rank as placement text, turning runs of empty squares into a digit: a1 rook, three
  // empty, e1 king, two empty, h1 rook gives "R3K2R".
  std::string text;
  int empty = 0;
  for (int file = 0; file < 8; ++file) {
    // firstRank is 0 for White's first rank and 112 for Black's.
    const uint8_t c = position.board[firstRank + file + boardOffset];
    const char* letters = "PNBRQKpnbrqk";
    const uint8_t codes[12] = {whitePawn, whiteKnight, whiteBishop, whiteRook, whiteQueen, whiteKing,
                               blackPawn, blackKnight, blackBishop, blackRook, blackQueen, blackKing};
    char letter = 0;
    // Any code not in the table counts as empty, the empty square included.
    for (int i = 0; i < 12; ++i)
      if (codes[i] == c) letter = letters[i];
    if (letter == 0) {
      ++empty;
      continue;
    }
    // A run of empties is written only when a man ends it, or below when the rank ends.
    if (empty > 0) text += static_cast<char>('0' + empty);
    empty = 0;
    text += letter;
  }
  if (empty > 0) text += static_cast<char>('0' + empty);
  return text;
}

class MovesMakeUnmake : public ::testing::Test {
protected:
  void SetUp() override { resetBoardState(); }

  // Finds a move by name among the generated moves of the position.
  MoveRecord move(const std::string& name) {
    // Looks the name up among all generated moves. Without a match the test records a failure and
    // carries on with a record whose from is noMove.
    MoveList list;
    generateMoves(list);
    for (int i = 0; i < list.count; ++i)
      if (moveName(list.moves[i]) == name) return list.moves[i];
    ADD_FAILURE() << "no move " << name;
    MoveRecord none{};
    none.from = noMove;
    return none;
  }

  // Makes a move, checks the rebuild, the key rule and the key read ahead of the move, and returns
  // the position before it.
  Position makeChecked(const MoveRecord& m) {
    const Position before = position;
    // The mover is read first because the move empties its square.
    const uint8_t mover = position.board[m.from + boardOffset];
    const bool white = position.sideToMove == 1;
    // keyLowAfter predicts the key before the move; it must agree with what makeMove writes.
    const uint32_t predictedKeyLow = keyLowAfter(m);
    makeMove(m);
    EXPECT_EQ(position.keyLow, predictedKeyLow) << moveName(m);
    const char* why = "";
    EXPECT_TRUE(isPositionConsistent(&why)) << moveName(m) << ": " << why;
    // keyChange recomputes the XOR the move should apply, checked for both key words.
    EXPECT_EQ(position.keyLow, before.keyLow ^ keyChange(zobristLow, m, mover, white)) << moveName(m);
    EXPECT_EQ(position.keyHigh, before.keyHigh ^ keyChange(zobristHigh, m, mover, white)) << moveName(m);
    return before;
  }

  void unmakeChecked(const MoveRecord& m, const Position& before) {
    // Unmaking must restore every field that positionDifference compares.
    unmakeMove(m);
    EXPECT_EQ(positionDifference(before, position), "") << moveName(m);
  }
};

TEST_F(MovesMakeUnmake, PawnDoublePushFromTheStart) {
  const MoveRecord e4 = move("e2e4");
  const Position before = makeChecked(e4);
  // The en passant square is set after a double push even though no Black pawn could take.
  EXPECT_EQ(position.enPassantSquare, sq("e3"));
  EXPECT_EQ(position.halfMoveClock, 0);
  EXPECT_EQ(position.sideToMove, 0);
  // The pawn key adds and subtracts its entries instead of XOR-ing them.
  EXPECT_EQ(position.pawnKey, before.pawnKey - zobristLow[whitePawn][sq("e2")] + zobristLow[whitePawn][sq("e4")]);
  // Only three terms change keyLow: the pawn leaving e2, the pawn arriving on e4, and 1 for the
  // side. The new en passant square adds nothing.
  EXPECT_EQ(position.keyLow, before.keyLow ^ zobristLow[whitePawn][sq("e2")] ^ zobristLow[whitePawn][sq("e4")] ^ 1u);
  unmakeChecked(e4, before);
}

TEST_F(MovesMakeUnmake, KnightTourBackGivesTheStartKeys) {
  const Position start = position;
  const MoveRecord f3 = move("g1f3");
  makeChecked(f3);
  EXPECT_EQ(position.halfMoveClock, 1);
  EXPECT_EQ(position.enPassantSquare, noEnPassant);
  // The moved knight keeps its list slot: b1 stays first, and the g1 knight, now on f3, stays
  // second.
  EXPECT_EQ(position.whiteKnights[0], sq("b1"));
  EXPECT_EQ(position.whiteKnights[1], sq("f3"));
  for (const char* name : {"g8f6", "f3g1", "f6g8"}) makeChecked(move(name));
  // After four knight moves the men and side are back, so both keys match the start. Only the
  // clock differs at 4, and clearing it leaves no difference.
  EXPECT_EQ(position.keyLow, start.keyLow);
  EXPECT_EQ(position.keyHigh, start.keyHigh);
  EXPECT_EQ(position.halfMoveClock, 4);
  position.halfMoveClock = 0;
  EXPECT_EQ(positionDifference(start, position), "");
}

TEST_F(MovesMakeUnmake, EnPassantKeepsTheVictimInTheKeys) {
  setUp("4k3/8/8/3pP3/8/8/8/4K3w", "- - - -", "d6");
  const MoveRecord capture = move("e5d6");
  // The capture record holds emptySquare because d6 is empty; the pawn taken stands on d5.
  EXPECT_EQ(capture.captured, emptySquare);
  const Position before = makeChecked(capture);
  EXPECT_EQ(position.board[sq("d5") + boardOffset], emptySquare);
  EXPECT_EQ(position.blackCounts[0], 0);
  EXPECT_EQ(position.blackMen, 1);
  EXPECT_EQ(position.blackMaterial, 0);
  EXPECT_EQ(position.blackPawnsOnFile[3], 0);
  EXPECT_EQ(position.whitePawnsOnFile[3], 1);
  EXPECT_EQ(position.whitePawnsOnFile[4], 0);
  // With the Black pawn gone, the pawn key is the entry of the one White pawn left, on d6.
  EXPECT_EQ(position.pawnKey, zobristLow[whitePawn][sq("d6")]);
  EXPECT_EQ(position.halfMoveClock, 0);
  unmakeChecked(capture, before);
}

TEST_F(MovesMakeUnmake, CapturePromotionAndUnderpromotion) {
  setUp("1r2k3/P7/8/8/8/8/8/4K3w", "- - - -");
  // Two captures on b8 and two pushes to a8, each promoting to a different piece.
  for (const char* name : {"a7b8q", "a7b8n", "a7a8r", "a7a8b"}) {
    const MoveRecord m = move(name);
    const Position before = makeChecked(m);
    EXPECT_EQ(position.whiteCounts[0], 0);
    // Material is the promoted piece's value alone, since kings are not counted. Black keeps the
    // rook's value only when b8 was not taken.
    EXPECT_EQ(position.whiteMaterial, pieceValue[m.promotion]);
    EXPECT_EQ(position.blackMaterial, m.captured == blackRook ? 0 : rookValue);
    // No pawns remain, so the pawn key is 0.
    EXPECT_EQ(position.pawnKey, 0u);
    unmakeChecked(m, before);
  }
  // The last promotion is made and kept, then checked once more without unmaking.
  const MoveRecord queen = move("a7b8q");
  makeChecked(queen);
  EXPECT_EQ(position.whiteMaterial, queenValue);
  EXPECT_EQ(position.blackMaterial, 0);
}

TEST_F(MovesMakeUnmake, CastlingRightsFollowKingsAndRooks) {
  setUp("r3k2r/8/8/8/8/8/8/R3K2Rw");
  // The rights come from the rooks and kings standing on their squares.
  EXPECT_EQ(std::vector<int>(position.castlingRooks, position.castlingRooks + 4),
            (std::vector<int>{sq("a1"), sq("h1"), sq("a8"), sq("h8")}));
  const Position start = position;
  struct Case {
    const char* move;
    std::vector<int> rights;
  };
  // Entries run White queen-side, White king-side, Black queen-side, Black king-side.
  const Case cases[] = {
      {"a1a8", {noSquare, sq("h1"), noSquare, sq("h8")}},  // leaves its square and takes one
      {"h1h8", {sq("a1"), noSquare, sq("a8"), noSquare}},
      {"a1b1", {noSquare, sq("h1"), sq("a8"), sq("h8")}},
      {"e1f1", {noSquare, noSquare, sq("a8"), sq("h8")}},
      {"e1g1/1", {noSquare, noSquare, sq("a8"), sq("h8")}},
  };
  // A king move clears both of its side's entries, and so does castling, named "/1" for the
  // king-side.
  for (const Case& c : cases) {
    const MoveRecord m = move(c.move);
    const Position before = makeChecked(m);
    EXPECT_EQ(std::vector<int>(position.castlingRooks, position.castlingRooks + 4), c.rights) << c.move;
    unmakeChecked(m, before);
  }
  EXPECT_EQ(positionDifference(start, position), "");
}

TEST_F(MovesMakeUnmake, UndoRecordIsFilledOncePerPosition) {
  const Position start = position;
  const MoveRecord a = move("e2e4"), b = move("d2d4");
  // pending 1 marks an undo record not yet filled for the position at that depth.
  EXPECT_EQ(undoStack[0].pending, 1);
  makeMove(a);
  EXPECT_EQ(undoTop, 1);
  // Making a move fills the record of the position it leaves and opens the next record as pending.
  EXPECT_EQ(undoStack[0].pending, 0);
  EXPECT_EQ(undoStack[1].pending, 1);
  const UndoRecord saved = undoStack[0];
  unmakeMove(a);
  EXPECT_EQ(undoTop, 0);
  // Unmaking leaves the record filled, so making b from the same position keeps it: its bytes
  // match those saved after a.
  EXPECT_EQ(undoStack[0].pending, 0);
  makeMove(b);
  EXPECT_EQ(std::memcmp(&saved, &undoStack[0], sizeof saved), 0);
  unmakeMove(b);
  EXPECT_EQ(positionDifference(start, position), "");
}

// Castling in standard and Fischer random chess: which records exist, and what making them does.
struct CastlingCase {
  const char* setUp;
  const char* rights;     // castling rook entries, as for setUp
  const char* castles;    // castling records of the quiet generator
  const char* rankAfter;  // first rank after making the first of them
};

// Prints a case by its set-up, so that a failure names the position.
void PrintTo(const CastlingCase& c, std::ostream* out) { *out << c.setUp << " [" << c.rights << "]"; }

class MovesCastling : public ::testing::TestWithParam<CastlingCase> {
protected:
  void SetUp() override { resetBoardState(); }
};

TEST_P(MovesCastling, RecordsAndTheirMoves) {
  const CastlingCase& c = GetParam();
  setUp(c.setUp, c.rights);
  MoveList list;
  generateQuietMoves(list);
  std::string castles;
  std::vector<MoveRecord> records;
  for (int i = 0; i < list.count; ++i)
    if (list.moves[i].castling != 0) {
      // Records are collected in generation order, so c.castles also pins the king-side record
      // before the queen-side one.
      castles += (castles.empty() ? "" : " ") + moveName(list.moves[i]);
      records.push_back(list.moves[i]);
    }
  EXPECT_EQ(castles, c.castles);
  // generateMoves ends with the same castling records.
  MoveList all;
  generateMoves(all);
  std::string allCastles;
  for (int i = 0; i < all.count; ++i)
    if (all.moves[i].castling != 0) allCastles += (allCastles.empty() ? "" : " ") + moveName(all.moves[i]);
  EXPECT_EQ(allCastles, c.castles);

  for (size_t i = 0; i < records.size(); ++i) {
    const MoveRecord& m = records[i];
    const Position before = position;
    makeMove(m);
    const char* why = "";
    EXPECT_TRUE(isPositionConsistent(&why)) << why;
    if (i == 0) {
      // Only the first record's rank is checked; rank 0 is White's first rank.
      EXPECT_EQ(rankText(0), c.rankAfter);
    }
    // Only the king's entries, the move bit and the wing constant change the keys.
    const uint32_t wing = m.castling == 1 ? 4u : 8u;
    // When the king does not move, as in "c1c1/2", its two entries cancel and the keys change by 1
    // ^ wing alone.
    EXPECT_EQ(position.keyLow, before.keyLow ^ zobristLow[whiteKing][m.from] ^ zobristLow[whiteKing][m.to] ^ 1u ^ wing);
    EXPECT_EQ(position.keyHigh,
              before.keyHigh ^ zobristHigh[whiteKing][m.from] ^ zobristHigh[whiteKing][m.to] ^ 1u ^ wing);
    // Both White rights go, whichever wing was castled.
    EXPECT_EQ(position.castlingRooks[0], noSquare);
    EXPECT_EQ(position.castlingRooks[1], noSquare);
    EXPECT_EQ(position.whiteKingSquare, m.to);
    unmakeMove(m);
    EXPECT_EQ(positionDifference(before, position), "") << moveName(m);
  }
}

const CastlingCase castlingCases[] = {
    // Standard chess: an attack on d1 stops only the long castling, one on e1 both; attacks on
    // the king's destination or on b1 are left to the king test after the move.
    {"4k3/8/8/8/8/8/8/R3K2Rw", "a1 h1 - -", "e1g1/1 e1c1/2", "R4RK1"},
    {"3rk3/8/8/8/8/8/8/R3K2Rw", "a1 h1 - -", "e1g1/1", "R4RK1"},
    {"2r1k3/8/8/8/8/8/8/R3K2Rw", "a1 h1 - -", "e1g1/1 e1c1/2", "R4RK1"},
    {"1r2k3/8/8/8/8/8/8/R3K2Rw", "a1 h1 - -", "e1g1/1 e1c1/2", "R4RK1"},
    {"4k1r1/8/8/8/8/8/8/R3K2Rw", "a1 h1 - -", "e1g1/1 e1c1/2", "R4RK1"},
    {"4r3/8/3k4/8/8/8/8/R3K2Rw", "a1 h1 - -", "", ""},
    {"4k3/8/8/8/8/8/8/RN2K1NRw", "a1 h1 - -", "", ""},
    // Fischer random chess.
    {"4k3/8/8/8/8/8/8/RK6w", "a1 - - -", "b1c1/2", "2KR4"},
    {"4k3/8/8/8/8/8/8/RKN5w", "a1 - - -", "", ""},
    {"4k3/8/8/8/8/8/8/RK1N4w", "a1 - - -", "", ""},
    {"4k3/8/8/8/8/8/8/R1K5w", "a1 - - -", "c1c1/2", "2KR4"},
    {"4k3/8/8/8/8/8/8/RNK5w", "a1 - - -", "", ""},
    {"4k3/8/8/8/8/8/8/R1KN4w", "a1 - - -", "", ""},
    {"4k3/8/8/8/8/8/8/1RK5w", "b1 - - -", "c1c1/2", "2KR4"},
    {"4k3/8/8/8/8/8/8/NRK5w", "b1 - - -", "c1c1/2", "N1KR4"},
    {"4k3/8/8/8/8/8/8/1RKN4w", "b1 - - -", "", ""},
    {"4k3/8/8/8/8/8/8/6KRw", "- h1 - -", "g1g1/1", "5RK1"},
    {"4k3/8/8/8/8/8/8/5NKRw", "- h1 - -", "", ""},
    {"4k3/8/8/8/8/8/8/5KR1w", "- g1 - -", "f1g1/1", "5RK1"},
    {"4k3/8/8/8/8/8/8/5K1Rw", "- h1 - -", "f1g1/1", "5RK1"},
    {"4k3/8/8/8/8/8/8/5KNRw", "- h1 - -", "", ""},
    {"4k3/8/8/8/8/8/8/1KR5w", "- c1 - -", "b1g1/1", "5RK1"},
    {"k3r3/8/8/8/8/8/8/1KR5w", "- c1 - -", "", ""},
    {"k5r1/8/8/8/8/8/8/1KR5w", "- c1 - -", "b1g1/1", "5RK1"},
    {"4k3/8/8/8/8/8/8/1KRN4w", "- c1 - -", "", ""},
    {"4k3/8/8/8/8/8/8/R5K1w", "a1 - - -", "g1c1/2", "2KR4"},
    {"3rk3/8/8/8/8/8/8/R5K1w", "a1 - - -", "", ""},
    {"1r2k3/8/8/8/8/8/8/R5K1w", "a1 - - -", "g1c1/2", "2KR4"},
    {"2r1k3/8/8/8/8/8/8/R5K1w", "a1 - - -", "g1c1/2", "2KR4"},
    {"k7/8/8/8/8/8/8/3KR3w", "- e1 - -", "d1g1/1", "5RK1"},
    {"k7/8/8/8/8/8/8/3KR1N1w", "- e1 - -", "", ""},
    {"k7/8/8/8/8/8/8/2RK3Rw", "c1 h1 - -", "d1g1/1 d1c1/2", "2R2RK1"},
};
// Cases are named by index, from case0 upwards.
INSTANTIATE_TEST_SUITE_P(BothVariants, MovesCastling, ::testing::ValuesIn(castlingCases),
                         [](const ::testing::TestParamInfo<CastlingCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST(MovesCastlingBlack, BlackCastlesOnItsOwnRank) {
  resetBoardState();
  // Only Black's two rights are given.
  setUp("r3k2r/8/8/8/8/8/8/4K3b", "- - a8 h8");
  MoveList list;
  generateQuietMoves(list);
  ASSERT_GE(list.count, 2);
  // The castling records end the quiet list, king-side first.
  EXPECT_EQ(moveName(list.moves[list.count - 2]) + " " + moveName(list.moves[list.count - 1]), "e8g8/1 e8c8/2");
  for (int i = list.count - 2; i < list.count; ++i) {
    const MoveRecord m = list.moves[i];
    const Position before = position;
    makeMove(m);
    // 112 is the first square of Black's rank in 0x88.
    EXPECT_EQ(rankText(112), m.castling == 1 ? "r4rk1" : "2kr3r");
    // Black's wing constants are 0x10 and 0x20, where White's are 4 and 8.
    const uint32_t wing = m.castling == 1 ? 0x10u : 0x20u;
    EXPECT_EQ(position.keyLow, before.keyLow ^ zobristLow[blackKing][m.from] ^ zobristLow[blackKing][m.to] ^ 1u ^ wing);
    unmakeMove(m);
    EXPECT_EQ(positionDifference(before, position), "");
  }
}

TEST(MovesAttacks, AttackTestsByColour) {
  resetBoardState();
  struct Case {
    const char* setUp;
    const char* square;
    bool byWhite, byBlack;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", "e1", true, false},  // own king's square
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", "e3", true, false},  // pawns
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", "h3", true, false},  // knight and pawn
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", "e4", false, false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", "c6", false, true},
      {"4Q2r/8/8/8/7k/8/8/K7w", "e8", false, true},  // the rook's ray ends on the White queen
      {"4Q2r/8/8/8/7k/8/8/K7w", "d8", true, false},
      {"4k3/8/8/8/8/2B5/8/Q3K3w", "e5", true, false},  // the bishop attacks, blocking the queen
      {"4k3/8/8/8/8/2b5/8/Q3K3w", "e5", false, true},  // a Black bishop blocks the queen's ray
      {"4k3/8/8/8/8/2b5/8/Q3K3w", "b2", true, true},
      {"R3k3/8/8/8/8/8/8/4K3b", "d8", true, true},   // rays along the last and the first rank
      {"R3k3/8/8/8/8/8/8/4K3b", "h8", false, false},
      {"4k3/8/8/8/8/8/8/r3K3w", "d1", true, true},
      {"4k3/8/8/8/8/8/8/r3K3w", "h1", false, false},
  };
  for (const Case& c : cases) {
    setUp(c.setUp);
    // Each case asks both colours, so the table covers squares attacked by neither side, by one,
    // or by both.
    EXPECT_EQ(attackedByWhite(sq(c.square)), c.byWhite) << c.setUp << " " << c.square;
    EXPECT_EQ(attackedByBlack(sq(c.square)), c.byBlack) << c.setUp << " " << c.square;
  }
  // A missing king's 127 is never attacked, and a missing king attacks nothing.
  EXPECT_FALSE(attackedByWhite(noSquare));
  EXPECT_FALSE(attackedByBlack(noSquare));
  setUp("4k3/8/8/8/8/8/8/4K3w");
  // Only the tracked square is cleared; the board still holds the White king on e1.
  position.whiteKingSquare = noSquare;
  EXPECT_FALSE(attackedByWhite(sq("a8")));
  EXPECT_FALSE(attackedByWhite(sq("h8")));
  // A king reaches exactly the squares at king distance 0 or 1, from every square to every square
  // (the other men on this board attack nothing).
  for (int king = a1; king <= h8; ++king) {
    if (!isBoardSquare(king)) continue;
    // Only whiteKingSquare moves while the board keeps the king on e1, so the assertions pin that
    // king attacks follow the tracked square alone. For example, d1 is unattacked once the king is
    // tracked on a8.
    position.whiteKingSquare = king;
    for (int s = a1; s <= h8; ++s) {
      if (!isBoardSquare(s)) continue;
      ASSERT_EQ(attackedByWhite(s), kingDistance(king, s) <= 1) << king << " " << s;
    }
  }
}

TEST(MovesAttacks, PseudoLegalityOfBareSquares) {
  resetBoardState();
  struct Case {
    const char* setUp;
    const char* ep;
    int from, to;
    bool expected;
  };
  // noMove as from, from equal to to, and bytes that are not board squares (0x7F, or a8 + 8 with
  // bit 3 set) all give false.
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/4K2Rw", nullptr, sq("e1"), sq("g1"), false},  // castling is not known here
      {"4k3/8/8/8/8/8/8/5K1Rw", nullptr, sq("f1"), sq("g1"), true},
      {"4k3/8/8/8/8/4n3/4P3/4K3w", nullptr, sq("e2"), sq("e4"), false},
      {"4k3/8/8/8/8/4P3/8/4K3w", nullptr, sq("e3"), sq("e5"), false},
      {"4k3/8/8/8/8/4P3/8/4K3w", nullptr, sq("e3"), sq("e4"), true},
      {"4k3/8/8/8/8/8/4P3/4K3w", nullptr, sq("e2"), sq("e4"), true},
      {"4k3/8/8/3pP3/8/8/8/4K3w", "d6", sq("e5"), sq("d6"), true},
      {"4k3/8/8/3pP3/8/8/8/4K3w", "d6", sq("e5"), sq("f6"), false},
      {"4k3/8/8/3pP3/8/8/8/4K3w", nullptr, sq("e5"), sq("d6"), false},
      {"4k3/8/8/8/8/8/8/4K3w", nullptr, noMove, sq("e2"), false},
      {"4k3/8/8/8/8/8/8/4K3w", nullptr, sq("e1"), sq("e1"), false},
      {"4k3/8/8/8/8/8/8/4KN2w", nullptr, sq("f1"), sq("g3"), true},
      {"4k3/8/8/8/8/8/8/4KN2w", nullptr, sq("f1"), sq("f3"), false},
      {"4k3/8/8/8/8/8/8/B3K3w", nullptr, sq("a1"), sq("h8"), true},
      {"4k3/8/8/8/8/2p5/8/B3K3w", nullptr, sq("a1"), sq("d4"), false},
      {"4k3/8/8/8/8/2p5/8/B3K3w", nullptr, sq("a1"), sq("c3"), true},
      {"4k3/8/8/8/8/8/8/R3K3w", nullptr, sq("a1"), sq("d1"), true},
      {"4k3/8/8/8/8/8/8/R3K3w", nullptr, sq("a1"), sq("f1"), false},   // own king on the way
      {"4k3/8/8/8/8/8/8/R3K3w", nullptr, sq("a1"), sq("e1"), false},   // own man on the target
      {"4k3/8/8/8/8/8/8/R3K3w", nullptr, sq("a1"), sq("b2"), false},
      {"4k3/8/8/8/8/8/8/Q3K3w", nullptr, sq("a1"), sq("b2"), true},
      {"4k3/8/8/8/8/8/8/Q3K3w", nullptr, sq("a1"), sq("b3"), false},
      {"4k3/8/8/8/8/8/8/r3K3w", nullptr, sq("a1"), sq("a2"), false},   // the other side's man
      {"4k3/p7/8/8/8/8/8/4K3b", nullptr, sq("a7"), sq("a5"), true},
      {"4k3/8/p7/8/8/8/8/4K3b", nullptr, sq("a6"), sq("a4"), false},
      {"4k3/8/8/8/8/8/8/4K3w", nullptr, sq("e1"), 0x7F, false},        // bytes that are no square
      {"4k3/8/8/8/8/8/8/R3K3w", nullptr, sq("a8") + 8, sq("a8") + 9, false},
  };
  for (const Case& c : cases) {
    // The third argument is the en passant square; nullptr gives none.
    setUp(c.setUp, nullptr, c.ep);
    EXPECT_EQ(isPseudoLegal(c.from, c.to), c.expected) << c.setUp << " " << c.from << "-" << c.to;
  }
}

}  // namespace
