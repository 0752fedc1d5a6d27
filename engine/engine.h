// Engine control and protocol: settings, engine state, the flags shared by the two threads,
// the output path, the console thread and the command handlers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>

// ---- Settings (written once at start-up by readSettings, read-only afterwards) ----------------

extern uint32_t nHashTables;
extern uint32_t nPawnTables;
extern uint32_t hashMask;
extern uint32_t pawnTableMask;
extern int32_t pawnValue, knightValue, bishopValue, rookValue, queenValue;
extern int32_t endgameMaterial;
extern int32_t rookOn7th, pairOfBishops, activeBishop, doublePawn, isolatedPawn, outpost;
extern int32_t centerPawn, weakSquare, unprotectedPawn, blockedCPawn, uncastledKing;
extern int32_t noShortCastling, noLongCastling, missingFianchettoBishop, rightToMove;
extern int32_t centeredKing, kingFarFromPassedPawn, rookBehindPassedPawn, rookAgainstNoRook;
extern int32_t QNagainstQB, blockedCenterPawn, backstandingPawn, trappedBishop, narrowedRook;
extern int32_t trappedRook, badBishop, rookOnOpenLine, rookOnHalfOpenLine, doubledRooks;
extern int32_t centerControl, spaceAdvantage, pawnStormValue;
extern int32_t aspirationWindow, maxCompensation, maxExtensions, fewMovesExtValue1;
extern int32_t fewMovesExtValue2, selectivity1, selectivity2, quickPlay;
extern int32_t TBdistance, TBCacheSize;
constexpr int pathBufferSize = 256;
extern char TBPath[pathBufferSize];
extern char bookFile[pathBufferSize];
extern int32_t considerPonderTime;
extern int32_t weightA, weightB, weightC, weightD, weightE, weightF, weightG;
extern int32_t showCurrentMove;
extern int32_t resignValue;

// Reads settings.ini from the working directory once at start-up; main thread.
void readSettings();
// Puts every setting, both path texts and both masks back to the built-in defaults.
void resetSettings();

// Reads a decimal integer as atoi does (blanks, sign, digits up to the first other character,
// 0 without digits), saturated to the 32-bit range instead of overflowing.
int32_t parseInteger(const char* text);

// ---- Engine state (written by the protocol on the input thread, read by the main thread) ------

constexpr int engineVersion = 283;
constexpr int engineYear = 2005;

extern std::atomic<uint8_t> xboardMode, fritzMode, analyzeMode, ponderOff, showCurrentLine;
extern std::atomic<uint8_t> ponderArmed, timeControl, computerOpponent, editSavedSide, chess960;
extern std::atomic<int32_t> levelMoves;
// Base time in minutes and increment in seconds of "level", as real numbers: a base of "0:30"
// is 0.5 minutes and an increment of "0.3" is 0.3 seconds.
extern std::atomic<double> levelMinutes, levelIncrement;
extern std::atomic<int32_t> engineSide;   // 0 White, 1 Black, 2 none
extern std::atomic<int32_t> maxDepth;
extern std::atomic<int32_t> engineClock;  // centiseconds

// ---- Flags that start and stop searches, shared by the two threads -----------------------------

extern std::atomic<uint8_t> thinking, stopSearch, searchDone, pondering;
extern std::atomic<uint8_t> stopOnPonderHit, skipPonder, discardResult;

// ---- Think event: start requests for the main loop and end notices of searches --------------
//
// Two signals under one lock. A start request ("go", a move after which the engine is to move)
// stays pending until the main loop takes it, so none is lost; while it is pending the input is
// held, and the think driver releases it once the search counts as running. The end notice is a
// count of finished searches that every waiter (stop operations, the benchmark) compares against
// the value it saw, so no waiter takes another's wake-up and none misses an end that came early.

struct ThinkEvent {
  std::mutex lock;
  std::condition_variable wake;
  bool startRequested = false;   // taken only by the main loop
  uint64_t searchEnds = 0;       // finished searches since start-up
};
extern ThinkEvent thinkEvent;

// Clears a pending start request; the main loop calls it once, before it first releases the input.
void createThinkEvent();
// Asks the main loop to start a search: holds the input and leaves a request that the main loop
// takes. Input thread.
void signalThinkEvent();
// Tells whether a start request waits for the main loop.
bool startRequestPending();
// Releases the input, unless a start request is pending (its search releases it), then waits
// without time-out for a start request and takes it. Main loop only.
void waitForThinkEvent();
// Ends the running search: thinking 0, searchDone 1, and every waiter on a search's end wakes.
// Think driver, as its last step.
void signalSearchEnd();
// Returns the count of finished searches, for a later waitForSearchEnd.
uint64_t searchEndCount();
// Waits until more than seenEnds searches have finished.
void waitForSearchEnd(uint64_t seenEnds);
// If a search runs: stopSearch 1, searchDone 0, and with discard also skipPonder and discardResult
// 1, all in one step that the search's end cannot split; seenEnds receives the count to wait past.
// False (nothing changed) when no search runs.
bool requestSearchStop(bool discard, uint64_t& seenEnds);

// ---- Output path ------------------------------------------------------------------------------

constexpr int outputBufferSize = 4096;
extern char outputBuffer[outputBufferSize];

// Sends one fixed engine text through the log and standard output; both threads.
void sendToGui(const char* text);
// Formats into outputBuffer and sends it as one step that the other thread cannot enter.
void sendFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one text and a line end to standard output and flushes it.
void printToConsole(const char* text);
// Closes the log, flushes standard output and ends the process at once with exitCode; the
// output lock is held, so no text is cut in half. Static destructors do not run.
[[noreturn]] void exitEngine(int exitCode);

// ---- Threads ----------------------------------------------------------------------------------

constexpr int tokenBufferSize = 1024;   // a token keeps at most 1023 characters

// Thread base: start() runs run() once on a new, detached thread.
class Thread {
public:
  Thread();
  void start();
  void runOnce();
  virtual void run() = 0;
protected:
  static void threadEntry(void* object);
  uint8_t finished;
};

class ConsoleThread : public Thread {
public:
  ConsoleThread();
  void run() override;
  void setLogEnabled(uint8_t enabled);   // input thread, or start-up before it exists
  void setHoldInput(uint8_t hold);
  std::ofstream& logStream();
  void logMessage(const char* text, bool fromConsole);
  void dispatchCommand(char* token);

  std::ofstream logFile;
  uint8_t logEnabled;
  std::atomic<uint8_t> holdInput;
  std::atomic<uint8_t> dispatching{0};   // 1 from passing the gate until the token is handled
  uint8_t expectTime = 0, expectDepth = 0, editMode = 0, expectEpd = 0;
  uint8_t expectImportBook = 0, expectWriteBook = 0, expectAddMove = 0, expectRmMove = 0;
  int32_t levelArgument = 0;
};

extern ConsoleThread consoleThread;

// Waits until no token is being handled; with holdInput set, no further one starts. Main thread.
void waitForInputIdle();

// ---- Start-up and main loop -------------------------------------------------------------------

// Sets what must exist before main: the two table masks from the built-in sizes.
void staticInitGlobals();
// Runs start-up in its fixed order and enters the main loop; does not return.
[[noreturn]] void runEngine();
// Allocates the zero-filled transposition table; exits with a message when it cannot.
void allocateHashTable();
// Allocates the zero-filled pawn table; exits with a message when it cannot.
void allocatePawnTable();
[[noreturn]] void mainLoop();

// The time planned for one move under the clock and how often the search reads the clock.
struct TimeBudget {
  double target;        // seconds (timeTarget)
  uint32_t pollMask;    // nodePollMask
};
// Computes the budget from the engine's clock (centiseconds), the level (moves, minutes,
// increment in seconds), considerPonderTime and the number of entries of gameMoves.
TimeBudget computeTimeBudget(int32_t clock, int32_t moves, double minutes, double increment,
                             int32_t ponderTime, uint64_t gameMoveCount);
// The main loop's think step: searches and plays under the budget of the engine's clock, level
// and game record, or to the fixed depth without a clock. Main thread.
void thinkUnderRules();
// Tells whether the search that has just ended is followed by pondering: it was the engine's
// own search and played a move (gameMoves grew from movesBefore by one), the engine still plays
// the side that moved, and no command asked otherwise. Main loop; waits for a running command.
bool shouldPonder(uint64_t movesBefore);
// Resigns when the engine's score is at or below -resignValue; 1 if it resigned. Main thread.
int32_t resignCheck(int32_t score);

// Starts a new game: start position, depth 10, engine plays Black, no clock.
void newGame();

// ---- Command handlers (input thread; the dispatcher calls them, "go" also the move input) -----

// Deepest fixed depth "sd" may set: a third of the per-ply records stays free for extensions.
constexpr int32_t maxSearchDepth = 64;

// Set by "edit" when a search ran, so that edit sequence leaves the board alone until ".".
extern uint8_t editIgnored;

// Pauses the input thread for 50 ms.
void shortSleep();
// Tells whether both kings stand on the board; kingless set-ups never start a search.
bool positionHasKings();

void receivedXboard();
void receivedFritz();
void receivedEasy();
void receivedHard();
void receivedScl();
void receivedLevel();
void setLevelMoves(int32_t moves);
void setLevelMinutes(double minutes);
void setLevelIncrement(double seconds);
void setEngineClock(int32_t centiseconds);
void setSearchDepth(int32_t depth);
void receivedNew();
void receivedComputer();
void receivedPonder();
void receivedAnalyze();
void receivedEval();
void receivedGo();
void receivedRemove();
void receivedUndo();
void receivedForce();
void receivedEdit();
void receivedEditColor();
// Sets up the position text unless a search runs; false (nothing done) while one runs.
bool receivedEpd(const char* text);
void receivedFischerRandom();
[[noreturn]] void receivedQuit();
void leaveAnalyzeMode();

// Plays a typed move ("e2e4", "e7e8q", "O-O", "O-O-O"), or takes it as a ponder hit or miss.
void receivedMove(const char* token);

// Stopping a search (both return at once when none runs).
void stopThinking();
void abortSearch();
void stopPondering();
void receivedMoveNow();

// Book commands, the book import and the benchmark.
void receivedShowBook();
void receivedBookStats();
void receivedImportBook(const char* fileName);
void receivedWriteBook(const char* fileName);
void receivedAddMove(const char* moveText);
void receivedRMMove(const char* moveText);
// Starts the benchmark for the token "benchmark"; every other token is ignored.
void receivedBenchmark(const char* token);
