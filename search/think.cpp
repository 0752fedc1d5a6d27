// Think driver: the book probe, iterative deepening with aspiration windows under the time
// rules, and playing and announcing the chosen move. Main thread.
#include "search/search.h"

#include <chrono>
#include <thread>

#include "engine/console.h"
#include "engine/output.h"
#include "engine/resign.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"

int32_t iterationDepth = 0;
int32_t lastScore = 0;
int32_t previousScore = 0;
uint8_t easyMove = 0;
uint8_t repeatingDepth = 0;
RootSearchFunction rootSearchFunction = searchRoot;

namespace {

constexpr auto ponderRepeatPause = std::chrono::milliseconds(50);
constexpr int32_t fourthIteration = 4;     // the iteration with its own, wider window
constexpr int32_t easyMoveIteration = 5;   // the easy-move test runs before this iteration
constexpr int32_t fourthIterationMargin = 100;
constexpr int32_t easyMoveMargin = 60;
constexpr double singleReplyShare = 0.2;
constexpr double easyMoveShare = 0.3;
constexpr double hardLimitFactor = 1.5;
constexpr double panicFactor = 5.0;
// The repeat of a stopped first iteration may run this long: enough for a whole first
// iteration in any ordinary position, short beside any clock.
constexpr double firstIterationRepeatSeconds = 0.1;

// Per think call: the panic rule fires at most once.
bool panicDone = false;

// Tells whether a root move leaves the mover's king attacked, by make, test and unmake.
bool rootMoveLeavesKingAttacked(const MoveRecord& move) {
  makeMove(move);
  const bool attacked = moverLeftKingAttacked();
  unmakeMove(move);
  return attacked;
}

// Counts the root moves that do not leave the mover's king attacked.
int32_t countLegalRootMoves(MoveList& list) {
  int32_t legal = 0;
  for (int32_t i = 0; i < list.count; ++i)
    if (!rootMoveLeavesKingAttacked(list.moves[i])) ++legal;
  return legal;
}

// Cuts both times when the best root move stands far above the second.
void applyEasyMoveRule(const MoveList& list) {
  int32_t best = -infiniteScore, second = -infiniteScore;
  for (int32_t i = 0; i < list.count; ++i) {
    const int32_t score = list.moves[i].score;
    if (score > best) {
      second = best;
      best = score;
    } else if (score > second) {
      second = score;
    }
  }
  if (static_cast<int64_t>(best) - second > static_cast<int64_t>(aspirationWindow) + easyMoveMargin) {
    timeTarget *= easyMoveShare;
    timeLimit *= easyMoveShare;
    easyMove = 1;
    sendToGui("Easy move...");
  }
}

// Searches iteration T with its window, and re-searches it after a fail low; true when a stop
// ended the first search (a stop during the re-search shows at the next root search's entry).
bool searchIteration(int32_t depth, const int32_t* savedScores, MoveList& list) {
  const int64_t centre = previousScore;
  const int64_t window = aspirationWindow;
  const int32_t alpha = clampWindow(depth == fourthIteration ? centre - fourthIterationMargin
                                                             : centre - 2 * window);
  const int32_t beta = clampWindow(centre + window);
  lastScore = rootSearchFunction(alpha, beta, depth, 0);
  if (stopSearch.load()) return true;

  const bool failLow = lastScore <= centre - fourthIterationMargin ||
                       (depth != fourthIteration && lastScore <= centre - 2 * window);
  if (!failLow) return false;
  printFailLow();
  if (!panicDone && searchElapsedSeconds() * panicFactor > timeTarget) {
    sendToGui("Panic time...");
    panicDone = true;
    setTimeLimit(timeLimit * 2.0);
  }
  selDepth = 0;
  for (int32_t i = 0; i < list.count; ++i) list.moves[i].score = savedScores[i];
  lastScore = rootSearchFunction(-infiniteScore, clampWindow(static_cast<int64_t>(lastScore) + 1), depth, 0);
  return false;
}

// Searches iteration 1 once more after a stop ended it, so that the move played is one a whole
// first iteration chose where that is quick. The repeat is stopped by a new request or by its own
// short limit, and takes no panic time; the first stop is honoured after it.
void repeatFirstIteration(const int32_t* savedScores, MoveList& list) {
  stopSearch = 0;
  lastScore = previousScore;
  selDepth = 0;
  for (int32_t i = 0; i < list.count; ++i) list.moves[i].score = savedScores[i];
  setTimeLimit(monotonicSearchSeconds() + firstIterationRepeatSeconds);
  panicDone = true;
  searchIteration(1, savedScores, list);
  stopSearch = 1;
  lastScore = infiniteScore;   // as the stopped root search left it
}

// Gives a search that ended before it printed any variation a move all the same: the first
// legal root move in generation order, unscored.
void takeFirstLegalRootMove(MoveList& list) {
  for (int32_t i = 0; i < list.count; ++i) {
    if (!rootMoveLeavesKingAttacked(list.moves[i])) {
      takeUnsearchedMove(list.moves[i]);
      return;
    }
  }
}

// Claims a draw in place of a move when the game record is full; tells whether it did. The
// interface hears an end of the game instead of waiting for a move that cannot come.
bool claimedGameTooLong() {
  if (hasRoomForGameMove()) return false;
  sendToGui("1/2-1/2 {Game too long}");
  return true;
}

// Plays the chosen move on the board and in the game record, then announces it.
void playChosenMove() {
  if (claimedGameTooLong()) return;
  MoveRecord record;
  findGeneratedMove(static_cast<int>(bestFrom), static_cast<int>(bestTo), bestMoveKind, record);
  if (record.from == noMove) return;
  // An under-promotion is played through the queen-promotion record.
  applyPromotionCode(record, static_cast<uint8_t>(bestPromotion));
  makeMove(record);
  if (moverLeftKingAttacked()) {
    // The root search never chooses such a move; nothing illegal is ever sent.
    unmakeMove(record);
    return;
  }
  gameMoves.push_back(record);
  saveKingSquares();
  recordGamePosition();

  const bool xboard = xboardMode.load() != 0;
  const char* const channel = computerOpponent.load() == 1 ? "kibitz" : "whisper";
  if (xboard) {
    sendFormatted("tellics %s T=%i eval=%i time=%is nodes=%i mainLine: %s tb=%i/%i", channel, pvDepth,
                  pvScore, static_cast<int32_t>(searchElapsedSeconds()), static_cast<int32_t>(nodeCount),
                  mainLineText, tbHits, tbProbes);
  }
  consoleThread.setHoldInput(1);
  sendFormatted("move %s", bestMoveText);
  if (xboard) sendFormatted("tellics %s ponderMove=%s", channel, ponderMoveText);
  if (!xboard) printBoard();
  checkGameEnd(true);
  resignCheck(pvScore);
}

// The end of every think call: the search is over and the main loop is told so.
void finishThink() { signalSearchEnd(); }

}  // namespace

void think(int32_t depthLimit) {
  thinking = 1;
  discardResult = 0;
  bestMoveText[5] = '\0';
  // With the game record full no move can be played: no search for one either. The input
  // stays held until the main loop waits again, as after a move. A ponder search runs on, and
  // its hit ends in the claim.
  if (!analyzeMode.load() && !pondering.load() && claimedGameTooLong()) {
    finishThink();
    return;
  }
  // The search now counts as running: the input that signalled it may go on.
  consoleThread.setHoldInput(0);
  // A search stopped before its first variation must not ponder on an older one.
  ponderMoveFrom = noMove;
  ponderMoveTo = noMove;

  if (!analyzeMode.load() && playBookMove()) {
    finishThink();
    return;
  }

  startSearchClock();
  panicDone = false;
  prepareSearch();
  // No move of an older search is ever played: until this search prints a variation, none
  // counts as chosen.
  bestFrom = noMove;
  bestTo = noMove;

  MoveList& list = plyRecords[0].moveList;
  generateMoves(list);
  for (int32_t i = 0; i < list.count; ++i) {
    list.moves[i].sortKey = 0;
    list.moves[i].score = 0;
  }
  const int32_t legalMoves = countLegalRootMoves(list);
  if (legalMoves == 1) timeTarget *= singleReplyShare;
  setTimeLimit(timeTarget * hardLimitFactor);
  easyMove = 0;
  if (quickPlay > 0) depthLimit = quickPlay;
  if (legalMoves == 0) {
    finishThink();
    return;
  }
  // Iteration 1 always runs; no iteration goes beyond what the ply records hold.
  if (depthLimit < 1) depthLimit = 1;
  if (depthLimit > maxIterationDepth) depthLimit = maxIterationDepth;

  const double timeFactor = considerPonderTime == 1 ? 2.0 : 2.3;
  int32_t savedScores[maxMoves];
  repeatingDepth = 0;
  for (int32_t t = 1;; ++t) {
    const bool beyondLimit = t > depthLimit;
    const bool timeUsed = searchElapsedSeconds() * timeFactor >= timeTarget;
    // The first iteration runs whatever the clock says, so a move of this search is played.
    if (!pondering.load() && t > 1 && (beyondLimit || timeUsed)) break;
    stopOnPonderHit = (beyondLimit || timeUsed) ? 1 : 0;
    if (beyondLimit) {
      iterationDepth = depthLimit;
      std::this_thread::sleep_for(ponderRepeatPause);
      t = depthLimit;
      repeatingDepth = 1;
    } else {
      iterationDepth = t;
    }

    previousScore = lastScore;
    selDepth = 0;
    for (int32_t i = 0; i < list.count; ++i) savedScores[i] = list.moves[i].score;
    // Repeats of the last depth while pondering take no second time cut.
    if (t == easyMoveIteration && repeatingDepth == 0) applyEasyMoveRule(list);

    if (t > 1) {
      if (searchIteration(t, savedScores, list)) break;
    } else {
      searchIteration(1, savedScores, list);
      // Whatever stopped iteration 1, it is repeated at most once before the move is played.
      if (stopSearch.load()) {
        if (!discardResult.load() && !pondering.load()) repeatFirstIteration(savedScores, list);
        break;
      }
    }

    if (bestFrom < 128 && bestTo < 128 && bestFrom != static_cast<uint32_t>(noMove))
      rootMoveRank[bestFrom][bestTo] = static_cast<int8_t>(t);
  }

  stopOnPonderHit = 0;
  repeatingDepth = 0;
  if (!pondering.load() && !discardResult.load()) {
    if (bestFrom == static_cast<uint32_t>(noMove)) takeFirstLegalRootMove(list);
    playChosenMove();
  }
  finishThink();
}
