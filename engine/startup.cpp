// Program start-up in its fixed order, the engine state and search flags, and the allocation
// of the two hash tables. Main thread, before the input thread exists.
#include "engine/engine.h"

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

#include <cstdlib>

std::atomic<uint8_t> xboardMode{0}, fritzMode{0}, analyzeMode{0}, ponderOff{0}, showCurrentLine{0};
std::atomic<uint8_t> ponderArmed{0}, timeControl{0}, computerOpponent{0}, editSavedSide{0};
std::atomic<uint8_t> chess960{0};
std::atomic<int32_t> levelMoves{0};
std::atomic<double> levelMinutes{0.0}, levelIncrement{0.0};
std::atomic<int32_t> engineSide{0};
std::atomic<int32_t> maxDepth{0};
std::atomic<int32_t> engineClock{0};

std::atomic<uint8_t> thinking{0}, stopSearch{0}, searchDone{0}, pondering{0};
std::atomic<uint8_t> stopOnPonderHit{0}, skipPonder{0}, discardResult{0};

// ---- Start-up -----------------------------------------------------------------------------------

namespace {

// Runs staticInitGlobals during the static initialisation, before main.
const bool staticInitDone = (staticInitGlobals(), true);

// Returns zero-filled room for count entries of entrySize bytes, or ends the process with a
// message naming the table: the engine cannot search without it.
void* allocateTable(uint32_t count, size_t entrySize, const char* tableName) {
  const uint64_t bytes = static_cast<uint64_t>(count) * entrySize;
  void* table = bytes <= SIZE_MAX ? std::calloc(count, entrySize) : nullptr;
  if (table == nullptr) {
    sendFormatted("Not enough memory for the %s: %u entries, %llu bytes", tableName, count,
                  static_cast<unsigned long long>(bytes));
    exitEngine(1);
  }
  return table;
}

}  // namespace

void staticInitGlobals() {
  hashMask = nHashTables - 1;
  pawnTableMask = nPawnTables - 1;
}

void allocateHashTable() {
  transpositionTable = static_cast<TTEntry*>(
      allocateTable(nHashTables, sizeof(TTEntry), "transposition table"));
}

void allocatePawnTable() {
  pawnTable = static_cast<PawnEntry*>(allocateTable(nPawnTables, sizeof(PawnEntry), "pawn table"));
}

void runEngine() {
  (void)staticInitDone;
  TimeStamp now;
  getCurrentTime(now);
  std::srand(static_cast<uint32_t>(now.seconds) * 1000000u + static_cast<uint32_t>(now.microseconds));
  initTables();
  resetSettings();   // writes the two path defaults; every other setting already holds its default
  clearNullMoveFlags();
  ponderOff = 1;
  xboardMode = 0;
  levelMinutes = 5;
  fritzMode = 0;
  showCurrentLine = 0;
  pondering = 0;
  analyzeMode = 0;
  thinking = 0;
  ponderArmed = 0;
  levelMoves = 0;
  levelIncrement = 0;
  readSettings();
  loadOpeningBook();
  allocateHashTable();
  allocatePawnTable();
  newGame();
  initTablebases();
  consoleThread.start();
  mainLoop();
}
