// Stand-in for the book move choice of the think driver. Main thread.
#include "search/search.h"

// No book move yet: every position is searched (weak, so the real choice replaces it).
__attribute__((weak)) bool playBookMove() { return false; }
