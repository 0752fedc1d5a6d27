// Root search: one iteration over the generated root moves, principal-variation search with
// fail-high re-searches, the root ordering and the withdrawal of the easy move. Main thread.
#include "search/search.h"

#include <algorithm>

#include "engine/output.h"
#include "engine/settings.h"
#include "engine/signals.h"

int32_t rootMoveIndex = 0;
uint8_t rootMoveChanged = 0;

namespace {

constexpr int32_t rankWeight = 100000;    // ranks dominate scores, which stay within +-30000
constexpr int32_t rankRewriteDepth = 5;   // the iteration that gives every root move its own rank
constexpr int32_t lowerBoundDepth = 4;    // the iteration whose moves all keep the window bottom

// Orders the root moves by their rank from earlier iterations and their last score.
void orderRootMoves(MoveList& list) {
  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = list.moves[i];
    move.sortKey = rootMoveRank[move.from & 127][move.to & 127] * rankWeight + move.score;
  }
  resetOrder(list);
  exchangeSortBySortKey(list);
  if (iterationDepth == rankRewriteDepth) {
    for (int32_t k = 0; k < list.count; ++k) {
      const MoveRecord& move = *list.order[k];
      // The low eight bits: beyond 132 root moves the ranks wrap, as the byte table holds them.
      rootMoveRank[move.from & 127][move.to & 127] =
          static_cast<int8_t>(static_cast<uint8_t>(4 - k));
    }
  }
}

// Makes the principal variation of the root this move followed by the row of ply 1.
void takeRootVariation(const MoveRecord& move) { copyRowBehindMove(0, move.from, move.to); }

}  // namespace

void withdrawEasyMove() {
  timeTarget = timeTarget / 0.3;
  setTimeLimit(timeLimit / 0.3);
  easyMove = 0;
  sendToGui("...not as easy as I thought!");
}

int32_t searchRoot(int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
  if (stopSearch.load()) return infiniteScore;

  PlyRecord& root = plyRecords[0];
  root.extended = 0;
  root.pvFrom[0] = noMove;
  root.entryKeyLow = position.keyLow;
  root.entryKeyHigh = position.keyHigh;
  root.inCheck = sideToMoveInCheck() ? 1 : 0;

  MoveList& list = root.moveList;
  setMobilityOfSideToMove(list.count);
  orderRootMoves(list);

  int32_t best = -infiniteScore;
  int32_t a = std::max(alpha, -infiniteScore);
  int32_t b = beta;

  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& move = *list.order[i];
    rootMoveChanged = 1;
    rootMoveIndex = i;
    int32_t searches = 0;

    for (;;) {
      plyRecords[2].killerMove.from = noMove;
      makeSearchMove(move);
      if (moverLeftKingAttacked()) {
        // Never searched, never best: its -30000 is what the easy-move test reads.
        move.score = -infiniteScore;
        unmakeMove(move);
        if (stopSearch.load()) return infiniteScore;
        break;
      }
      root.moveFrom = move.from;
      root.moveTo = move.to;
      root.moveCaptured = move.captured;
      if (depth == lowerBoundDepth)
        move.score = -alphaBeta(1, -b, -alpha, depth - 1, extensions);
      else if (depth == 1)
        move.score = -quiesce(1, -b, -a, depth - 1);
      else
        move.score = -alphaBeta(1, -b, -a, depth - 1, extensions);
      unmakeMove(move);
      if (searches > 0 && move.score < a) move.score = a;

      if (stopSearch.load()) return infiniteScore;

      // A re-search whose window already reached the infinite score cannot be widened: a move
      // that fails high there (the evaluation can pass 30000 under extreme weights) takes its
      // score as it is, or the re-searches would never end.
      if (move.score >= b && (searches == 0 || b < infiniteScore)) {
        takeRootVariation(move);
        bestPromotion = move.promotion;
        bestMoveKind = move.castling;
        printFailHigh();
        lastScore = move.score;
        printMainLine();
        a = best = move.score;
        b = searches >= 2 ? infiniteScore : clampWindow(static_cast<int64_t>(move.score) + aspirationWindow);
        selDepth = 0;
        ++searches;
        if (i > 0 && easyMove == 1) withdrawEasyMove();
        continue;
      }

      if (move.score > best || searches > 0) {
        takeRootVariation(move);
        best = move.score;
        if (move.score > a) {
          if (i > 0 && easyMove == 1) withdrawEasyMove();
          lastScore = move.score;
          bestPromotion = move.promotion;
          bestMoveKind = move.castling;
          a = move.score;
          printMainLine();
        }
      }
      break;
    }
    b = a + 1;
  }
  return best;
}
