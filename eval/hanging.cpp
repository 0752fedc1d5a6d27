// The hanging-piece bonus: half of the second-largest gain against each side. One evaluating
// thread at a time.
#include "eval/eval.h"

#include "eval/sides.h"

namespace {

// Returns the second-largest gain of a list by one pass in entry order; 0 below two entries.
int32_t secondGain(const int32_t* gains, int32_t count) {
  if (count < 2) return 0;
  int32_t largest = gains[0], second = 0;
  for (int32_t i = 1; i < count; ++i) {
    if (gains[i] > largest) {
      second = largest;
      largest = gains[i];
    } else if (gains[i] > second) {
      second = gains[i];
    }
  }
  return second;
}

}  // namespace

void applyHangingBonus(EvalScratch& scratch) {
  addScore(scratch, static_cast<int64_t>(secondGain(scratch.blackGains, scratch.blackGainCount) / 2) -
                        secondGain(scratch.whiteGains, scratch.whiteGainCount) / 2);
}
