// The search clock, the per-search counters and mobility values, and the reset before each
// search. Main thread (the benchmark zeroes the counters on the input thread while idle).
#include "search/clock.h"

#include <chrono>
#include <cstring>
#include <sys/time.h>

#include "engine/signals.h"
#include "search/search.h"

TimeStamp searchStartTime = {0, 0};
TimeStamp currentTime = {0, 0};
double timeTarget = 2000000000.0;      // "no clock" until the main loop sets a budget
double timeLimit = 3000000000.0;
double timeLimitCap = 1.0e300;          // no cap until the main loop sets a budget
uint32_t nodePollMask = 0x3ffff;
uint32_t clockPollCountdown = clockPollInterval;

namespace {

// A plain clock_gettime through the vDSO: cheap enough to read every few dozen nodes.
double readSteadyClock() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The monotonic reading at the start of the search.
double monotonicStart = readSteadyClock();

}  // namespace

double (*monotonicClock)() = readSteadyClock;

uint32_t nodeCount = 0;
int32_t tbProbes = 0;
int32_t tbHits = 0;
uint32_t selDepth = 0;
int32_t whiteMobility = 0;
int32_t blackMobility = 0;
int32_t mobilityTerm = 0;
uint8_t statusRequest = 0;

void getCurrentTime(TimeStamp& stamp) {
  timeval now;
  gettimeofday(&now, nullptr);
  stamp.seconds = static_cast<int32_t>(now.tv_sec);
  stamp.microseconds = static_cast<int32_t>(now.tv_usec / 1000 * 1000);
}

double elapsedSeconds(const TimeStamp& start, const TimeStamp& now) {
  const double elapsed = (now.seconds + now.microseconds / 1000000.0) - start.seconds -
                         start.microseconds / 1000000.0;
  // Two readings of one millisecond can differ by a rounding error below zero, and the wall
  // clock can be set back: neither is time that has passed, and neither prints as "-0.000".
  return elapsed > 0.0 ? elapsed : 0.0;
}

double searchElapsedSeconds() { return elapsedSeconds(searchStartTime, currentTime); }

void setTimeLimit(double seconds) { timeLimit = seconds < timeLimitCap ? seconds : timeLimitCap; }

void startSearchClock() {
  getCurrentTime(searchStartTime);
  currentTime = searchStartTime;
  monotonicStart = monotonicClock();
  clockPollCountdown = clockPollInterval;
}

double monotonicSearchSeconds() { return monotonicClock() - monotonicStart; }

void pollHardLimit() {
  clockPollCountdown = clockPollInterval;
  // A ponder search runs on the opponent's time: only a request ends it.
  if (pondering.load(std::memory_order_relaxed)) return;
  if (monotonicSearchSeconds() > timeLimit) stopSearch = 1;
}

void setMobilityOfSideToMove(int32_t moveCount) {
  if (position.sideToMove == 1)
    whiteMobility = moveCount;
  else
    blackMobility = moveCount;
  mobilityTerm = 2 * (whiteMobility - blackMobility);
}

void prepareSearch() {
  bestPromotion = 0;
  bestMoveKind = 0;

  // Mobility of both sides; only the side-to-move byte is flipped for the second count.
  MoveList& list = plyRecords[0].moveList;
  const uint8_t side = position.sideToMove;
  generateMoves(list);
  setMobilityOfSideToMove(list.count);
  position.sideToMove = static_cast<uint8_t>(1 - side);
  generateMoves(list);
  setMobilityOfSideToMove(list.count);
  position.sideToMove = side;

  clearCurrentSearchFlags();

  for (PlyRecord& record : plyRecords) {
    record.killerMove.from = noMove;
    record.killerMove.to = noMove;
    for (int i = 0; i < maxPly; ++i) {
      record.pvFrom[i] = noMove;
      record.pvTo[i] = noMove;
    }
  }

  std::memset(rootMoveRank, 0, sizeof rootMoveRank);

  nodeCount = 0;
  statusRequest = 0;
  tbProbes = 0;
  tbHits = 0;
}
