// Stopping a running search: stopThinking, abortSearch, stopPondering and "?". Input thread;
// the search on the main thread answers by clearing thinking and setting searchDone.
#include "engine/engine.h"

#include "board/board.h"

#include <chrono>
#include <thread>

namespace {

constexpr auto stopPollInterval = std::chrono::milliseconds(50);

}  // namespace

// Stops a running search so that its result is neither played nor pondered on.
void stopThinking() {
  if (!thinking.load()) return;
  if (pondering.load()) {
    stopPondering();
  } else {
    skipPonder = 1;
    discardResult = 1;
    abortSearch();
  }
  shortSleep();
}

// Asks the running search to stop and waits until it has ended.
void abortSearch() {
  // Cleared before thinking is tested, so an end that comes between the two is not missed.
  searchDone = 0;
  if (!thinking.load()) return;
  stopSearch = 1;
  while (!searchDone.load()) std::this_thread::sleep_for(stopPollInterval);
}

// Ends a ponder search without playing and takes the predicted reply back.
void stopPondering() {
  if (!pondering.load()) return;
  skipPonder = 1;
  discardResult = 1;
  abortSearch();
  pondering = 0;
  if (!gameMoves.empty()) {
    unmakeMove(gameMoves.back());
    saveKingSquares();
    gameMoves.pop_back();
    keyHistoryLow.pop_back();
    keyHistoryHigh.pop_back();
  }
  if (!xboardMode.load()) printBoard();
}

// Plays the running search's best move now; a ponder search is ended and its reply taken back.
void receivedMoveNow() {
  if (pondering.load()) {
    stopPondering();
  } else {
    abortSearch();
  }
}
