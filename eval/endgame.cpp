// The ordered endgame sequence: endgame terms, side to move, race, mobility, scaling and the
// draw rules. One evaluating thread at a time.
#include "eval/eval.h"

#include "board/board.h"
#include "engine/engine.h"
#include "search/search.h"

// Only the side-to-move and mobility steps are scored yet; the terms, the race adjustment,
// the scaling and the draw rules take their places around them.
void scoreEndgame(EvalScratch& scratch) {
  scratch.score += position.sideToMove == 1 ? rightToMove : -rightToMove;
  scratch.score += mobilityTerm;
}
