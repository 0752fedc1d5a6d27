// Steps the alpha-beta, quiescence and evasion nodes share: the answer at the ply bound, the
// raise of the best score and alpha, the cut-off of a quiescent node, and the test for one move
// twice. Inline: they stand on the hot path. Main thread.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "search/search.h"

// Returns the answer of a node at the ply bound: the static score, with an empty row.
inline int32_t scoreAtPlyBound(int32_t ply) {
  clearRow(ply);
  return staticScoreForSideToMove();
}

// Takes a score that beats the best so far: the row behind the move becomes the node's row, and
// alpha rises (and raised is set) when the score beats it too.
inline void raiseBest(int32_t ply, const MoveRecord& move, int32_t score, int32_t& best,
                      int32_t& alpha, bool& raised) {
  if (score <= best) return;
  copyRowBehindMove(ply, move.from, move.to);
  best = score;
  if (score > alpha) {
    alpha = score;
    raised = true;
  }
}

// Takes the score of a quiescence or evasion move: at beta the node is cut off (stored as a lower
// bound, best set) and true returned; below it the score may raise best and alpha.
inline bool takeQuiescentScore(int32_t ply, int32_t qdepth, const MoveRecord& move, int32_t score,
                               int32_t beta, int32_t& best, int32_t& alpha, bool& raised) {
  if (score >= beta) {
    storeEntry(ply, qdepth, score, lowerBound, move.from, move.to, currentSearchFlag);
    best = score;
    return true;
  }
  raiseBest(ply, move, score, best, alpha, raised);
  return false;
}

// Tells whether two records hold the same move (squares, promotion and castling).
inline bool sameMove(const MoveRecord& a, const MoveRecord& b) {
  return a.from == b.from && a.to == b.to && a.promotion == b.promotion && a.castling == b.castling;
}
