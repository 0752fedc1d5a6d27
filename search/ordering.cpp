// Move ordering of alpha-beta stages: the shallow pre-search and the static keys of the
// depth-2 quiet stage. Main thread.
#include "search/search.h"

// Without the shallow searches a stage keeps generation order. Every move gets the window's
// top as its score, so no stage switch, second pre-search, few or single-reply test fires.
int32_t scoreMovesByShallowSearch(MoveList* list, int32_t /*ply*/, int32_t /*low*/, int32_t high,
                                  int32_t /*reducedDepth*/, int32_t /*nodeDepth*/,
                                  int32_t /*nodeBeta*/) {
  for (int32_t i = 0; i < list->count; ++i) {
    list->moves[i].sortKey = 0;
    list->moves[i].score = high;
    list->moves[i].nodes = 0;
  }
  resetOrder(*list);
  return -infiniteScore;
}

void orderQuietMovesStatically(MoveList& list) {
  for (int32_t i = 0; i < list.count; ++i) list.moves[i].sortKey = 0;
  resetOrder(list);
}
