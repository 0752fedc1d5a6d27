// The null move: its permission by material, side and last move, and the null-move step of an
// alpha-beta node. Main thread.
#include "search/search.h"

#include "eval/eval.h"

namespace {

constexpr int pawnIndex = 0;

// Passes the move to the other side without touching the board; the undo record saved here
// already holds exactly what the unmake restores.
void makeNullMove(PlyRecord& record, uint8_t& savedEnPassant) {
  saveUndoState();
  record.nullMoveActive = 1;
  position.sideToMove = static_cast<uint8_t>(1 - position.sideToMove);
  savedEnPassant = position.enPassantSquare;
  position.enPassantSquare = noEnPassant;
  position.halfMoveClock = static_cast<uint8_t>(position.halfMoveClock + 1);
  position.keyLow ^= 1;
  position.keyHigh ^= 1;
  undoTop += 1;
  undoStack[undoTop].pending = 1;
}

void unmakeNullMove(PlyRecord& record, uint8_t savedEnPassant) {
  undoTop -= 1;
  record.nullMoveActive = 0;
  position.sideToMove = static_cast<uint8_t>(1 - position.sideToMove);
  position.halfMoveClock = static_cast<uint8_t>(position.halfMoveClock - 1);
  position.enPassantSquare = savedEnPassant;
  position.keyLow ^= 1;
  position.keyHigh ^= 1;
}

}  // namespace

bool nullMoveAllowed(int32_t ply) {
  const PlyRecord& previous = plyRecords[ply - 1];
  if (previous.nullMoveActive == 1) return false;
  if (isMiddlegame()) return true;

  // An advanced enemy pawn that nothing blocks makes passing too dangerous.
  const uint32_t t = previous.moveTo;
  const bool whiteToMove = position.sideToMove == 1;
  if (isBoardSquare(static_cast<int>(t))) {
    const int square = static_cast<int>(t);
    if (whiteToMove && t <= 0x27 && manAt(square) == blackPawn && manAt(square - 16) != whitePawn)
      return false;
    if (!whiteToMove && t >= 0x50 && manAt(square) == whitePawn && manAt(square + 16) != blackPawn)
      return false;
  }
  const int32_t men = whiteToMove ? position.whiteMen : position.blackMen;
  const int32_t pawns = whiteToMove ? position.whiteCounts[pawnIndex] : position.blackCounts[pawnIndex];
  return men - pawns >= 2 && men >= 4;
}

bool searchNullMove(int32_t ply, int32_t& alpha, int32_t beta, int32_t depth, int32_t extensions,
                    uint8_t nodeFlags, int32_t& best, bool& raised, bool& searched, int32_t& nullScore) {
  PlyRecord& record = plyRecords[ply];
  if ((nodeFlags & nullMoveBestFlag) || record.inCheck != 0 || !nullMoveAllowed(ply)) return false;
  searched = true;

  uint8_t savedEnPassant = noEnPassant;
  makeNullMove(record, savedEnPassant);
  record.moveFrom = nullMoveMarker;
  record.moveTo = nullMoveMarker;
  int32_t score;
  if (depth >= 5)
    score = -alphaBeta(ply + 1, -beta, -alpha, depth - 4, extensions);
  else if (depth == 4)
    score = -alphaBeta(ply + 1, -beta, -alpha, 1, extensions);
  else
    score = -quiesce(ply + 1, -beta, -alpha, 0);
  unmakeNullMove(record, savedEnPassant);

  nullScore = score;
  if (score >= beta) return true;
  if (score >= best && ply > 1) {
    best = score;
    if (score > alpha) {
      alpha = score;
      raised = true;
    }
  }
  return false;
}
