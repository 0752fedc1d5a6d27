// The hanging-piece bonus: half of the second-largest gain against each side. One evaluating
// thread at a time.
#include "eval/eval.h"

// Not scored yet: no threat entries are collected.
void applyHangingBonus(EvalScratch& /*scratch*/) {}
