// Piece terms: blocked centre pawns, rooks and bishops in both phases, knights, bishop squares,
// outposts and the blocked c-pawn in the middlegame. One evaluating thread at a time.
#include "eval/eval.h"

// Not scored yet.
void scorePieceTerms(EvalScratch& /*scratch*/) {}

// Not scored yet.
void scoreMiddlegamePieceTerms(EvalScratch& /*scratch*/) {}
