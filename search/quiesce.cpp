// Quiescence search: stand pat or captures beyond the horizon, contact checks at the first
// quiescence ply handed to the evasion search. Main thread.
#include "search/search.h"
#include "search/nodesteps.h"

#include <algorithm>

#include "engine/settings.h"
#include "engine/signals.h"

namespace {

int32_t pawnsOfSideNotToMove() {
  return position.sideToMove == 1 ? position.blackCounts[0] : position.whiteCounts[0];
}

}  // namespace

int32_t quiesce(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth) {
  // A capture tree can outlast any limit (a board full of men): a stop ends it here too.
  tickSearchClock();
  if (stopSearch.load(std::memory_order_relaxed)) return infiniteScore;
  if (ply >= plyBound) return scoreAtPlyBound(ply);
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
      makeSearchMove(hashMove);
      if (moverLeftKingAttacked())
        score = -infiniteScore;
      else if (qdepth < -5 && hashMove.captured == emptySquare)
        score = -infiniteScore;
      else
        score = -quiesce(ply + 1, -beta, -a, qdepth - 1);
      unmakeMove(hashMove);
    }
    if (takeQuiescentScore(ply, qdepth, hashMove, score, beta, best, a, raised)) return best;
  }

  MoveList& list = record.moveList;
  const int32_t threshold =
      pawnsOfSideNotToMove() >= 2 ? clampWindow(int64_t{a} - maxCompensation - best) : 0;
  generateCaptures(list, threshold);
  // All at once: most nodes end on their first capture, which the sort has yet to find.
  for (int32_t i = 0; i < list.count; ++i) prefetchSlotAfter(list.moves[i]);
  exchangeSortBySortKey(list);

  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = *list.order[i];
    if (sameMove(move, hashMove)) continue;
    int32_t score;
    if (isKingCapture(move)) {
      score = kingCaptureScore(ply);
      clearRow(ply + 1);
    } else {
      makeSearchMove(move);
      if (moverLeftKingAttacked())
        score = -infiniteScore;
      else if (qdepth >= 0 && isContactCheck(move.to))
        score = -searchCheckEvasions(ply + 1, -beta, -a, qdepth - 1, move.to);
      else
        score = -quiesce(ply + 1, -beta, -a, qdepth - 1);
      unmakeMove(move);
    }
    if (takeQuiescentScore(ply, qdepth, move, score, beta, best, a, raised)) return best;
  }

  if (raised)
    storeEntry(ply, qdepth, best, exactBound, record.pvFrom[ply], record.pvTo[ply], currentSearchFlag);
  else
    storeEntry(ply, qdepth, alpha, upperBound, record.pvFrom[ply], record.pvTo[ply], currentSearchFlag);
  return best;
}
