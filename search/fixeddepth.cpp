// The fixed-depth search driver of the tests and developer tools: plain iterations over the root
// moves, no clock, book, aspiration window or thinking output, so that its node counts depend on
// the search below the root alone. The engine plays through the think driver. Main thread (or a
// test's only thread).
#include "search/search.h"

#include "engine/signals.h"

int32_t searchFixedDepthForTest(int32_t depth, uint32_t* rootFrom, uint32_t* rootTo) {
  startSearchClock();
  prepareSearch();

  PlyRecord& root = plyRecords[0];
  MoveList& list = root.moveList;
  generateMoves(list);
  for (int32_t i = 0; i < list.count; ++i) {
    list.moves[i].sortKey = 0;
    list.moves[i].score = 0;
  }
  setMobilityOfSideToMove(list.count);

  int32_t best = -infiniteScore;
  for (int32_t iteration = 1; iteration <= depth; ++iteration) {
    root.extended = 0;
    clearRow(0);
    root.entryKeyLow = position.keyLow;
    root.entryKeyHigh = position.keyHigh;
    root.inCheck = sideToMoveInCheck() ? 1 : 0;
    for (int32_t i = 0; i < list.count; ++i) list.moves[i].sortKey = list.moves[i].score;
    resetOrder(list);
    exchangeSortBySortKey(list);

    best = -infiniteScore;
    int32_t alpha = -infiniteScore;
    const int32_t beta = infiniteScore;
    for (int32_t i = 0; i < list.count; ++i) {
      MoveRecord& move = *list.order[i];
      plyRecords[2].killerMove.from = noMove;
      if (isKingCapture(move)) {
        move.score = kingCaptureScore(0);
        clearRow(1);
      } else {
        makeMove(move);
        if (moverLeftKingAttacked()) {
          move.score = -infiniteScore;
          unmakeMove(move);
          continue;
        }
        root.moveFrom = move.from;
        root.moveTo = move.to;
        root.moveCaptured = move.captured;
        move.score = iteration == 1 ? -quiesce(1, -beta, -alpha, 0)
                                    : -alphaBeta(1, -beta, -alpha, iteration - 1, 0);
        unmakeMove(move);
      }
      if (stopSearch.load(std::memory_order_relaxed)) return best;
      if (move.score > best) {
        best = move.score;
        copyRowBehindMove(0, move.from, move.to);
        if (best > alpha) alpha = best;
      }
    }
  }
  if (rootFrom != nullptr) *rootFrom = root.pvFrom[0];
  if (rootTo != nullptr) *rootTo = root.pvTo[0];
  return best;
}
