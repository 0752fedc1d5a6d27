// The search clock, the per-search counters and mobility values, and the reset before each
// search: what the evaluation reads and counts. Main thread.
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
extern uint32_t nodePollMask;        // 0x3ffff, or 0xffff for short budgets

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
// Returns the seconds from start to now by the engine's one rule.
double elapsedSeconds(const TimeStamp& start, const TimeStamp& now);
// Returns the elapsed time of the running search (currentTime - searchStartTime).
double searchElapsedSeconds();
// Sets timeLimit to seconds, but never beyond timeLimitCap. Main thread.
void setTimeLimit(double seconds);
// Writes the mobility of the side to move and recomputes mobilityTerm.
void setMobilityOfSideToMove(int32_t moveCount);
// Resets the per-search state before a search that is not answered from the book.
void prepareSearch();
