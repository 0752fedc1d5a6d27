// Start-up of the tablebase access. Main thread, once.
#include "tablebase/tablebase.h"

#include <cstdlib>

#include "engine/settings.h"
#include "tablebase/access.h"

void initTablebases() {
  if (tablebaseAccess.tbInitialise(TBPath) == 0) return;
  // A cache of 0 bytes, or one the machine cannot spare, leaves the access without a cache.
  if (TBCacheSize <= 0) return;
  const size_t bytes = static_cast<size_t>(TBCacheSize);
  void* cache = std::malloc(bytes);
  if (cache == nullptr) return;
  tablebaseAccess.tbSetCache(cache, bytes);
}
