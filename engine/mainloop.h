// The main loop and its think step under the time rules. Main thread.
#pragma once

#include <cstdint>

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
