// The main loop and its think step under the time rules. Main thread.
#pragma once

#include <cstdint>

[[noreturn]] void mainLoop();

// The time planned for one move under the clock, how often the search reads the clock, and the
// most its hard limit may grow to.
struct TimeBudget {
  double target;        // seconds (timeTarget)
  uint32_t pollMask;    // nodePollMask
  double limitCap;      // seconds (timeLimitCap): what the clock can pay for this move
};
// Computes the budget from the engine's clock (centiseconds), the level (moves, minutes,
// increment in seconds), considerPonderTime and the number of entries of gameMoves.
TimeBudget computeTimeBudget(double clock, int32_t moves, double minutes, double increment,
                             int32_t ponderTime, uint64_t gameMoveCount);
// Returns the moves to the next time control, this one included, for the engine to move after
// gameMoveCount entries of gameMoves (half of them are its own, whoever moved first); without
// a number of moves per session, the 70 the budget plans for.
uint64_t movesLeftInSession(int32_t moves, uint64_t gameMoveCount);
// Returns the most a move's search may take on a clock of clockSeconds, so that the clock keeps
// its floor after every move to the next control, whatever each move spends within its own cap;
// without a number of moves per session the latency of the moves guessed keeps at most half.
double computeLimitCap(double clockSeconds, int32_t moves, double increment, uint64_t gameMoveCount);
// The main loop's think step: searches and plays under the budget of the engine's clock, level
// and game record (the clock corrected by clockCorrection seconds), or to the fixed depth
// without a clock. Main thread.
void thinkUnderRules(double clockCorrection = 0);
// Answers the start request just taken: searches and plays the engine's move on its clock less
// the time since the request, then ponders on each predicted reply while the rules allow, and
// returns when no ponder search follows. Main loop.
void thinkAndPonder();
// Tells whether the search that has just ended is followed by pondering: it was the engine's
// own search and played a move (gameMoves grew from movesBefore by one), the engine still plays
// the side that moved, and no command asked otherwise. Main loop; waits for a running command.
bool shouldPonder(uint64_t movesBefore);
