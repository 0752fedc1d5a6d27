// Contact checks at the horizon and the search of their replies. Main thread.
#include "search/search.h"

// No check is treated as a contact check yet, so checking moves take the ordinary path.
bool isContactCheck(int32_t /*square*/) { return false; }

int32_t searchCheckEvasions(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth,
                            int32_t /*checker*/) {
  return quiesce(ply, alpha, beta, qdepth);
}
