// Stopping a running search: stopThinking, abortSearch, stopPondering and "?". Input thread;
// the search on the main thread answers through the end notice of the think event.
#include "engine/stopping.h"
#include "engine/handlers.h"
#include "engine/signals.h"
#include "engine/state.h"

#include "board/board.h"

namespace {

// Stops the running search (with discard: also without playing or pondering) and waits for its
// end. Returns at once when none runs; an end that comes before the wait begins still counts.
void stopRunningSearch(bool discard) {
  uint64_t seenEnds = 0;
  if (!requestSearchStop(discard, seenEnds)) return;
  waitForSearchEnd(seenEnds);
}

// Takes the predicted reply of a ponder search back off the board and out of the game record.
void takeBackPredictedReply() {
  if (gameMoves.empty()) return;
  unmakeMove(gameMoves.back());
  saveKingSquares();
  gameMoves.pop_back();
  dropNewestGamePosition();
}

}  // namespace

// Stops a running search so that its result is neither played nor pondered on.
void stopThinking() {
  // A ponder search that ended by itself (no reply to the predicted move) still has its move
  // on the board: it is taken back like a running one.
  if (!thinking.load() && !pondering.load()) return;
  if (pondering.load()) {
    stopPondering();
  } else {
    stopRunningSearch(true);
  }
  shortSleep();
}

// Asks the running search to stop and waits until it has ended; it plays its best move unless
// its result is discarded or it ponders.
void abortSearch() { stopRunningSearch(false); }

// Ends a ponder search without playing and takes the predicted reply back.
void stopPondering() {
  if (!pondering.load()) return;
  stopRunningSearch(true);
  pondering = 0;
  takeBackPredictedReply();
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
