// The exchange sort that orders every move list of the search. Main thread.
#include "search/search.h"

void resetOrder(MoveList& list) {
  for (int32_t i = 0; i < list.count; ++i) list.order[i] = &list.moves[i];
}

// Swaps entries i and j whenever the key at j is strictly greater; ties fall where these
// exchanges leave them, which is part of the engine's move order.
void exchangeSortBySortKey(MoveList& list) {
  MoveRecord** order = list.order;
  const int32_t count = list.count;
  for (int32_t i = 0; i < count - 1; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      if (order[j]->sortKey > order[i]->sortKey) {
        MoveRecord* kept = order[i];
        order[i] = order[j];
        order[j] = kept;
      }
    }
  }
}
