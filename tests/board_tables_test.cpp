// Start-up tables and Zobrist keys: the generator and drawing order rebuilt independently here,
// pinned key values, and the constant tables.
#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/moves_support.h"

namespace {

class BoardTables : public ::testing::Test {
protected:
  void SetUp() override { moves_test::resetBoardState(); }
};

// A second build of the shuffled minimal standard generator, written from the rules alone.
struct ReferenceGenerator {
  int64_t word = 1;
  int64_t held = 0;
  int64_t shuffle[32] = {};

  // 16807 times a word below 2^31 stays under 2^46, so the plain 64-bit product and modulus give
  // the exact step.
  void step() { word = (16807 * word) % 2147483647; }   // exact in 64 bits, no Schrage needed

  double next() {
    // The first call warms the generator up with 40 steps, the last 32 of which fill the shuffle
    // table; held then takes the final word, stored in shuffle[0].
    if (held == 0) {
      for (int j = 39; j >= 0; --j) {
        step();
        if (j < 32) shuffle[j] = word;
      }
      held = shuffle[0];
    }
    step();
    // held is below 2^31 and 67108864 is 2^26, so j falls in 0 to 31. The previous output picks
    // which slot to hand out next and refill with the new word.
    const int j = static_cast<int>(held / 67108864);
    held = shuffle[j];
    shuffle[j] = word;
    const double value = static_cast<double>(held) * (1.0 / 2147483647);
    // The value is scaled into (0, 1) and capped just below 1.0.
    return value < 1.0 - 1.2e-7 ? value : 1.0 - 1.2e-7;
  }
};

// Maps a draw r to (1 - r - r) * 2^31 and keeps its low 32 bits through int32. For example, r =
// 0.25 gives 1073741824, while r = 0.75 gives -2^30, which wraps to 3221225472.
uint32_t referenceWord(double r) {
  double t = 1.0 - r;
  // The two subtractions fix the order of rounding, and the memcmp in the test requires the same
  // words bit for bit.
  t -= r;
  t *= 2147483648.0;
  return static_cast<uint32_t>(static_cast<int32_t>(t));
}

struct ReferenceTables {
  // One word per piece code and 0x88 index; indices off the board stay 0.
  uint32_t low[256][128] = {};
  uint32_t high[256][128] = {};
};

// Fills both tables by the drawing order: per code, ten columns per rank, border columns discarded.
void buildReferenceTables(ReferenceTables& tables) {
  ReferenceGenerator generator;
  for (int code = 0; code < 256; ++code)
    for (int i = 21; i <= 98; ++i) {
      const double first = generator.next();
      const double second = generator.next();
      if (i % 10 == 0 || i % 10 == 9) continue;
      // Converts the ten-wide index to 0x88: i = 21 gives 0 (a1), i = 35 gives 16 + 4 (e2), and i
      // = 98 gives 119 (h8).
      const int square = 16 * (i / 10 - 2) + (i % 10 - 1);
      // The first draw for each square goes to the high word, the second to the low.
      tables.high[code][square] = referenceWord(first);
      tables.low[code][square] = referenceWord(second);
    }
}

}  // namespace

TEST_F(BoardTables, ZobristTablesMatchAnIndependentBuildOfTheGenerator) {
  // static keeps the two 128 KB tables off the stack.
  static ReferenceTables reference;
  buildReferenceTables(reference);
  EXPECT_EQ(0, std::memcmp(reference.low, zobristLow, sizeof reference.low));
  EXPECT_EQ(0, std::memcmp(reference.high, zobristHigh, sizeof reference.high));

  // The first two draws go to code 0 on a1, high word first.
  ReferenceGenerator generator;
  const uint32_t firstWord = referenceWord(generator.next());
  const uint32_t secondWord = referenceWord(generator.next());
  EXPECT_EQ(firstWord, zobristHigh[0][a1]);
  EXPECT_EQ(secondWord, zobristLow[0][a1]);
  EXPECT_EQ(360780015u, zobristHigh[0][a1]);
  EXPECT_EQ(1752497449u, zobristLow[0][a1]);
  EXPECT_EQ(1799567591u, zobristHigh[emptySquare][e4]);
  EXPECT_EQ(1560562417u, zobristLow[255][h8]);

  // A second start-up draws the same tables again (the generator starts fresh).
  initTables();
  EXPECT_EQ(0, std::memcmp(reference.low, zobristLow, sizeof reference.low));
  EXPECT_EQ(0, std::memcmp(reference.high, zobristHigh, sizeof reference.high));
}

TEST_F(BoardTables, NonSquaresHoldZeroAndEmptySquaresAreHashed) {
  for (int code = 0; code < 256; ++code)
    for (int index = 0; index < 128; ++index) {
      // A non-zero index & 0x88 marks an index off the board, and every code must hash those as 0.
      if ((index & 0x88) == 0) continue;
      ASSERT_EQ(0u, zobristLow[code][index]) << code << " " << index;
      ASSERT_EQ(0u, zobristHigh[code][index]) << code << " " << index;
    }
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    // The empty-square code has non-zero words, so empty squares change the keys just as men do.
    EXPECT_NE(0u, zobristLow[emptySquare][square]);
    EXPECT_NE(0u, zobristHigh[emptySquare][square]);
  }
}

TEST_F(BoardTables, StartPositionKeysFollowTheSetupRuleAndArePinned) {
  static ReferenceTables reference;
  buildReferenceTables(reference);
  // A set-up key XORs every board square's entry, empty squares included, into these two fixed
  // starting words.
  uint32_t low = 1234567890u, high = 1357902468u;
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    // board is stored boardOffset entries ahead of its 0x88 index.
    const uint8_t code = position.board[square + boardOffset];
    low ^= reference.low[code][square];
    high ^= reference.high[code][square];
  }
  uint32_t pawns = 0;
  // The pawn key adds the low entries of the sixteen pawns modulo 2^32 instead of XORing them.
  for (int file = 0; file < 8; ++file) pawns += reference.low[whitePawn][a2 + file] + reference.low[blackPawn][a7 + file];
  EXPECT_EQ(low, position.keyLow);
  EXPECT_EQ(high, position.keyHigh);
  EXPECT_EQ(pawns, position.pawnKey);
  EXPECT_EQ(1278490460u, position.keyLow);
  EXPECT_EQ(956355516u, position.keyHigh);
  EXPECT_EQ(2578629868u, position.pawnKey);
}

TEST_F(BoardTables, KnightsThereAndBackReturnToTheKeysAfterThePawnMoves) {
  auto play = [](int from, int to) {
    MoveRecord move{};
    move.from = static_cast<uint8_t>(from);
    move.to = static_cast<uint8_t>(to);
    // The captured code is read before makeMove changes the board.
    move.captured = position.board[to + boardOffset];
    makeMove(move);
  };
  const uint32_t startLow = position.keyLow, startHigh = position.keyHigh;
  play(e2, e4);
  play(e7, e5);
  // Two flips of bit 0 cancel; the pawn entries at both squares stay in the keys.
  const uint32_t pawnsLow = startLow ^ zobristLow[whitePawn][e2] ^ zobristLow[whitePawn][e4] ^
                            zobristLow[blackPawn][e7] ^ zobristLow[blackPawn][e5];
  const uint32_t pawnsHigh = startHigh ^ zobristHigh[whitePawn][e2] ^ zobristHigh[whitePawn][e4] ^
                             zobristHigh[blackPawn][e7] ^ zobristHigh[blackPawn][e5];
  EXPECT_EQ(pawnsLow, position.keyLow);
  EXPECT_EQ(pawnsHigh, position.keyHigh);
  const uint32_t pawnKey = position.pawnKey;
  // The knights go out and back, so the keys must return to their value after the pawn moves, and
  // the pawn key, which takes no knight entries, must end where it was.
  play(g1, f3);
  play(g8, f6);
  play(f3, g1);
  play(f6, g8);
  EXPECT_EQ(pawnsLow, position.keyLow);
  EXPECT_EQ(pawnsHigh, position.keyHigh);
  EXPECT_EQ(pawnKey, position.pawnKey);
  const char* why = nullptr;
  EXPECT_TRUE(isPositionConsistent(&why)) << why;
}

TEST_F(BoardTables, KingDangerDirectionAndMaterialValues) {
  // The first twelve entries are pinned one by one, and later entries by two samples.
  const int32_t danger[12] = {0, 3, 13, 26, 40, 55, 69, 82, 95, 106, 117, 127};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(danger[i], kingDanger[i]) << i;
  EXPECT_EQ(288, kingDanger[50]);
  EXPECT_EQ(353, kingDanger[99]);

  struct DirectionCase { int from, to, step; };
  const DirectionCase directions[] = {
    {a1, c3, 17}, {c3, e1, -15}, {a1, b3, 0}, {e4, e4, 0}, {a1, h1, 1}, {h1, a1, -1},
    {a8, a1, -16}, {a1, h8, 17}, {h1, a8, 15}, {h8, a1, -17}, {e4, b7, 15}, {a1, b2, 17}, {a1, c2, 0},
  };
  // directionTable takes the 0x88 difference plus directionOffset and gives the step of the line
  // through both squares, or 0. For example, a1 to c3 differs by 34, two steps of 17; c3 to e1 by
  // -30, two of -15; a1 to b3 by 33, which lies on no line.
  for (const DirectionCase& c : directions)
    EXPECT_EQ(c.step, directionTable[c.to - c.from + directionOffset]) << c.from << "->" << c.to;
  // Every non-zero entry walks from a to b in whole steps.
  for (int d = -119; d <= 119; ++d) {
    const int step = directionTable[d + directionOffset];
    if (step == 0) continue;
    // A non-zero step reaches its target in 1 to 7 whole steps, the most a line on the board
    // allows.
    EXPECT_TRUE(d % step == 0 && d / step > 0 && d / step <= 7) << d;
  }

  EXPECT_EQ(380, maxMinorValue);
  EXPECT_EQ(2800, drawMaterialLimit);
  EXPECT_EQ(pawnValue, pieceValue[blackPawn]);
  EXPECT_EQ(queenValue, pieceValue[whiteQueen]);
  EXPECT_EQ(0, pieceValue[whiteKing]);
  EXPECT_EQ(0, pieceValue[emptySquare]);
}

TEST_F(BoardTables, SquareTablesKeepTheirAsymmetriesAndBlackMirrorsWhite) {
  EXPECT_EQ(0, knightSquareTable[whiteTable][f1]);
  EXPECT_EQ(-15, knightSquareTable[whiteTable][e1]);
  EXPECT_EQ(-15, knightSquareTable[whiteTable][b4]);
  EXPECT_EQ(-5, knightSquareTable[whiteTable][g4]);
  EXPECT_EQ(5, bishopSquareTable[whiteTable][e2]);
  EXPECT_EQ(0, bishopSquareTable[whiteTable][d2]);
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    // square ^ 0x70 keeps the file and turns rank r into 7 - r, so e2 maps to e7, and Black's
    // tables must mirror White's.
    EXPECT_EQ(knightSquareTable[whiteTable][square], knightSquareTable[blackTable][square ^ 0x70]);
    EXPECT_EQ(bishopSquareTable[whiteTable][square], bishopSquareTable[blackTable][square ^ 0x70]);
  }
  EXPECT_EQ(0, knightSquareTable[whiteTable][noSquare]);   // a missing king reads inside the table

  EXPECT_EQ(1, outpostSquares[whiteTable][c3]);
  EXPECT_EQ(1, outpostSquares[blackTable][f6]);
  EXPECT_EQ(0, outpostSquares[whiteTable][b3]);
  EXPECT_EQ(0, outpostSquares[blackTable][c7]);
  EXPECT_EQ(0, uncastledSquares[whiteTable][g1]);
  EXPECT_EQ(0, uncastledSquares[whiteTable][c2]);
  EXPECT_EQ(1, uncastledSquares[whiteTable][e1]);
  EXPECT_EQ(1, uncastledSquares[whiteTable][a3]);
  EXPECT_EQ(0, uncastledSquares[blackTable][b8]);
  EXPECT_EQ(1, uncastledSquares[blackTable][d8]);

  EXPECT_EQ(5, kingShelterTable[whiteTable][3][whitePawn]);
  EXPECT_EQ(5, kingShelterTable[blackTable][3][blackPawn]);
  EXPECT_EQ(0, kingShelterTable[whiteTable][3][blackPawn]);
  EXPECT_EQ(3, kingShelterTable[whiteTable][3][whiteBishop]);
  EXPECT_EQ(1, kingShelterTable[blackTable][7][blackQueen]);
  EXPECT_EQ(0, kingShelterTable[whiteTable][0][whiteKing]);

  EXPECT_EQ(100, passedPawnBonus[6]);
  EXPECT_EQ(50, connectedPasserBonus[6]);
  EXPECT_EQ(80, passerKingNearBonus[6]);
}
