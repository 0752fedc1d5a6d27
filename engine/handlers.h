// Command handlers (input thread; the dispatcher calls them, "go" also the move input).
#pragma once

#include <cstdint>

// Deepest fixed depth "sd" may set: a third of the per-ply records stays free for extensions.
constexpr int32_t maxSearchDepth = 64;

// Set by "edit" when a search ran, so that edit sequence leaves the board alone until ".".
extern uint8_t editIgnored;

// Pauses the input thread for 50 ms.
void shortSleep();
// Tells whether both kings stand on the board; kingless set-ups never start a search.
bool positionHasKings();
// Starts a new game: start position, depth 10, engine plays Black, no clock.
void newGame();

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
// Mirrors and prints the position unless a search runs.
void receivedMirror();
// The "." of edit mode: takes the edited position unless a search runs.
void receivedEditEnd();
void receivedFischerRandom();
[[noreturn]] void receivedQuit();
void leaveAnalyzeMode();
