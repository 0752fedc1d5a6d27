// Contact checks at the horizon and the search of their replies: captures of the checking man
// and king steps only, each answered by quiescence. Main thread.
#include "search/search.h"
#include "search/nodesteps.h"

#include <cstdlib>

#include "engine/signals.h"

namespace {

// Tells whether the hash move equals a generated reply (promotions to a queen or none only).
bool isHashMove(const MoveRecord& hashMove, const MoveRecord& move) {
  if (hashMove.from == noMove) return false;
  return move.from == hashMove.from && move.to == hashMove.to &&
         (move.promotion == 0 || move.promotion == whiteQueen || move.promotion == blackQueen);
}

// Working state of one evasion node.
struct EvasionNode {
  int32_t ply;
  int32_t alpha;
  int32_t beta;
  int32_t qdepth;
  int32_t best;
  bool raised;
};

// Searches one reply; true when it cuts the node off (node.best then holds its score).
bool searchReply(EvasionNode& node, MoveRecord& move) {
  int32_t score;
  if (isKingCapture(move)) {
    score = kingCaptureScore(node.ply);
    clearRow(node.ply + 1);
  } else {
    makeSearchMove(move);
    if (moverLeftKingAttacked())
      score = -infiniteScore;
    else
      score = -quiesce(node.ply + 1, -node.beta, -node.alpha, node.qdepth - 1);
    unmakeMove(move);
  }
  return takeQuiescentScore(node.ply, node.qdepth, move, score, node.beta, node.best, node.alpha,
                            node.raised);
}

}  // namespace

bool isContactCheck(int32_t square) {
  if (!isBoardSquare(square)) return false;
  const uint8_t man = position.board[square + boardOffset];
  if ((man & 0x80) == 0) return false;
  const bool white = (man & 0x01) != 0;
  const int king = white ? position.blackKingSquare : position.whiteKingSquare;
  if (!isBoardSquare(king)) return false;
  const int difference = king - square;
  const int files = std::abs(fileOf(king) - fileOf(square));
  const int ranks = std::abs(rankOf(king) - rankOf(square));
  switch (man & 0x7C) {
    case 0x04:
      return white ? (difference == 15 || difference == 17) : (difference == -17 || difference == -15);
    case 0x08:
      return (files == 2 && ranks == 1) || (files == 1 && ranks == 2);
    case 0x20:
      return difference == 1 || difference == -1 || difference == 16 || difference == -16;
    case 0x40:
      return difference == 15 || difference == -15 || difference == 17 || difference == -17;
    case 0x60:
      return files <= 1 && ranks <= 1 && difference != 0;
    default:
      return false;
  }
}

int32_t searchCheckEvasions(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth,
                            int32_t checker) {
  tickSearchClock();
  if (ply >= plyBound) return scoreAtPlyBound(ply);
  if (statusRequest == 1) printSearchStatus(ply);

  // The row is emptied first so that an early return never leaves an old line behind.
  PlyRecord& record = plyRecords[ply];
  clearRow(ply);
  EvasionNode node{ply, alpha, beta, qdepth, ply - infiniteScore, false};
  if (node.best > node.alpha) {
    if (node.best >= node.beta) return node.best;
    node.alpha = node.best;
  }

  if (static_cast<uint32_t>(ply) > selDepth) selDepth = static_cast<uint32_t>(ply);
  MoveRecord& hashMove = record.hashMove;
  hashMove.from = noMove;

  int32_t result;
  if (probeForQuiescence(ply, node.alpha, node.beta, true, result)) return result;
  if (stopSearch.load(std::memory_order_relaxed)) return infiniteScore;

  if (hashMove.from != noMove) {
    completeHashMove(hashMove);
    if (searchReply(node, hashMove)) return node.best;
  }

  // A contact check cannot be blocked: take the checker or step away.
  MoveList& list = record.moveList;
  generateCapturesOfSquare(list, checker);
  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = list.moves[i];
    if (move.to != checker || isHashMove(hashMove, move)) continue;
    if (searchReply(node, move)) return node.best;
  }
  generateKingMoves(list);
  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = list.moves[i];
    if (isHashMove(hashMove, move)) continue;
    if (searchReply(node, move)) return node.best;
  }

  storeEntry(ply, qdepth, node.best, node.raised ? exactBound : upperBound, record.pvFrom[ply],
             record.pvTo[ply], currentSearchFlag);
  return node.best;
}
