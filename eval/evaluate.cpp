// The evaluation frame: material, pawn structure, the terms of the phase, side to move,
// mobility, the hanging-piece bonus, the node count and the clock poll. One thread at a time.
#include "eval/eval.h"

#include "board/board.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "search/clock.h"

namespace {

constexpr int queenIndex = 4;
constexpr int32_t materialPerQueen = 500;   // each queen lowers the middlegame threshold

// Counts one node and, every nodePollMask + 1 calls, raises a status request and refreshes the
// search's wall-clock reading for its iteration tests (never while pondering). The hard limit is
// watched by the search nodes on the monotonic clock, far more often.
void countNodeAndPollClock() {
  nodeCount += 1;
  if ((nodeCount & nodePollMask) != 0) return;
  statusRequest = 1;
  if (pondering.load(std::memory_order_relaxed)) return;
  getCurrentTime(currentTime);
}

}  // namespace

bool isMiddlegame() {
  const int32_t total = position.whiteMaterial + position.blackMaterial;
  const int32_t queens = position.whiteCounts[queenIndex] + position.blackCounts[queenIndex];
  return total > endgameMaterial - materialPerQueen * queens;
}

void startEvalScratch(EvalScratch& scratch) {
  scratch.materialDifference = position.whiteMaterial - position.blackMaterial;
  scratch.totalMaterial = position.whiteMaterial + position.blackMaterial;
  scratch.whiteRaceValue = noRunner;
  scratch.blackRaceValue = noRunner;
  scratch.whiteGainCount = 0;
  scratch.blackGainCount = 0;
}

int32_t evaluate() {
  EvalScratch scratch;
  startEvalScratch(scratch);
  scratch.pawns = findPawnEntry();
  const int32_t passedPawnTerms = scorePassedPawnTerms(scratch);
  scratch.score = narrowTo32(static_cast<int64_t>(scratch.materialDifference) + scratch.pawns->score + passedPawnTerms);

  scorePieceTerms(scratch);
  if (isMiddlegame()) {
    scoreMiddlegamePieceTerms(scratch);
    scoreKingSafety(scratch);
    scratch.score += position.sideToMove == 1 ? rightToMove : -rightToMove;
    scratch.score += mobilityTerm;
  } else {
    scoreEndgame(scratch);
  }
  applyHangingBonus(scratch);

  countNodeAndPollClock();
  return scratch.score;
}
