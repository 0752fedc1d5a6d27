// Main loop of the main thread: banner and board, then waiting for a start request, thinking
// under the time budget or the fixed depth, and pondering on the predicted reply. Main thread.
#include "engine/mainloop.h"
#include "engine/console.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/startup.h"
#include "engine/state.h"

#include "board/board.h"
#include "search/search.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t clockDepthLimit = 100;
constexpr double noClockTarget = 2000000000.0;
constexpr uint32_t coarsePollMask = 0x3ffff;   // every 262144 evaluations
constexpr uint32_t finePollMask = 0xffff;      // every 65536, for budgets of a second or less
constexpr int32_t movesToGoDefault = 70;
constexpr double hardLimitShare = 1.5;   // the think driver's hard limit: 1.5 times the target

// What a move costs the clock beyond its search, on average (waking on the move, answering,
// the interface's own handling); every move to come keeps it in reserve.
constexpr double replyLatency = 0.05;
// What every move leaves on the clock: room for one slow answer and for a search that stops a
// little after its hard limit.
constexpr double clockFloor = 0.25;
// Without a number of moves per session, the latency reserve takes at most this share of what
// lies above the floor.
constexpr double maxGuessedReserveShare = 0.5;
// A move's hard limit takes at most this share of the time it may search with, and within a
// session at most sessionShareFactor times the even share of the moves left.
constexpr double largestLimitShare = 1.0 / 3.0;
constexpr double sessionShareFactor = 3.0;
constexpr double leastTarget = 0.001;   // seconds: the least a capped target plans

// Stores the budget for the engine's next move under the clock; clockCorrection (seconds) is
// what the clock the interface last told has gained or lost since.
void setTimeBudget(double clockCorrection) {
  const TimeBudget budget = computeTimeBudget(
      engineClock.load() + clockCorrection * 100.0, levelMoves.load(), levelMinutes.load(),
      levelIncrement.load(), considerPonderTime, gameMoves.size());
  timeTarget = budget.target;
  nodePollMask = budget.pollMask;
  timeLimitCap = budget.limitCap;
}

}  // namespace

void thinkUnderRules(double clockCorrection) {
  if (timeControl.load()) {
    setTimeBudget(clockCorrection);
    think(clockDepthLimit);
  } else {
    timeTarget = noClockTarget;
    nodePollMask = coarsePollMask;
    timeLimitCap = noClockTarget * hardLimitShare;
    think(maxDepth.load());
  }
}

bool shouldPonder(uint64_t movesBefore) {
  if (ponderOff.load() || skipPonder.load()) return false;
  // A ponder search that ended by itself leaves its predicted reply on the board for the
  // opponent's move to resolve.
  if (pondering.load()) return false;
  // A command read just before the move was announced may still run; the input is held now,
  // so once it has finished the main thread is the only writer of the game.
  waitForInputIdle();
  if (ponderOff.load() || skipPonder.load() || pondering.load() || startRequestPending()) return false;
  // Such a command may have found the search already over, so that it stopped nothing: "force"
  // leaves the engine without a side, and a ponder search then would run on unasked, with
  // nothing left to end it.
  if (engineSide.load() != position.sideToMove) return false;
  return gameMoves.size() == movesBefore + 1 && hasRoomForGameMove();
}

namespace {

// Finds the predicted reply among the pseudo-legal moves; castling first, so that a king move
// that also castles counts as the castling move.
bool findPredictedReply(MoveRecord& reply) {
  if (ponderMoveFrom > 127 || ponderMoveTo > 127) return false;
  const int castleFlags[3] = {1, 2, 0};
  for (int flag : castleFlags) {
    findGeneratedMove(static_cast<int>(ponderMoveFrom), static_cast<int>(ponderMoveTo), flag, reply);
    if (reply.from != noMove) return true;
  }
  return false;
}

// Tells whether the side to move has a move that does not leave its king attacked.
bool sideToMoveHasLegalMove() {
  generateMoves(scratchMoveList);
  for (int32_t i = 0; i < scratchMoveList.count; ++i) {
    const MoveRecord move = scratchMoveList.moves[i];
    makeMove(move);
    const bool legal = !moverLeftKingAttacked();
    unmakeMove(move);
    if (legal) return true;
  }
  return false;
}

// Puts the predicted reply on the board and in the game record for a ponder search; false (and
// nothing changed) when the reply would mate or stalemate the engine: a ponder search there
// would end at once and leave the reply on the board with no search to stop. The saved king
// squares stay those of the position before the reply, where the opponent's castling is read.
bool playPredictedReply(const MoveRecord& reply) {
  makeMove(reply);
  if (!sideToMoveHasLegalMove()) {
    unmakeMove(reply);
    return false;
  }
  pondering = 1;
  gameMoves.push_back(reply);
  recordGamePosition();
  stopSearch = 0;
  // The input stays held until the ponder search counts as running: think releases it then.
  return true;
}

}  // namespace

uint64_t movesLeftInSession(int32_t moves, uint64_t gameMoveCount) {
  if (moves <= 0) return movesToGoDefault;
  return static_cast<uint64_t>(moves) - gameMoveCount / 2 % static_cast<uint64_t>(moves);
}

double computeLimitCap(double clockSeconds, int32_t moves, double increment,
                       uint64_t gameMoveCount) {
  const double movesLeft = static_cast<double>(movesLeftInSession(moves, gameMoveCount));
  const double aboveFloor = clockSeconds - clockFloor;
  if (!(aboveFloor > 0)) return 0;
  // Each later move costs its latency; what its increment does not pay back is kept now.
  const double latencyBeyondIncrement = std::max(0.0, replyLatency - increment);
  double reserve = (movesLeft - 1) * latencyBeyondIncrement;
  // Without sessions the moves to come are a guess: on a short clock their latency would take
  // every move's search for the rest of the game, so it keeps at most half of what lies above
  // the floor.
  if (moves <= 0) reserve = std::min(reserve, aboveFloor * maxGuessedReserveShare);
  const double searchable = aboveFloor - reserve;
  if (!(searchable > 0)) return 0;
  const double share =
      moves > 0 ? std::min(largestLimitShare, sessionShareFactor / movesLeft) : largestLimitShare;
  // The increment comes back after the move: what it brings beyond the latency may be spent,
  // but never more than the clock holds now.
  const double incrementBeyondLatency = std::max(0.0, increment - replyLatency);
  return std::min(searchable, searchable * share + incrementBeyondLatency);
}

TimeBudget computeTimeBudget(double clock, int32_t moves, double minutes, double increment,
                             int32_t ponderTime, uint64_t gameMoveCount) {
  const double m = (moves == 0 || moves > movesToGoDefault) ? movesToGoDefault : moves;
  const double f = ponderTime == 1 ? 12.0 : 14.0;
  const double c = clock;
  const double inc = increment;
  const double cap = c / 600.0;
  double t = cap;
  if (minutes != 0) {
    const double base = c / (f * m / 70.0 * 100.0) + inc;
    // The growth counts the moves of the running session: every session is planned as the
    // first one is, and a late one does not plan a sixth of its clock for each of its moves.
    const uint64_t movesMade = gameMoveCount / 2;
    const uint64_t sessionMoves =
        moves > 0 ? movesMade % static_cast<uint64_t>(moves) : movesMade;
    const double k = inc * 20.0 / (minutes * 60.0) + 0.25 + static_cast<double>(sessionMoves) / 100.0;
    const double planned = base * k;
    if (std::isfinite(planned) && planned < cap) t = planned;
  }
  // A budget of a second or less without increment is halved.
  if (!(t > 1.0) && !(inc > 0)) t *= 0.5;
  const double limitCap = computeLimitCap(c / 100.0, moves, inc, gameMoveCount);
  // A positive plan stays positive: with a target of 0 a search would end after iteration 1 even
  // when that found no variation to play.
  if (t * hardLimitShare > limitCap) t = std::max(limitCap / hardLimitShare, leastTarget);
  // A budget of a second or less is polled finely, also with an increment (a fraction of a
  // second, since "level" keeps fractions): a coarse poll overruns it on a busy machine.
  return {t, t > 1.0 ? coarsePollMask : finePollMask, limitCap};
}

void thinkAndPonder() {
  // The engine's clock has run since the request: a wait for the tables, waking up.
  double clockCorrection = -engineClockRunningSeconds();
  for (;;) {
    skipPonder = 0;
    const uint64_t movesBefore = gameMoves.size();
    thinkUnderRules(clockCorrection);
    if (!shouldPonder(movesBefore)) return;
    MoveRecord reply;
    if (!findPredictedReply(reply) || !playPredictedReply(reply)) return;
    // A ponder hit goes on with this budget: it plans with the clock after the move just
    // played (the interface tells the new one only with the opponent's move).
    clockCorrection = levelIncrement.load() - engineClockRunningSeconds();
  }
}

void mainLoop() {
  sendFormatted("Tovik %d.%02d (%d)", engineVersion / 100, engineVersion % 100, engineYear);
  sendToGui("");
  printBoard();
  createThinkEvent();
  // The interface is answered while the tables are filled: every search runs on this thread and
  // so comes after the fill, and what reads the tables on the input thread waits for it.
  consoleThread.setHoldInput(0);
  fillReservedTables();
  for (;;) {
    // Releases the input and takes the next start request; the end notice of the engine's own
    // search is a separate signal and never wakes this wait.
    waitForThinkEvent();
    stopSearch = 0;
    thinkAndPonder();
  }
}
