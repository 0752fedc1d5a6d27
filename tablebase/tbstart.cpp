// Start-up of the tablebase access. Main thread, once.
#include "tablebase/tablebase.h"

void initTablebases() {}
