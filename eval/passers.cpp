// Passed-pawn terms that depend on the kings and rooks, and the race values. One evaluating
// thread at a time.
#include "eval/eval.h"

// Not scored yet: no king or rook terms and no runner for either side.
int32_t scorePassedPawnTerms(EvalScratch& scratch) {
  scratch.whiteRaceValue = noRunner;
  scratch.blackRaceValue = noRunner;
  return 0;
}
