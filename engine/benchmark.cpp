// The benchmark: searches the built-in positions one after the other through the ordinary "go"
// path and reports nodes, time and nodes per second. Runs on the input thread, inside the
// dispatcher's call; the searches themselves run on the main thread.
#include "engine/benchmark.h"

#include <cstring>

#include "board/board.h"
#include "engine/handlers.h"
#include "engine/output.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/state.h"
#include "search/search.h"

namespace {

// Sets up one position, searches it to depth on the main thread and prints the search's rate.
// The running total lives in nodeCount between the searches.
void _benchMarkAlgorithmPositions(const char* text, int32_t depth) {
  if (thinking.load() || loadEPD(text) != 1) {
    sendFormatted("_benchMarkAlgorithmPositions(%s,%i): an error occured while loading EPD", text,
                  depth);
    return;
  }
  computerOpponent = 0;
  sendToGui("");
  printBoard();
  sendFormatted("Starting benchmarking position with depth %i...", depth);
  const uint32_t savedTotal = nodeCount;
  // A position answered by the book runs no search preparation and would otherwise leave the
  // running total in nodeCount, to be added back a second time below.
  nodeCount = 0;
  setSearchDepth(depth);
  ponderOff = 1;
  // Counted before "go": a search that ends during its pause still ends the wait below.
  const uint64_t seenEnds = searchEndCount();
  receivedGo();
  TimeStamp t0;
  getCurrentTime(t0);
  waitForSearchEnd(seenEnds);
  shortSleep();
  TimeStamp t1;
  getCurrentTime(t1);
  sendFormatted("KPS: %.0f", static_cast<double>(nodeCount) / elapsedSeconds(t0, t1));
  nodeCount += savedTotal;
}

}  // namespace

void runBenchmark() {
  if (xboardMode.load()) {
    sendToGui("Benchmark kann im Winboard-Modus nicht gestartet werden!");
    return;
  }
  // Its searches wait for the tables anyway; waiting here keeps the fill out of its times.
  if (!waitForTableFill()) return;
  sendToGui("\nStarting benchmark...");
  nodeCount = 0;
  tbProbes = 0;
  tbHits = 0;
  TimeStamp start;
  getCurrentTime(start);
  for (const BenchmarkPosition& row : benchmarkPositions)
    _benchMarkAlgorithmPositions(row.text, row.depth);
  TimeStamp end;
  getCurrentTime(end);
  const double totalSeconds = elapsedSeconds(start, end);
  sendFormatted("Knoten gesamt: %i", static_cast<int32_t>(nodeCount));
  sendFormatted("Zeit gesamt: %.3f", totalSeconds);
  sendFormatted("KPS: %.0f", static_cast<double>(nodeCount) / totalSeconds);
}

void receivedBenchmark(const char* token) {
  if (thinking.load()) return;
  if (std::strcmp(token, "benchmark") == 0) runBenchmark();
}
