// Search node counts: runs the fixed-depth search driver (not the think driver the engine plays
// through) over built-in positions from fresh tables and prints score and node count of each, so
// that two runs can be compared; with "time" it also measures nodes per second (median of several
// runs). One thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "engine/settings.h"
#include "engine/startup.h"
#include "eval/eval.h"
#include "search/search.h"

namespace {

struct SearchCase {
  const char* name;
  const char* text;
  int32_t depth;        // depth of the signature search
  int32_t timedDepth;   // depth of the timed search, long enough to measure
};

// The node counts of these searches are the engine's search signature.
const SearchCase searchCases[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", 6, 8},
    {"italian", "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2Rw", 6, 8},
    {"middlegame", "r2q1rk1/pp1bbppp/2n1pn2/2pp4/3P1B2/2PBPN2/PP1N1PPP/R2QK2Rb", 6, 8},
    {"tactics", "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1Rw", 6, 8},
    {"rookending", "8/8/4k3/8/8/8/4K3/R7w", 12, 14},
};

// Empties both tables and the search records, as a fresh process finds them.
void resetTables() {
  std::memset(transpositionTable, 0, sizeof(TTEntry) * nHashTables);
  resetSearchGenerations();
  std::memset(pawnTable, 0, sizeof(PawnEntry) * nPawnTables);
  std::memset(plyRecords, 0, sizeof plyRecords);
  clearNullMoveFlags();
}

// Searches one case from fresh tables; returns the seconds it took.
double runCase(const SearchCase& c, int32_t depth, int32_t& score, uint32_t& nodes) {
  resetTables();
  if (loadEPD(c.text) != 1) {
    std::fprintf(stderr, "refused position %s\n", c.text);
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  score = searchFixedDepthForTest(depth, nullptr, nullptr);
  const auto end = std::chrono::steady_clock::now();
  nodes = nodeCount;
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool timed = argc > 1 && std::strcmp(argv[1], "time") == 0;
  const int runs = timed ? 5 : 1;
  resetSettings();
  initTables();
  allocateHashTable();
  allocatePawnTable();

  for (const SearchCase& c : searchCases) {
    std::vector<double> rates;
    int32_t score = 0;
    uint32_t nodes = 0;
    const int32_t depth = timed ? c.timedDepth : c.depth;
    for (int run = 0; run < runs; ++run) {
      const double seconds = runCase(c, depth, score, nodes);
      rates.push_back(seconds > 0 ? nodes / seconds : 0.0);
    }
    if (timed) {
      std::sort(rates.begin(), rates.end());
      std::printf("%-12s depth %2d score %6d nodes %10u  nps %10.0f\n", c.name, depth, score,
                  nodes, rates[rates.size() / 2]);
    } else {
      std::printf("%s depth %d score %d nodes %u\n", c.name, c.depth, score, nodes);
    }
  }
  return 0;
}
