// Quiescence search: stand pat or captures beyond the horizon, contact checks at the first
// quiescence ply handed to the evasion search. Main thread.
#include "search/search.h"

#include <algorithm>

#include "engine/settings.h"

namespace {

bool sameMove(const MoveRecord& a, const MoveRecord& b) {
  return a.from == b.from && a.to == b.to && a.promotion == b.promotion && a.castling == b.castling;
}

int32_t pawnsOfSideNotToMove() {
  return position.sideToMove == 1 ? position.blackCounts[0] : position.whiteCounts[0];
}

}  // namespace

int32_t quiesce(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth) {
  if (ply >= plyBound) {
    clearRow(ply);
    return staticScoreForSideToMove();
  }
  if (statusRequest == 1) printSearchStatus(ply);

  PlyRecord& record = plyRecords[ply];
  clearRow(ply);
  if (static_cast<uint32_t>(ply) > selDepth) selDepth = static_cast<uint32_t>(ply);
  MoveRecord& hashMove = record.hashMove;
  hashMove.from = noMove;

  int32_t result;
  if (probeForQuiescence(ply, alpha, beta, false, result)) return result;

  const int32_t standPat = staticScoreForSideToMove();
  if (standPat >= beta) return standPat;
  int32_t a = std::max(alpha, standPat);
  int32_t best = standPat;
  bool raised = standPat > alpha;

  if (hashMove.from != noMove) {
    completeHashMove(hashMove);
    int32_t score;
    if (isKingCapture(hashMove)) {
      score = kingCaptureScore(ply);
      clearRow(ply + 1);
    } else {
      makeMove(hashMove);
      if (moverLeftKingAttacked())
        score = -infiniteScore;
      else if (qdepth < -5 && hashMove.captured == emptySquare)
        score = -infiniteScore;
      else
        score = -quiesce(ply + 1, -beta, -a, qdepth - 1);
      unmakeMove(hashMove);
    }
    if (score >= beta) {
      storeEntry(ply, qdepth, score, lowerBound, hashMove.from, hashMove.to, currentSearchFlag);
      return score;
    }
    if (score > best) {
      copyRowBehindMove(ply, hashMove.from, hashMove.to);
      best = score;
      if (score > a) {
        a = score;
        raised = true;
      }
    }
  }

  MoveList& list = record.moveList;
  const int32_t threshold =
      pawnsOfSideNotToMove() >= 2 ? clampWindow(int64_t{a} - maxCompensation - best) : 0;
  generateCaptures(list, threshold);
  exchangeSortBySortKey(list);

  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = *list.order[i];
    if (sameMove(move, hashMove)) continue;
    int32_t score;
    if (isKingCapture(move)) {
      score = kingCaptureScore(ply);
      clearRow(ply + 1);
    } else {
      makeMove(move);
      if (moverLeftKingAttacked())
        score = -infiniteScore;
      else if (qdepth >= 0 && isContactCheck(move.to))
        score = -searchCheckEvasions(ply + 1, -beta, -a, qdepth - 1, move.to);
      else
        score = -quiesce(ply + 1, -beta, -a, qdepth - 1);
      unmakeMove(move);
    }
    if (score >= beta) {
      storeEntry(ply, qdepth, score, lowerBound, move.from, move.to, currentSearchFlag);
      return score;
    }
    if (score > best) {
      copyRowBehindMove(ply, move.from, move.to);
      best = score;
      if (score > a) {
        a = score;
        raised = true;
      }
    }
  }

  if (raised)
    storeEntry(ply, qdepth, best, exactBound, record.pvFrom[ply], record.pvTo[ply], currentSearchFlag);
  else
    storeEntry(ply, qdepth, alpha, upperBound, record.pvFrom[ply], record.pvTo[ply], currentSearchFlag);
  return best;
}
