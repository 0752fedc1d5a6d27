// Program start-up in its fixed order, the descriptors it was started with, and the two hash
// tables: reserved before the input thread exists, filled by the main thread beside it. Main
// thread, except the wait for the fill and the look at the descriptors.
#include "engine/startup.h"
#include "engine/console.h"
#include "engine/endsignals.h"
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

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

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

// Returns the bytes a table of count entries takes: whole huge pages.
uint64_t roundedTableBytes(uint32_t count, size_t entrySize) {
  return (tableBytes(count, entrySize) + tableAlignment - 1) / tableAlignment * tableAlignment;
}

// Returns room for count entries of entrySize bytes, not yet filled; on huge pages where the
// kernel offers them, so that filling takes a few faults. Ends the process when it cannot.
void* reserveTable(uint32_t count, size_t entrySize, const char* tableName) {
  const uint64_t rounded = roundedTableBytes(count, entrySize);
  void* table = nullptr;
  if (rounded > SIZE_MAX || posix_memalign(&table, tableAlignment, rounded) != 0) table = nullptr;
  if (table == nullptr) refuseTable(count, entrySize, tableName);
#ifdef MADV_HUGEPAGE
  madvise(table, rounded, MADV_HUGEPAGE);   // a hint: without huge pages the fill still works
#endif
  return table;
}

// Zero-fills a reserved table and so touches every page of it: no search pays for the first
// touch.
void fillTable(void* table, uint32_t count, size_t entrySize) {
  std::memset(table, 0, roundedTableBytes(count, entrySize));
}

// The fill of the tables reserved at start-up: pending from the reservation until the main
// thread has filled them; readers on the input thread wait for it.
std::mutex tableFillLock;
std::condition_variable tableFillDone;
bool tableFillPending = false;
// A fill this small takes milliseconds: a wait for it is not given up for "quit", so that a
// piped "eval" just before "quit" is still answered.
constexpr uint64_t quickFillBytes = uint64_t{128} << 20;
bool tableFillQuick = true;

// The descriptors open at start, sorted; written once before any other thread exists.
std::vector<int> startDescriptors;

// Where /proc cannot be read: the descriptors below this are looked at one by one.
constexpr int probedDescriptors = 1024;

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
      reserveTable(nHashTables, sizeof(TTEntry), "transposition table"));
  fillTable(transpositionTable, nHashTables, sizeof(TTEntry));
}

void allocatePawnTable() {
  pawnTable = static_cast<PawnEntry*>(reserveTable(nPawnTables, sizeof(PawnEntry), "pawn table"));
  fillTable(pawnTable, nPawnTables, sizeof(PawnEntry));
}

// Reserves both tables, or ends start-up with the message naming the one that cannot be had;
// they are filled later, beside the input thread.
static void reserveTables() {
  refuseTablesBeyondMemory();
  transpositionTable = static_cast<TTEntry*>(
      reserveTable(nHashTables, sizeof(TTEntry), "transposition table"));
  pawnTable = static_cast<PawnEntry*>(reserveTable(nPawnTables, sizeof(PawnEntry), "pawn table"));
  std::lock_guard<std::mutex> guard(tableFillLock);
  tableFillPending = true;
  tableFillQuick = roundedTableBytes(nHashTables, sizeof(TTEntry)) +
                       roundedTableBytes(nPawnTables, sizeof(PawnEntry)) <= quickFillBytes;
}

void fillReservedTables() {
  {
    std::lock_guard<std::mutex> guard(tableFillLock);
    if (!tableFillPending) return;
  }
  fillTable(transpositionTable, nHashTables, sizeof(TTEntry));
  fillTable(pawnTable, nPawnTables, sizeof(PawnEntry));
  {
    std::lock_guard<std::mutex> guard(tableFillLock);
    tableFillPending = false;
  }
  tableFillDone.notify_all();
}

bool waitForTableFill() {
  std::unique_lock<std::mutex> guard(tableFillLock);
  tableFillDone.wait(guard, [] { return !tableFillPending || (!tableFillQuick && quitHeard()); });
  return !tableFillPending;
}

void wakeTableFillWaiters() {
  { std::lock_guard<std::mutex> guard(tableFillLock); }   // a waiter between its test and its wait is now waiting
  tableFillDone.notify_all();
}

// Notes the descriptors the process was started with, before it opens any file itself.
static void noteStartDescriptors() {
  if (DIR* folder = opendir("/proc/self/fd")) {
    const int ownFd = dirfd(folder);   // the listing's own, gone when it is closed
    while (const dirent* entry = readdir(folder)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && fd != ownFd) startDescriptors.push_back(static_cast<int>(fd));
    }
    closedir(folder);
  } else {
    for (int fd = 0; fd < probedDescriptors; ++fd)
      if (fcntl(fd, F_GETFD) != -1) startDescriptors.push_back(fd);
  }
  std::sort(startDescriptors.begin(), startDescriptors.end());
}

bool startedWithDescriptor(int fd) {
  return std::binary_search(startDescriptors.begin(), startDescriptors.end(), fd);
}

// Opens each of descriptors 0, 1 and 2 that the process was started without on the null device.
// A file opened later takes the lowest free descriptor: the log would otherwise become standard
// output or standard error, and get every engine text twice or whatever goes to standard error.
static void openClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The lower ones are open by now, so this is fd itself unless one of them could not be had.
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void runEngine() {
  (void)staticInitDone;
  // Before any file is opened; no static initialiser opens one. A standard descriptor that was
  // closed at start is not the caller's: it leads only to the null device.
  noteStartDescriptors();
  openClosedStandardDescriptors();
  // First, before any thread starts: every thread inherits the mask that leaves the ending
  // signals to their watcher.
  watchEndingSignals();
  // The features say sigint=0: an interface that sends the signal anyway (as it does to engines
  // whose features come late) must not end the engine. Set before any thread starts, so every
  // thread inherits it.
  std::signal(SIGINT, SIG_IGN);
  // A reader that has gone is a failed write, not the end: a book written into a pipe reports
  // it, and a closed output ends the engine in order (printToConsole).
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a write past the file size limit: a book too big for it is a failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  consoleThread.openLog();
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
  reserveTables();
  newGame();
  initTablebases();
  consoleThread.start();
  mainLoop();
}
