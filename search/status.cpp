// Status output on request of the clock poll, served at quiescence and evasion nodes.
// Main thread.
#include "search/search.h"

// The current-line and "stat01" texts come with the thinking output; until then a request
// is only acknowledged (weak, so the real output replaces it).
__attribute__((weak)) void printSearchStatus(int32_t /*ply*/) { statusRequest = 0; }
