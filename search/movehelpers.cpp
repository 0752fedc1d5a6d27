// Small move and score helpers shared by the searches: check and legality tests, hash-move
// completion, king captures, the static answer at the ply bound. Main thread.
#include "search/search.h"

#include <algorithm>

#include "eval/eval.h"

namespace {
constexpr int64_t windowLimit = 1000000000;   // far beyond any score, far from overflow
}

bool sideToMoveInCheck() {
  if (position.sideToMove == 1) return attackedByBlack(position.whiteKingSquare);
  return attackedByWhite(position.blackKingSquare);
}

bool moverLeftKingAttacked() {
  if (position.sideToMove == 0) return attackedByBlack(position.whiteKingSquare);
  return attackedByWhite(position.blackKingSquare);
}

void completeHashMove(MoveRecord& move) {
  const uint8_t mover = position.board[move.from + boardOffset];
  const int rank = rankOf(move.to);
  move.promotion = 0;
  if (mover == whitePawn && rank == 7) move.promotion = whiteQueen;
  if (mover == blackPawn && rank == 0) move.promotion = blackQueen;
  move.castling = 0;
  move.captured = position.board[move.to + boardOffset];
}

bool isKingCapture(const MoveRecord& move) { return (move.captured & 0x90) == 0x90; }

// The side whose king can be taken has lost; the capturer wins as if it mated at the next ply.
int32_t kingCaptureScore(int32_t ply) { return infiniteScore - (ply + 1); }

int32_t staticScoreForSideToMove() {
  const int32_t score = evaluate();
  return position.sideToMove == 1 ? score : -score;
}

int32_t clampWindow(int64_t bound) {
  return static_cast<int32_t>(std::clamp<int64_t>(bound, -windowLimit, windowLimit));
}
