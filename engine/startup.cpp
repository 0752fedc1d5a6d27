// Program start-up in its fixed order and the allocation of the two hash tables. Main thread,
// before the input thread exists.
#include "engine/startup.h"
#include "engine/console.h"
#include "engine/handlers.h"
#include "engine/mainloop.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"

#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/search.h"
#include "tablebase/tablebase.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

// ---- Start-up -----------------------------------------------------------------------------------

namespace {

// Runs staticInitGlobals during the static initialisation, before main.
const bool staticInitDone = (staticInitGlobals(), true);

// One transparent huge page: both tables start on such a boundary and fill whole pages of it.
constexpr uint64_t tableAlignment = uint64_t{2} << 20;

uint64_t tableBytes(uint32_t count, size_t entrySize) {
  return static_cast<uint64_t>(count) * entrySize;
}

// Returns the bytes of physical memory of the machine (the largest number when unknown).
uint64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
}

// Ends the process with the message naming the table that cannot be had.
[[noreturn]] void refuseTable(uint32_t count, size_t entrySize, const char* tableName) {
  sendFormatted("Not enough memory for the %s: %u entries, %llu bytes", tableName, count,
                static_cast<unsigned long long>(tableBytes(count, entrySize)));
  exitEngine(1);
}

// Returns zero-filled room for count entries of entrySize bytes with every page already
// touched, so that the first search does not pay for the first touch; on huge pages where the
// kernel offers them, so that filling takes a few faults. Ends the process when it cannot.
void* allocateTable(uint32_t count, size_t entrySize, const char* tableName) {
  const uint64_t bytes = tableBytes(count, entrySize);
  const uint64_t rounded = (bytes + tableAlignment - 1) / tableAlignment * tableAlignment;
  void* table = nullptr;
  if (rounded > SIZE_MAX || posix_memalign(&table, tableAlignment, rounded) != 0) table = nullptr;
  if (table == nullptr) refuseTable(count, entrySize, tableName);
#ifdef MADV_HUGEPAGE
  madvise(table, rounded, MADV_HUGEPAGE);   // a hint: without huge pages the fill still works
#endif
  std::memset(table, 0, rounded);
  return table;
}

}  // namespace

void staticInitGlobals() {
  hashMask = nHashTables - 1;
  pawnTableMask = nPawnTables - 1;
}

// Ends start-up when the two tables together exceed the physical memory: the search would
// stall on paging or be killed. Checked before either table is touched.
static void refuseTablesBeyondMemory() {
  const uint64_t memory = physicalMemoryBytes();
  const uint64_t hashBytes = tableBytes(nHashTables, sizeof(TTEntry));
  if (hashBytes > memory) refuseTable(nHashTables, sizeof(TTEntry), "transposition table");
  if (hashBytes + tableBytes(nPawnTables, sizeof(PawnEntry)) > memory)
    refuseTable(nPawnTables, sizeof(PawnEntry), "pawn table");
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
  // The features say sigint=0: an interface that sends the signal anyway (as it does to engines
  // whose features come late) must not end the engine. Set before any thread starts, so every
  // thread inherits it.
  std::signal(SIGINT, SIG_IGN);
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
  refuseTablesBeyondMemory();
  allocateHashTable();
  allocatePawnTable();
  newGame();
  initTablebases();
  consoleThread.start();
  mainLoop();
}
