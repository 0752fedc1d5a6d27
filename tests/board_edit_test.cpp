// Edit mode token by token and mirroring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/settings.h"
#include "tests/moves_support.h"

namespace {

// Each test starts from whatever resetBoardState leaves. The mirror test below expects that to be
// the start position with White to move.
class BoardEdit : public ::testing::Test {
protected:
  void SetUp() override { moves_test::resetBoardState(); }
};

// Feeds edit-mode tokens as the dispatcher routes them ("edit" saves the side, "c" toggles it).
void runEdit(const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) {
    if (token == "edit") {
      // The saved side is what leaveEditMode restores. In the first test "c" leaves Black current,
      // yet White (1) is to move after ".".
      editSavedSide = position.sideToMove;
      // Placing always begins with White's men, whatever side was to move before.
      position.sideToMove = 1;
    } else if (token == "#") {
      clearBoard();
    } else if (token == "c") {
      position.sideToMove = position.sideToMove == 1 ? 0 : 1;
    } else if (token == ".") {
      leaveEditMode();
    } else {
      placePiece(token.c_str());
    }
  }
}

// Mirrors without letting the printout reach the test output.
std::string mirrorAndCapture() {
  ::testing::internal::CaptureStdout();
  // mirrorPosition prints the mirrored board, so stdout is captured around it and handed back to
  // the tests that check the text.
  mirrorPosition();
  return ::testing::internal::GetCapturedStdout();
}

// Checks the position and the fresh record after leaving edit mode, against pinned set-up keys.
void expectConsistentWithFreshRecord(uint32_t low, uint32_t high) {
  const char* why = nullptr;
  EXPECT_TRUE(isPositionConsistent(&why)) << why;
  // The key words are pinned values for these exact men, side and rights.
  EXPECT_EQ(low, position.keyLow);
  EXPECT_EQ(high, position.keyHigh);
  // Leaving edit mode and mirroring both start a fresh record: no moves, and a key history holding
  // only the current keys.
  EXPECT_TRUE(gameMoves.empty());
  ASSERT_EQ(1u, keyHistoryLow.size());
  EXPECT_EQ(position.keyLow, keyHistoryLow[0]);
  EXPECT_EQ(position.keyHigh, keyHistoryHigh[0]);
}

}  // namespace

TEST_F(BoardEdit, PlacesMenOfTheEditColourAndDerivesRightsAtTheEnd) {
  // A stale move entry, so the test shows that leaving edit mode empties the move list.
  gameMoves.push_back(MoveRecord{});
  runEdit({"edit", "#", "Ke1", "Ra1", "c", "Ke8", "."});
  EXPECT_EQ(whiteKing, position.board[e1 + boardOffset]);
  EXPECT_EQ(whiteRook, position.board[a1 + boardOffset]);
  EXPECT_EQ(blackKing, position.board[e8 + boardOffset]);
  EXPECT_EQ(1, position.sideToMove);
  // Rights are derived on leaving. The king on e1 with a rook on a1 gives the White queen-side
  // entry; h1 is empty and Black has no rook, so the other three are noSquare.
  const uint8_t rights[4] = {a1, noSquare, noSquare, noSquare};
  EXPECT_EQ(0, std::memcmp(rights, position.castlingRooks, 4));
  // whiteMen counts the king but whiteMaterial does not, so the material is the rook's value
  // alone.
  EXPECT_EQ(2, position.whiteMen);
  EXPECT_EQ(rookValue, position.whiteMaterial);
  expectConsistentWithFreshRecord(3071642620u, 1718539428u);   // as "4k3/8/8/8/8/8/8/R3K3w"

  // "#" removes the earlier men, and "c" before the pawn makes it Black's. Neither side has a
  // king.
  runEdit({"edit", "#", "c", "Pe4", "."});
  EXPECT_EQ(blackPawn, position.board[e4 + boardOffset]);
  // Files index from 0 at a, so e is 4.
  EXPECT_EQ(1, position.blackPawnsOnFile[4]);
  EXPECT_EQ(noSquare, position.whiteKingSquare);   // edit mode accepts any placement
  expectConsistentWithFreshRecord(2963656004u, 2281983932u);
}

TEST_F(BoardEdit, UnusableTokensChangeNothing) {
  // Edit mode is left open with a White king and eight White pawns placed (a2 to h2 without e2,
  // plus e4). The tokens then tried are malformed ones, plus Ke2, Pa3 and Pe4.
  runEdit({"edit", "#", "Ke1", "Pe4", "Pa2", "Pb2", "Pc2", "Pd2", "Pf2", "Pg2", "Ph2"});
  // The whole record is compared byte for byte, so any field a refused token touched would show.
  const Position before = position;
  for (const char* token : {"pe4", "Pe9", "Pi4", "P", "Pe", "", "Xe4", "Pe4", "Ke2", "Pa3", "Qe0", "Q@1"}) {
    // Names the token in the failure output.
    SCOPED_TRACE(token);
    placePiece(token);
    EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  }
  runEdit({"Qd1x"});   // characters after the square are not read
  EXPECT_EQ(whiteQueen, position.board[d1 + boardOffset]);
}

TEST_F(BoardEdit, LeavingWithoutClearingKeepsTheMenAndRebuildsTheRest) {
  ASSERT_EQ(1, loadEPD("r3k2r/8/8/8/8/8/8/R3K2Rb"));
  // Rights are derived afresh on leaving, so a1 comes back because its rook and the king still
  // stand on their squares.
  position.castlingRooks[0] = noSquare;   // as after a rook move
  gameMoves.push_back(MoveRecord{});
  // Entries the fresh record must drop, leaving a single key pair.
  keyHistoryLow.push_back(1);
  keyHistoryHigh.push_back(2);
  runEdit({"edit", "."});
  // Black was to move before "edit" and is to move again after ".".
  EXPECT_EQ(0, position.sideToMove);
  const uint8_t rights[4] = {a1, h1, a8, h8};
  EXPECT_EQ(0, std::memcmp(rights, position.castlingRooks, 4));
  EXPECT_EQ(blackRook, position.board[h8 + boardOffset]);
  expectConsistentWithFreshRecord(2135350782u, 1244834648u);   // as the text set-up before it
}

TEST_F(BoardEdit, MirrorOfTheStartGivesTheSameBoardAndKeysWithBlackToMove) {
  const Position before = position;
  const std::string printed = mirrorAndCapture();
  EXPECT_EQ("rnbqkbnr\npppppppp\nxXxXxXxX\nXxXxXxXx\nxXxXxXxX\nXxXxXxXx\nPPPPPPPP\nRNBQKBNR\n"
            "\n-black to move\n\n",
            printed);
  // The start position maps onto itself, so board, keys, pawn key and rights stay the same and
  // only the side to move becomes Black (0).
  EXPECT_EQ(0, std::memcmp(before.board, position.board, sizeof before.board));
  EXPECT_EQ(0, position.sideToMove);
  EXPECT_EQ(before.keyLow, position.keyLow);
  EXPECT_EQ(before.keyHigh, position.keyHigh);
  EXPECT_EQ(before.pawnKey, position.pawnKey);
  EXPECT_EQ(0, std::memcmp(before.castlingRooks, position.castlingRooks, 4));
  expectConsistentWithFreshRecord(1278490460u, 956355516u);
}

TEST_F(BoardEdit, MirrorMovesEveryFieldAndTwiceRestoresTheRecordByteForByte) {
  ASSERT_EQ(1, loadEPD("r3k3/pp1n4/8/8/4P3/2N5/P6P/4K2Rb"));
  // Puts the pawn list out of board order; the mirror must carry that order over index for index,
  // as checked below.
  std::swap(position.whitePawns[0], position.whitePawns[2]);   // a list order that moves made
  // e3 mirrors to e6: 0x24 ^ 0x70 = 0x54.
  position.enPassantSquare = e3;
  position.halfMoveClock = 7;
  rebuildDerivedState();
  const Position before = position;
  gameMoves.push_back(MoveRecord{});

  mirrorAndCapture();
  EXPECT_EQ(1, position.sideToMove);
  EXPECT_EQ(e6, position.enPassantSquare);
  EXPECT_EQ(7, position.halfMoveClock);
  // Black's a8 right becomes White's a1, and White's h1 right becomes Black's h8.
  const uint8_t rights[4] = {a1, noSquare, noSquare, h8};
  EXPECT_EQ(0, std::memcmp(rights, position.castlingRooks, 4));
  EXPECT_EQ(e8, position.blackKingSquare);
  EXPECT_EQ(e1, position.whiteKingSquare);
  // Mirroring XORs each square with 0x70, which flips the rank: the White pawn on e4 (0x34)
  // becomes a Black pawn on e5 (0x44).
  EXPECT_EQ(blackPawn, position.board[e5 + boardOffset]);
  EXPECT_EQ(blackKnight, position.board[c6 + boardOffset]);
  EXPECT_EQ(whiteKnight, position.board[d2 + boardOffset]);
  EXPECT_EQ(before.whitePawns[0] ^ 0x70, position.blackPawns[0]);
  EXPECT_EQ(before.whitePawns[2] ^ 0x70, position.blackPawns[2]);
  EXPECT_EQ(before.whiteMaterial, position.blackMaterial);
  expectConsistentWithFreshRecord(3754847262u, 4096992324u);

  mirrorAndCapture();
  // A second mirror gives back every byte, the swapped pawn order included.
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  expectConsistentWithFreshRecord(1789938734u, 1107699738u);
}

TEST_F(BoardEdit, MirrorWithoutABlackKingLeavesNoWhiteKing) {
  // Ke1 is the only king, so after mirroring it is Black's on e8 and White has none.
  runEdit({"edit", "#", "Ke1", "Nb1", "."});
  mirrorAndCapture();
  EXPECT_EQ(noSquare, position.whiteKingSquare);
  EXPECT_EQ(e8, position.blackKingSquare);
  EXPECT_EQ(blackKnight, position.board[b8 + boardOffset]);
  expectConsistentWithFreshRecord(2902384466u, 426510146u);
}
