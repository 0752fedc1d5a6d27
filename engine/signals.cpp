// The flags that start and stop searches and the think event: start requests come from the
// input thread and only the main loop takes them, while the end notice of a search comes from
// the main thread and wakes every waiter.
#include "engine/signals.h"

#include "engine/console.h"

std::atomic<uint8_t> thinking{0}, stopSearch{0}, searchDone{0}, pondering{0};
std::atomic<uint8_t> stopOnPonderHit{0}, skipPonder{0}, discardResult{0};

ThinkEvent thinkEvent;

void createThinkEvent() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  thinkEvent.startRequested = false;
}

void signalThinkEvent() {
  {
    std::lock_guard<std::mutex> guard(thinkEvent.lock);
    // Held until the search runs, so that no token acts on the position as if none did.
    consoleThread.setHoldInput(1);
    thinkEvent.startRequested = true;
    thinkEvent.clockStart = std::chrono::steady_clock::now();
  }
  thinkEvent.wake.notify_all();
}

void noteEngineClockStart() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  thinkEvent.clockStart = std::chrono::steady_clock::now();
}

double engineClockRunningSeconds() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - thinkEvent.clockStart)
      .count();
}

bool startRequestPending() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  return thinkEvent.startRequested;
}

void waitForThinkEvent() {
  std::unique_lock<std::mutex> guard(thinkEvent.lock);
  if (!thinkEvent.startRequested) consoleThread.setHoldInput(0);
  thinkEvent.wake.wait(guard, [] { return thinkEvent.startRequested; });
  thinkEvent.startRequested = false;
}

void signalSearchEnd() {
  {
    std::lock_guard<std::mutex> guard(thinkEvent.lock);
    thinking = 0;
    searchDone = 1;
    ++thinkEvent.searchEnds;
  }
  thinkEvent.wake.notify_all();
}

uint64_t searchEndCount() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  return thinkEvent.searchEnds;
}

void waitForSearchEnd(uint64_t seenEnds) {
  std::unique_lock<std::mutex> guard(thinkEvent.lock);
  thinkEvent.wake.wait(guard, [seenEnds] { return thinkEvent.searchEnds > seenEnds; });
}

bool requestSearchStop(bool discard, uint64_t& seenEnds) {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  if (!thinking.load()) return false;
  searchDone = 0;
  if (discard) {
    skipPonder = 1;
    discardResult = 1;
  }
  stopSearch = 1;
  seenEnds = thinkEvent.searchEnds;
  return true;
}
