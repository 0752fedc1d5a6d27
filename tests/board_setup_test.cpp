// Board printout, the start position, position texts with their castling rights and refusals,
// the game record after a set-up, and the consistency check itself.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "board/board.h"
#include "engine/settings.h"
#include "tests/moves_support.h"

namespace {

class BoardSetup : public ::testing::Test {
protected:
  void SetUp() override { moves_test::resetBoardState(); }
  // Cases of PositionTextsAreAcceptedOrRefusedWithTheirSideAndRights switch chess960 on, so
  // putting it back to 0 keeps the tests after them in standard castling.
  void TearDown() override { chess960 = 0; }
};

// Captures everything printBoard writes to standard output during the call and returns it as one
// string, so a whole printout can be compared at once.
std::string printedBoard() {
  ::testing::internal::CaptureStdout();
  printBoard();
  return ::testing::internal::GetCapturedStdout();
}

// Gives the game record a few entries, as moves played in the game would.
void fakeGameHistory() {
  gameMoves.push_back(MoveRecord{});
  gameMoves.push_back(MoveRecord{});
  // Only the counts matter here, since expectFreshRecord demands exactly one key in each half;
  // these extra keys show up any set-up that leaves the old record in place.
  keyHistoryLow.push_back(11);
  keyHistoryLow.push_back(12);
  keyHistoryHigh.push_back(21);
  keyHistoryHigh.push_back(22);
}

// Checks the fresh game record that every accepted set-up leaves: it holds the set-up keys.
void expectFreshRecord() {
  EXPECT_TRUE(gameMoves.empty());
  ASSERT_EQ(1u, keyHistoryLow.size());
  ASSERT_EQ(1u, keyHistoryHigh.size());
  EXPECT_EQ(position.keyLow, keyHistoryLow[0]);
  EXPECT_EQ(position.keyHigh, keyHistoryHigh[0]);
  // The saved king squares and side must agree with the position itself right after a set-up.
  EXPECT_EQ(position.whiteKingSquare, savedWhiteKing);
  EXPECT_EQ(position.blackKingSquare, savedBlackKing);
  EXPECT_EQ(position.sideToMove, savedSide);
  // An undoTop of 0, with the first undo entry's pending flag at 1, is the undo state every
  // accepted set-up must leave.
  EXPECT_EQ(0, undoTop);
  EXPECT_EQ(1, undoStack[0].pending);
  const char* why = nullptr;
  // The reason isPositionConsistent writes into why is appended to the failure message.
  EXPECT_TRUE(isPositionConsistent(&why)) << why;
}

}  // namespace

TEST_F(BoardSetup, PrintsTheStartPositionAndTheSideToMove) {
  // Rank 8 prints first, a to h, and men print as their letters with White in upper case. Empty
  // squares print as x or X, alternating along each rank and from rank to rank, so the e4 pawn in
  // the second printout replaces an x.
  EXPECT_EQ("rnbqkbnr\npppppppp\nxXxXxXxX\nXxXxXxXx\nxXxXxXxX\nXxXxXxXx\nPPPPPPPP\nRNBQKBNR\n"
            "\n-white to move\n\n",
            printedBoard());
  // loadEPD returns 1 when it takes the text, and the trailing b gives Black the move, which the
  // printout's last line follows.
  ASSERT_EQ(1, loadEPD("k7/8/8/8/4p3/8/8/K6Qb"));
  EXPECT_EQ("kXxXxXxX\nXxXxXxXx\nxXxXxXxX\nXxXxXxXx\nxXxXpXxX\nXxXxXxXx\nxXxXxXxX\nKxXxXxXQ\n"
            "\n-black to move\n\n",
            printedBoard());
}

TEST_F(BoardSetup, StartPositionHasItsListsInOrderAndAFreshRecord) {
  fakeGameHistory();
  setupInitialPosition();
  // Piece lists end in noSquare, so memcmp over three entries checks both men, their order and the
  // terminator.
  const int32_t whiteRooks[3] = {a1, h1, noSquare}, blackKnights[3] = {b8, g8, noSquare};
  EXPECT_EQ(0, std::memcmp(whiteRooks, position.whiteRooks, sizeof whiteRooks));
  EXPECT_EQ(0, std::memcmp(blackKnights, position.blackKnights, sizeof blackKnights));
  for (int file = 0; file < 8; ++file) {
    EXPECT_EQ(a2 + file, position.whitePawns[file]);
    EXPECT_EQ(a7 + file, position.blackPawns[file]);
  }
  EXPECT_EQ(noSquare, position.whitePawns[8]);
  EXPECT_EQ(d1, position.whiteQueens[0]);
  EXPECT_EQ(noSquare, position.whiteQueens[1]);
  EXPECT_EQ(e1, position.whiteKingSquare);
  EXPECT_EQ(e8, position.blackKingSquare);
  // The king adds no material: this sum is 8 pawns, 2 each of knights, bishops and rooks, and one
  // queen, taken from 16 men.
  EXPECT_EQ(8 * pawnValue + 2 * knightValue + 2 * bishopValue + 2 * rookValue + queenValue, position.whiteMaterial);
  EXPECT_EQ(position.whiteMaterial, position.blackMaterial);
  EXPECT_EQ(16, position.whiteMen);
  // One rook square per castling right, White's pair and then Black's, with the a-side rook first
  // in each pair.
  const uint8_t rights[4] = {a1, h1, a8, h8};
  EXPECT_EQ(0, std::memcmp(rights, position.castlingRooks, 4));
  EXPECT_EQ(noEnPassant, position.enPassantSquare);
  // 1 means White to move; texts ending in b give 0.
  EXPECT_EQ(1, position.sideToMove);
  // BoardTables rebuilds these same two words from the tables, so both tests fail together if the
  // drawing or the set-up rule changes.
  EXPECT_EQ(1278490460u, position.keyLow);
  EXPECT_EQ(956355516u, position.keyHigh);
  expectFreshRecord();
}

// The keys of a set-up hash the placement alone, empty squares included, with no side term.
TEST_F(BoardSetup, SetupKeysArePinnedAndCarryNoSideToMove) {
  struct Case {
    const char* text;
    uint32_t low, high, pawnKey;
  };
  const Case cases[] = {
      {"k7/8/8/8/4p3/8/8/K6Qb", 4216723940u, 1694909096u, 3301847331u},
      {"k7/8/8/8/4p3/8/8/K6Qw", 4216723940u, 1694909096u, 3301847331u},
      {"rnbqk2r/pp3pp1/3ppn1p/2pP4/2P4B/2P5/P3PPPP/R2QKBNRw", 2997559426u, 1951406716u, 2260122424u},
      {"r3k2r/8/8/8/8/8/8/R3K2Rb", 2135350782u, 1244834648u, 0u},
      {"r3k2r/p7/8/8/8/8/7P/R3K2Rb", 607110364u, 2188287348u, 2548951768u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(1, loadEPD(c.text));
    EXPECT_EQ(c.low, position.keyLow);
    EXPECT_EQ(c.high, position.keyHigh);
    EXPECT_EQ(c.pawnKey, position.pawnKey);
    expectFreshRecord();
  }
}

TEST_F(BoardSetup, PositionTextsAreAcceptedOrRefusedWithTheirSideAndRights) {
  // noSquare is narrowed to the byte width of castlingRooks, so the expected rights compare byte
  // for byte.
  constexpr uint8_t none = noSquare;
  struct Case {
    const char* text;
    bool fischerRandom;
    int accepted;
    uint8_t side;
    uint8_t rights[4];
  };
  // Among the limits these cases pin, nine queens of one colour are taken and ten refused, while
  // nine pawns are refused. Any side character but b, a missing one included, gives White the
  // move.
  const Case cases[] = {
    {"8/8/8/8/8/8/8/8w", false, 0, 0, {}},                                // no kings
    {"k7/8/8/8/8/8/8/K7b", false, 1, 0, {none, none, none, none}},
    {"k/8/8/8/8/8/8/K7w", false, 1, 1, {none, none, none, none}},        // rank closed early
    {"r3k2r/8/8/8/8/8/8/R3K2R", false, 1, 1, {a1, h1, a8, h8}},           // text ends: White
    {"r3k2r/8/8/8/8/8/8/R3K2R", true, 1, 1, {a1, h1, a8, h8}},
    {"rk4r1/8/8/8/8/8/8/RK4R1w", true, 1, 1, {a1, g1, a8, g8}},
    {"rk4r1/8/8/8/8/8/8/RK4R1w", false, 1, 1, {none, none, none, none}},
    {"rRn1kbRr/8/8/8/8/8/8/rR2K1rRw", true, 1, 1, {b1, h1, a8, h8}},      // nearest rook of its own colour
    {"4k3/8/8/8/8/8/4K3/R6Rw", true, 1, 1, {none, none, none, none}},    // king off its first rank
    {"rnbqk2r/pp3pp1/3ppn1p/2pP4/2P4B/2P5/P3PPPP/R2QKBNRw", false, 1, 1, {a1, h1, a8, h8}},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, 1, 1, {a1, h1, a8, h8}},
    {"k7/8/8/8/8/8/8/R6Kw", false, 0, 0, {}},                             // side not to move in check
    {"k7/8/8/8/8/8/8/R6Kb", false, 1, 0, {none, none, none, none}},
    {"k7/1P6/8/8/8/8/8/7Kw", false, 0, 0, {}},                            // checked by a new pawn
    {"k7/8/1N6/8/8/8/8/7Kw", false, 0, 0, {}},                            // checked by a new knight
    {"7k/8/8/8/8/8/2n5/K7b", false, 0, 0, {}},                            // White king checked by a new knight
    {"k7/9/8/8/8/8/8/K7w", false, 0, 0, {}},                              // digit 9
    {"rnbqkbnrp/8/8/8/8/8/8/K7w", false, 0, 0, {}},                       // nine squares
    {"k7/8/8/8/8/8/8/K6/1w", false, 0, 0, {}},                            // "/" after a short first rank
    {"k7/8/8/8/8/8/8/K7/", false, 1, 1, {none, none, none, none}},       // any side character
    {"kk6/8/8/8/8/8/8/K7w", false, 0, 0, {}},                             // two Black kings
    {"k7/PPPPPPPP/P7/8/8/8/8/K7w", false, 0, 0, {}},                      // nine pawns
    {"k7/QQQQQQQQ/Q7/8/8/8/8/K7b", false, 1, 0, {none, none, none, none}},  // nine queens
    {"k7/QQQQQQQQ/QQ6/8/8/8/8/K7b", false, 0, 0, {}},                     // ten queens
    {"k7/8/8", false, 0, 0, {}},
    {"", false, 0, 0, {}},
    {"k7/8/8/8/8/8/8/K7x", false, 1, 1, {none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setupInitialPosition();
    // Loading a position other than the start means that a refused text which reset the board
    // would show in the memcmp below.
    ASSERT_EQ(1, loadEPD("r3k2r/p7/8/8/8/8/7P/R3K2Rb"));   // a previous position that is not the start
    // The record is filled after loading, so an accepted text must clear it, while a refused one
    // must keep its two moves and keys.
    fakeGameHistory();
    chess960 = c.fischerRandom;
    const Position before = position;
    const auto movesBefore = gameMoves.size();
    const auto keysBefore = keyHistoryLow;

    EXPECT_EQ(c.accepted, loadEPD(c.text));
    if (c.accepted) {
      EXPECT_EQ(c.side, position.sideToMove);
      EXPECT_EQ(0, std::memcmp(c.rights, position.castlingRooks, 4));
      EXPECT_EQ(noEnPassant, position.enPassantSquare);
      // Every accepted text starts with no en passant square and a half-move clock of 0, including
      // the text that carries its own FEN fields.
      EXPECT_EQ(0, position.halfMoveClock);
      expectFreshRecord();
    } else {
      // A refused text must leave the position exactly as it was and the record untouched.
      EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
      EXPECT_EQ(movesBefore, gameMoves.size());
      EXPECT_EQ(keysBefore, keyHistoryLow);
    }
  }
}

TEST_F(BoardSetup, PositionTextFillsListsInReadingOrder) {
  ASSERT_EQ(1, loadEPD("rnbqk2r/pp3pp1/3ppn1p/2pP4/2P4B/2P5/P3PPPP/R2QKBNRw"));
  // Reading order runs from rank 8 down to rank 1, a to h within a rank. So d5 comes before c4 and
  // c3, and then the second-rank pawns follow from a2 on.
  const int32_t pawns[9] = {d5, c4, c3, a2, e2, f2, g2, h2, noSquare};
  EXPECT_EQ(0, std::memcmp(pawns, position.whitePawns, sizeof pawns));
  // Index 2 is the c file, which holds c4 and c3.
  EXPECT_EQ(2, position.whitePawnsOnFile[2]);
  // b8 is read before f6, so f6 takes the second slot.
  EXPECT_EQ(f6, position.blackKnights[1]);
}

TEST_F(BoardSetup, PawnKeyAddsTheFirstEightSlotsOfEachPawnList) {
  ASSERT_EQ(1, loadEPD("k7/8/8/8/8/8/8/K7w"));
  EXPECT_EQ(0u, position.pawnKey);
  ASSERT_EQ(1, loadEPD("k7/8/8/8/8/8/4P3/K7w"));
  // A single pawn on e2 gives a pawn key of just its low table entry.
  EXPECT_EQ(zobristLow[whitePawn][e2], position.pawnKey);
  clearGameHistory();
  // Clearing a record that is already empty must leave it empty.
  clearGameHistory();
  EXPECT_TRUE(keyHistoryLow.empty());
}

TEST_F(BoardSetup, ConsistencyCheckNoticesEachKindOfFault) {
  // Each fault breaks one agreement the check keeps: lists against the board, the terminator slot,
  // man and material counts, pawns per file, the pawn key, attack maps, a king square, a border
  // entry, a castling rook, and the colour of the pawn lists.
  const std::function<void()> faults[] = {
    [] { position.whiteRooks[1] = noSquare; },
    [] { position.blackPawns[8] = e5; },
    [] { position.whiteMen += 1; },
    [] { position.blackMaterial -= 1; },
    [] { position.whitePawnsOnFile[3] = 0; },
    [] { position.pawnKey += 1; },
    [] { position.whiteAttackMap[f3 + boardOffset] = 0; },
    [] { position.blackAttackMap[d6 + boardOffset] += 16; },
    [] { position.board[e4 + boardOffset] = whiteKnight; },
    [] { position.board[e1 + boardOffset] = emptySquare; },
    [] { position.board[8 + boardOffset] = emptySquare; },
    [] { position.castlingRooks[2] = a1; },
    [] { std::swap(position.whitePawns[0], position.blackPawns[0]); },
  };
  const char* why = nullptr;
  // The untouched position from SetUp must pass first, so each failure below comes from its own
  // fault alone.
  ASSERT_TRUE(isPositionConsistent(&why)) << why;
  int index = 0;
  for (const auto& fault : faults) {
    // A fresh start position for each fault keeps the faults from adding up.
    setupInitialPosition();
    fault();
    EXPECT_FALSE(isPositionConsistent()) << "fault " << index;
    ++index;
  }
}
