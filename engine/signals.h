// Flags that start and stop searches, shared by the two threads, and the think event that
// carries start requests to the main loop and end notices of searches to their waiters.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
  // When the engine's clock last started to run: a start request, or a ponder hit.
  std::chrono::steady_clock::time_point clockStart{};
};
extern ThinkEvent thinkEvent;

// Clears a pending start request; the main loop calls it once, before it first releases the input.
void createThinkEvent();
// Asks the main loop to start a search: holds the input and leaves a request that the main loop
// takes. Input thread.
void signalThinkEvent();
// Notes that the engine's clock runs from now on: a ponder hit. Input thread.
void noteEngineClockStart();
// Returns the seconds since the engine's clock last started to run (the last start request or
// ponder hit); the clock the interface last told has lost them since.
double engineClockRunningSeconds();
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
