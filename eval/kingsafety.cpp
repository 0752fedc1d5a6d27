// King shelter and king safety in the middlegame. One evaluating thread at a time.
#include "eval/eval.h"

// Not scored yet.
int32_t whiteKingShelter() { return 0; }

// Not scored yet.
int32_t blackKingShelter() { return 0; }

// Not scored yet.
void scoreKingSafety(EvalScratch& /*scratch*/) {}
