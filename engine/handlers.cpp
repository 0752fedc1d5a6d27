// Game and mode command handlers: the protocol's commands and the engine's own, new games and the
// "eval" report. Input thread (newGame also at start-up); game changes stop a running search first.
#include "engine/handlers.h"
#include "engine/output.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/state.h"
#include "engine/stopping.h"

#include "board/board.h"
#include "eval/eval.h"
#include "search/search.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>

uint8_t editIgnored = 0;

namespace {

constexpr auto shortPause = std::chrono::milliseconds(50);
constexpr double centisecondsPerMinute = 6000.0;

// Flips a one-byte mode flag between 0 and 1.
void toggle(std::atomic<uint8_t>& flag) { flag = flag.load() ? 0 : 1; }

// Returns value rounded to a whole number within the 32-bit range.
int32_t roundToInt32(double value) {
  if (!(value < 2147483647.0)) return INT32_MAX;
  if (!(value > -2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(std::llround(value));
}

// Takes the newest game move back and drops its entries from the game record.
void takeBackLastMove() {
  unmakeMove(gameMoves.back());
  saveKingSquares();
  gameMoves.pop_back();
  dropNewestGamePosition();
}

}  // namespace

void shortSleep() { std::this_thread::sleep_for(shortPause); }

bool positionHasKings() {
  return position.whiteKingSquare != noSquare && position.blackKingSquare != noSquare;
}

// Starts a new game: start position, fixed depth 10, the engine plays Black, no clock.
void newGame() {
  chess960 = 0;
  setupInitialPosition();
  maxDepth = 10;
  bestPromotion = 0;
  engineSide = 1;
  bestMoveKind = 0;
  computerOpponent = 0;
  timeControl = 0;
  stopOnPonderHit = 0;
  pondering = 0;
}

// Toggles xboard mode and announces the engine's features, also when switching it off.
void receivedXboard() {
  toggle(xboardMode);
  char version[8];
  std::snprintf(version, sizeof version, "%d.%d%d", engineVersion / 100, engineVersion / 10 % 10,
                engineVersion % 10);
  sendFormatted("feature myname=\"Tovik %s\" sigint=0\nfeature variants=\"normal,fischerandom\"",
                version);
}

void receivedFritz() { toggle(fritzMode); }

void receivedEasy() { ponderOff = 1; }

// Switches pondering on, except in fritz mode.
void receivedHard() {
  if (!fritzMode.load()) ponderOff = 0;
}

void receivedScl() { toggle(showCurrentLine); }

// Switches to the clock; the dispatcher feeds the next three tokens to the setters below.
void receivedLevel() { timeControl = 1; }

void setLevelMoves(int32_t moves) { levelMoves = moves; }

void setLevelMinutes(double minutes) { levelMinutes = minutes; }

// Sets the increment and gives the engine the whole base time of the level.
void setLevelIncrement(double seconds) {
  levelIncrement = seconds;
  setEngineClock(roundToInt32(levelMinutes.load() * centisecondsPerMinute));
}

void setEngineClock(int32_t centiseconds) {
  timeControl = 1;
  engineClock = centiseconds;
}

// Switches to a fixed depth, kept within what the per-ply records can search.
void setSearchDepth(int32_t depth) {
  timeControl = 0;
  if (depth < 1) depth = 1;
  if (depth > maxSearchDepth) depth = maxSearchDepth;
  maxDepth = depth;
}

void receivedNew() {
  stopThinking();
  newGame();
  if (!xboardMode.load()) printBoard();
}

void receivedComputer() { toggle(computerOpponent); }

// Arms the next move token: it is made and the engine ponders on the position after it.
void receivedPonder() {
  if (thinking.load()) stopThinking();
  analyzeMode = 0;
  // The side not to move: White (0) when Black is to move, Black (1) when White is.
  engineSide = position.sideToMove == 1 ? 1 : 0;
  ponderArmed = 1;
}

// Starts analysing the position without a depth or time limit.
void receivedAnalyze() {
  // A running search changes the position: it is read only once that search has stopped.
  if (thinking.load()) stopThinking();
  if (!positionHasKings()) return;
  timeControl = 0;
  maxDepth = 100;
  analyzeMode = 1;
  receivedGo();
}

// Prints the static score from the side to move's view, with both sides' mobility counted.
void receivedEval() {
  if (thinking.load() || !positionHasKings()) return;
  if (!waitForTableFill()) return;   // the evaluation reads the pawn table
  generateMoves(scratchMoveList);
  const int32_t toMoveCount = scratchMoveList.count;
  position.sideToMove ^= 1;
  generateMoves(scratchMoveList);
  const int32_t otherCount = scratchMoveList.count;
  position.sideToMove ^= 1;
  const bool whiteToMove = position.sideToMove == 1;
  whiteMobility = whiteToMove ? toMoveCount : otherCount;
  blackMobility = whiteToMove ? otherCount : toMoveCount;
  mobilityTerm = 2 * (whiteMobility - blackMobility);
  int32_t value = evaluate();
  if (!whiteToMove) value = -value;
  sendFormatted("Evaluation is %i", value);
}

// Makes the engine play the side to move and wakes the main loop to search.
void receivedGo() {
  if (thinking.load() || !positionHasKings()) return;
  engineSide = position.sideToMove == 1 ? 0 : 1;
  signalThinkEvent();
  shortSleep();
}

void receivedRemove() {
  receivedUndo();
  receivedUndo();
}

// Takes the last game move back, if there is one, and shows the board.
void receivedUndo() {
  if (thinking.load()) stopThinking();
  if (!gameMoves.empty()) takeBackLastMove();
  if (!xboardMode.load()) printBoard();
}

// Leaves the engine without a side: moves are made, and it does not reply.
void receivedForce() {
  if (thinking.load()) stopThinking();
  engineSide = 2;
  analyzeMode = 0;
  pondering = 0;
}

// Starts editing: the men placed next are White. While a search runs the sequence is ignored.
void receivedEdit() {
  if (thinking.load()) {
    editIgnored = 1;
    return;
  }
  editIgnored = 0;
  editSavedSide = position.sideToMove;
  position.sideToMove = 1;
}

// Switches the colour of the men placed next in edit mode.
void receivedEditColor() {
  if (thinking.load()) return;
  position.sideToMove ^= 1;
}

bool receivedEpd(const char* text) {
  if (thinking.load()) return false;
  if (loadEPD(text)) computerOpponent = 0;
  return true;
}

void receivedMirror() {
  if (!thinking.load()) mirrorPosition();
}

void receivedEditEnd() {
  if (thinking.load()) return;
  leaveEditMode();
  computerOpponent = 0;
}

void receivedFischerRandom() { toggle(chess960); }

// Ends the process at once with exit code 0, also while a search runs.
void receivedQuit() { exitEngine(0); }

void leaveAnalyzeMode() {
  if (thinking.load()) stopThinking();
  analyzeMode = 0;
}
