// Game end and draw rules: decides after a game move whether the game is over and prints the
// result line; and the legality test of one move. Runs on the thread of its caller (think
// driver or move input), one at a time.
#include <cstddef>

#include "board/board.h"
#include "engine/output.h"

namespace {

// Tells whether the king on square is attacked by the other colour; a missing king is not.
bool kingAttacked(int square, bool byWhite) {
  if (square == noSquare) return false;
  return byWhite ? attackedByWhite(square) : attackedByBlack(square);
}

// Tells whether an entry of the game record had the current castling rights and en-passant
// square: the keys leave both out, and a claim that counts positions differing in them is false.
bool sameRights(size_t entry) {
  if (entry >= rightsHistory.size()) return false;
  const PositionRights& rights = rightsHistory[entry];
  for (int i = 0; i < 4; ++i)
    if (rights.castlingRooks[i] != position.castlingRooks[i]) return false;
  return rights.enPassantSquare == position.enPassantSquare;
}

// Counts the game positions, the current one included, that equal the current one in both key
// words, the castling rights and the en-passant square.
int countRepetitions() {
  int count = 0;
  const size_t entries = keyHistoryLow.size();
  for (size_t i = 0; i < entries && i < keyHistoryHigh.size(); ++i) {
    if (keyHistoryLow[i] == position.keyLow && keyHistoryHigh[i] == position.keyHigh && sameRights(i)) ++count;
  }
  return count;
}

// Tells whether neither side can mate: two bare kings, or a lone minor piece against a bare king.
bool insufficientMaterial() {
  const Position& p = position;
  if (p.whiteMen == 1 && p.blackMen == 1) return true;
  if (p.whiteMen == 2 && p.blackMen == 1 && (p.whiteCounts[1] == 1 || p.whiteCounts[2] == 1)) return true;
  if (p.blackMen == 2 && p.whiteMen == 1 && (p.blackCounts[1] == 1 || p.blackCounts[2] == 1)) return true;
  return false;
}

// Tells whether the side to move has a legal move; tries every generated move, as the rule says.
bool hasLegalMove() {
  generateMoves(scratchMoveList);
  const int count = scratchMoveList.count;
  bool legal = false;
  for (int i = 0; i < count; ++i) {
    // Copy first: makeMove may not rely on the list staying untouched.
    const MoveRecord move = scratchMoveList.moves[i];
    if (!leavesOwnKingAttacked(move)) legal = true;
  }
  return legal;
}

}  // namespace

// Tells whether a pseudo-legal move of the side to move leaves its own king attacked (a missing
// king never is); the position is as before afterwards.
bool leavesOwnKingAttacked(const MoveRecord& move) {
  const bool whiteMoves = position.sideToMove == 1;
  makeMove(move);
  const bool attacked = whiteMoves ? kingAttacked(position.whiteKingSquare, false)
                                   : kingAttacked(position.blackKingSquare, true);
  unmakeMove(move);
  return attacked;
}

// Prints the result line when the game is over and tells whether it printed one.
bool checkGameEnd(bool claim) {
  if (claim) {
    if (position.halfMoveClock >= 100) {
      sendToGui("I want to claim a draw by 50-moves-rule!");
      sendToGui("1/2-1/2 {Draw by 50-moves-rule}");
      return true;
    }
    if (countRepetitions() >= 3) {
      sendToGui("I want to claim a draw by third-time-repetition!");
      sendToGui("1/2-1/2 {Draw by repetition}");
      return true;
    }
  }
  if (insufficientMaterial()) {
    sendToGui("1/2-1/2 {Draw by insufficient material}");
    return true;
  }
  if (hasLegalMove()) return false;
  if (position.sideToMove == 0 && kingAttacked(position.blackKingSquare, true)) {
    sendToGui("1-0 {White mates}");
  } else if (position.sideToMove == 1 && kingAttacked(position.whiteKingSquare, false)) {
    sendToGui("0-1 {Black mates}");
  } else {
    sendToGui("1/2-1/2 {Stalemate}");
  }
  return true;
}
