// The search clock, the per-search counters and mobility values, and the reset before each
// search: what the evaluation reads and counts. Main thread.
//
// Two clocks: the wall clock with milliseconds times the search for its thinking lines and its
// iteration tests, while the hard limit is watched on the monotonic clock, read every few search
// nodes, so that a stop comes within milliseconds whatever the node rate.
#pragma once

#include <cstdint>

struct TimeStamp {
  int32_t seconds;
  int32_t microseconds;              // milliseconds times 1000
};

extern TimeStamp searchStartTime;
extern TimeStamp currentTime;
extern double timeTarget;            // seconds planned for this move
extern double timeLimit;             // hard limit in seconds
extern double timeLimitCap;          // the most timeLimit may grow to: what the clock can pay
extern uint32_t nodePollMask;        // 0x3ffff, or 0xffff for short budgets: the status requests

// Search nodes between two readings of the monotonic clock against timeLimit.
constexpr uint32_t clockPollInterval = 64;
extern uint32_t clockPollCountdown;  // nodes left until the next reading

extern uint32_t nodeCount;           // evaluate calls; wraps, printed signed
extern int32_t tbProbes;
extern int32_t tbHits;
extern uint32_t selDepth;
extern int32_t whiteMobility;
extern int32_t blackMobility;
extern int32_t mobilityTerm;         // 2 * (whiteMobility - blackMobility)
extern uint8_t statusRequest;        // raised by the clock poll, served by quiesce and evasions

// Reads the wall clock with millisecond resolution.
void getCurrentTime(TimeStamp& stamp);
// Returns the seconds from start to now by the engine's one rule; never less than 0.
double elapsedSeconds(const TimeStamp& start, const TimeStamp& now);
// Returns the elapsed time of the running search (currentTime - searchStartTime).
double searchElapsedSeconds();
// Sets timeLimit to seconds, but never beyond timeLimitCap. Main thread.
void setTimeLimit(double seconds);
// The monotonic clock the hard limit is read on, in seconds from any fixed point: the steady
// clock, or a test's own clock that it moves as it likes.
extern double (*monotonicClock)();
// Starts the clocks of a search: searchStartTime and currentTime from the wall clock, and the
// monotonic start that the hard limit is measured from.
void startSearchClock();
// Returns the seconds since startSearchClock on the monotonic clock.
double monotonicSearchSeconds();
// Stops the search when the monotonic time since its start exceeds timeLimit, unless it ponders;
// restarts the node countdown. Called every clockPollInterval search nodes.
void pollHardLimit();
// Counts one search node against the next reading of the clock.
inline void tickSearchClock() {
  if (--clockPollCountdown == 0) pollHardLimit();
}
// Writes the mobility of the side to move and recomputes mobilityTerm.
void setMobilityOfSideToMove(int32_t moveCount);
// Resets the per-search state before a search that is not answered from the book.
void prepareSearch();
