// Facts of the root search that survive between its calls: the root ordering table and the
// promotion and castle flag of the best root move. Main thread.
#include "search/search.h"

uint32_t bestPromotion = 0;
uint8_t bestMoveKind = 0;
int8_t rootMoveRank[128][128];
