// Benchmark entry of the console: every token no other rule takes ends here. Input thread.
// Until the benchmark exists this accepts the token and does nothing.
#include "engine/engine.h"

void receivedBenchmark(const char* token) { (void)token; }
