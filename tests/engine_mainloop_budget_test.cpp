// The time budget of a move under the clock: the formula as a pure function, and the main loop's
// think step, which takes the level and clock the protocol set and the game record's length.
#include <gtest/gtest.h>

#include "engine/console.h"
#include "engine/mainloop.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/search_fixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct BudgetCase {
  const char* name;
  int32_t clock, moves;
  double minutes, increment;
  int32_t ponderTime;
  uint64_t gameMoveCount;
  double target;
  uint32_t pollMask;
  double limitCap;   // the most the hard limit may grow to, panic and easy-move rules included
};

// The cap keeps 0.25 s on the clock after every move and 0.05 s for the latency of each later
// move that its increment does not pay back (without sessions, where the 70 moves are a guess,
// at most half of what lies above the 0.25 s); the hard limit takes at most a third of the rest,
// within a session at most three times the even share of the moves left, plus what this move's
// increment brings beyond its latency.
const BudgetCase budgetCases[] = {
    // 40 moves in 5 minutes, 300 s left: a fourteenth per move scaled by 0.25. The cap, 3/40 of
    // the clock less the reserves, leaves the limit of 1.5 times the target alone.
    {"level 40 5 0 at the start", 30000, 40, 5, 0, 0, 0, 9.375, 0x3ffff,
     3.0 / 40.0 * (300 - 0.25 - 39 * 0.05)},
    // 60 entries are 30 full moves: k grows by 0.30; 10 moves are left in the session.
    {"level 40 5 0 after 60 entries", 30000, 40, 5, 0, 0, 60, 20.625, 0x3ffff,
     (300 - 0.25 - 9 * 0.05) * 0.3},
    // An odd entry count is halved downwards.
    {"level 40 5 0 after 61 entries", 30000, 40, 5, 0, 0, 61, 20.625, 0x3ffff,
     (300 - 0.25 - 9 * 0.05) * 0.3},
    // 5 s left with no increment: the budget is at most a second and halved, the fine mask.
    // The latency of the 70 moves planned (3.45 s) would take most of the 4.75 s above the
    // floor; without sessions the reserve keeps half of the 4.75 s.
    {"level 0 2 0 with 5 s left", 500, 0, 2, 0, 0, 0, 500.0 / 1400.0 * 0.25 * 0.5, 0xffff,
     4.75 / 2 / 3},
    // The increment makes k large; a sixth of the clock caps it; an increment keeps the
    // coarse mask.
    {"level 0 2 12 capped", 12000, 0, 2, 12, 0, 20, 20.0, 0x3ffff, (120 - 0.25) / 3 + 11.95},
    // considerPonderTime plans a twelfth instead of a fourteenth.
    {"ponder time counted", 30000, 40, 5, 0, 1, 0, 30000.0 / (12.0 * 40.0 / 70.0 * 100.0) * 0.25,
     0x3ffff, 3.0 / 40.0 * (300 - 0.25 - 39 * 0.05)},
    // More than 70 moves count as 70 in the plan; the session still has its 100 moves.
    {"level 100 moves counts as 70", 30000, 100, 5, 0, 0, 0, 30000.0 / 1400.0 * 0.25, 0x3ffff,
     3.0 / 100.0 * (300 - 0.25 - 99 * 0.05)},
    // No base time: a sixth of the clock (k would be 0/0 or infinite).
    {"level minutes 0, no increment", 30000, 0, 0, 0, 0, 0, 50.0, 0x3ffff, (300 - 0.25 - 69 * 0.05) / 3},
    {"level minutes 0 with increment", 30000, 0, 0, 5, 0, 0, 50.0, 0x3ffff, (300 - 0.25) / 3 + 4.95},
    // 3 s cannot keep the latency of the 70 moves planned: the reserve keeps half of the 2.75 s
    // above the floor, and the sixth of the clock, halved, keeps its hard limit within a third
    // of the rest.
    {"level minutes 0, short clock", 300, 0, 0, 0, 0, 0, 0.25, 0xffff, 2.75 / 2 / 3},
    // A game in 1 minute with seconds left (a position set up, so move 1): the reserve keeps
    // half of what lies above the floor, and the cap leaves the plan's hard limit alone.
    {"level 0 1 0 with 3.7 s left", 370, 0, 1, 0, 0, 0, 370.0 / 1400.0 * 0.25 * 0.5, 0xffff,
     3.45 / 2 / 3},
    {"level 0 1 0 with 2 s left", 200, 0, 1, 0, 0, 0, 200.0 / 1400.0 * 0.25 * 0.5, 0xffff,
     1.75 / 2 / 3},
    {"level 0 1 0 with 1 s left", 100, 0, 1, 0, 0, 0, 100.0 / 1400.0 * 0.25 * 0.5, 0xffff,
     0.75 / 2 / 3},
    {"level 0 1 0 with 0.5 s left", 50, 0, 1, 0, 0, 0, 50.0 / 1400.0 * 0.25 * 0.5, 0xffff,
     0.25 / 2 / 3},
    // 40 moves in 30 seconds, 30 moves played, 1 s left: an eighth of a second scaled by 0.55,
    // halved for the fine poll; ten such moves leave most of the second.
    {"level 40 0:30 0 after 30 moves, 1 s left", 100, 40, 0.5, 0, 0, 60, 0.125 * 0.55 * 0.5, 0xffff,
     (1 - 0.25 - 9 * 0.05) * 0.3},
    // 30 s plus 0.3 s: the increment's share of the base raises k by 0.2 to 0.45, about 1.1 s
    // of the 30 on move 1 instead of a sixth of the clock.
    {"level 0 0:30 0.3 on move 1", 3000, 0, 0.5, 0.3, 0, 0, (3000.0 / 1400.0 + 0.3) * 0.45, 0x3ffff,
     (30 - 0.25) / 3 + 0.25},
    // 3 s left of 10 s plus 0.2 s: the increment keeps the budget whole, but at a second or
    // less the clock is polled finely.
    {"level 0 0:10 0.2 with 3 s left", 300, 0, 10.0 / 60.0, 0.2, 0, 0,
     (300.0 / 1400.0 + 0.2) * (0.2 * 20.0 / 10.0 + 0.25), 0xffff, (3 - 0.25) / 3 + 0.15},
    // An empty or overdrawn clock gives a budget of 0 or below: the driver still plays.
    {"clock empty", 0, 0, 0, 0, 0, 0, 0.0, 0xffff, 0.0},
    {"clock overdrawn", -600, 40, 5, 0, 0, 0, -1.0 * 0.5, 0xffff, 0.0},
    // 40 moves in 30 s, move 75: move 35 of the second session, 6 moves to the control. k
    // counts the session's 34 moves, so the move plans 0.59 of an eighth, not a sixth of the
    // clock; the panic rule's doubling stays within a third of it.
    {"level 40 0:30 0 at move 75, 30 s left", 3000, 40, 0.5, 0, 0, 148, 3.75 * 0.59, 0x3ffff,
     (30 - 0.25 - 5 * 0.05) / 3},
    {"level 40 0:30 0 at move 75, 3 s left", 300, 40, 0.5, 0, 0, 148, 0.375 * 0.59 * 0.5, 0xffff,
     (3 - 0.25 - 5 * 0.05) / 3},
    // Move 110: move 30 of the third session, 11 moves to the control.
    {"level 40 0:30 0 at move 110, 30 s left", 3000, 40, 0.5, 0, 0, 218, 3.75 * 0.54, 0x3ffff,
     (30 - 0.25 - 10 * 0.05) * 3 / 11},
    {"level 40 0:30 0 at move 110, 3 s left", 300, 40, 0.5, 0, 0, 218, 0.375 * 0.54 * 0.5, 0xffff,
     (3 - 0.25 - 10 * 0.05) * 3 / 11},
    // 30 s plus 0.3 s at move 61 with 1 s left: a sixth of the clock, 1.5 times that within the
    // cap; the panic rule's doubling is held to the third of 0.75 s plus the 0.25 s the
    // increment brings beyond the latency.
    {"level 0 0:30 0.3 with 1 s left", 100, 0, 0.5, 0.3, 0, 120, 1.0 / 6, 0xffff, 0.75 / 3 + 0.25},
    // 0.3 s left: 0.05 s may be searched; the target shrinks so that its hard limit fits.
    {"level 0 0:30 0.3 with 0.3 s left", 30, 0, 0.5, 0.3, 0, 120, 0.05 / 1.5, 0xffff, 0.05},
    // 0.32 s left: the sixth of the clock, 0.053 s, is within the cap of 0.07 s, but its hard
    // limit is not; the target shrinks to 0.07 / 1.5.
    {"level 0 0:30 0.3 with 0.32 s left", 32, 0, 0.5, 0.3, 0, 120, 0.07 / 1.5, 0xffff, 0.07},
    {"level 0 0:20 0.2 with 1 s left", 100, 0, 20.0 / 60.0, 0.2, 0, 120, 1.0 / 6, 0xffff, 0.75 / 3 + 0.15},
    {"level 0 0:20 0.2 with 0.3 s left", 30, 0, 20.0 / 60.0, 0.2, 0, 120, 0.05 / 1.5, 0xffff, 0.05},
    // 15 s plus 0.1 s with 0.4 s left at move 61: a sixth of the clock; the third of the 0.15 s
    // above the floor plus the 0.05 s the increment brings beyond the latency is its hard limit.
    {"level 0 0:15 0.1 with 0.4 s left", 40, 0, 0.25, 0.1, 0, 120, 0.4 / 6, 0xffff, 0.15 / 3 + 0.05},
};

TEST(MainLoopBudget, FollowsTheFormulaForEveryLevel) {
  for (const BudgetCase& c : budgetCases) {
    const TimeBudget budget =
        computeTimeBudget(c.clock, c.moves, c.minutes, c.increment, c.ponderTime, c.gameMoveCount);
    EXPECT_TRUE(std::isfinite(budget.target)) << c.name;
    EXPECT_NEAR(budget.target, c.target, 1e-9) << c.name;
    EXPECT_EQ(budget.pollMask, c.pollMask) << c.name;
    EXPECT_NEAR(budget.limitCap, c.limitCap, 1e-9) << c.name;
    // The hard limit the think driver sets, 1.5 times the target, is within the cap (a
    // millisecond's plan aside, whose limit the cap holds to 0).
    if (budget.target > 0.001) {
      EXPECT_LE(budget.target * 1.5, budget.limitCap + 1e-12) << c.name;
    }
  }
}

// From each case on, every move to the control (without one: for 200 moves, where an increment
// pays the latency) spends the whole of its cap, the most any time rule lets a search take,
// plus 0.05 s of latency: the clock never runs out, and at least 0.2 s stays after every move.
// Without an increment no rule keeps a clock for ever; those cases keep the reserve above.
TEST(MainLoopBudget, NoMoveToTheControlCanRunTheClockOut) {
  constexpr double latency = 0.05;
  for (const BudgetCase& c : budgetCases) {
    if (c.moves <= 0 && c.increment < latency) continue;
    SCOPED_TRACE(c.name);
    double clock = c.clock / 100.0;
    if (clock - 0.25 <= 0) continue;   // already spent: no rule can give it back
    uint64_t entries = c.gameMoveCount;
    const uint64_t moves = c.moves > 0 ? movesLeftInSession(c.moves, entries) : 200;
    for (uint64_t move = 0; move < moves; ++move) {
      const TimeBudget budget =
          computeTimeBudget(clock * 100.0, c.moves, c.minutes, c.increment, c.ponderTime, entries);
      clock -= budget.limitCap + latency;
      ASSERT_GE(clock, 0.2 - 1e-9) << "move " << move + 1 << " of " << moves;
      clock += c.increment;
      entries += 2;
    }
  }
}

// In sudden death without an increment no rule keeps a clock for ever: every answer costs its
// latency, so the clock pays a number of moves however little the engine thinks. Its thinking
// may use some of them, not most: spending each move its hard limit (1.5 times the target) plus
// 0.05 s of latency, the clock still pays at least half as many moves above the floor as with
// the latency alone (counted up to the 70 the plan assumes). And no clock above the floor leaves
// a move without a search: the cap is positive there and grows with the clock. Without a base
// time the plan is a sixth of the clock on every move, whatever is to come: no game length to
// check.
TEST(MainLoopBudget, ShortSuddenDeathClockKeepsASearchAndHalfItsMoves) {
  constexpr double latency = 0.05;
  constexpr double clockFloor = 0.25;
  constexpr uint64_t movesPlanned = 70;
  for (const BudgetCase& c : budgetCases) {
    if (c.moves > 0 || c.increment >= latency || c.minutes == 0 || c.clock / 100.0 <= clockFloor)
      continue;
    SCOPED_TRACE(c.name);
    double clock = c.clock / 100.0;
    uint64_t entries = c.gameMoveCount;
    uint64_t thinkingMoves = 0;
    for (; clock > clockFloor && thinkingMoves < movesPlanned; ++thinkingMoves, entries += 2) {
      const TimeBudget budget =
          computeTimeBudget(clock * 100.0, c.moves, c.minutes, c.increment, c.ponderTime, entries);
      clock -= budget.target * 1.5 + latency;
    }
    uint64_t latencyMoves = 0;
    for (clock = c.clock / 100.0; clock > clockFloor && latencyMoves < movesPlanned; ++latencyMoves)
      clock -= latency;
    EXPECT_GE(2 * thinkingMoves, latencyMoves) << thinkingMoves << " of " << latencyMoves;

    double lowerCap = 0;
    for (int32_t centiseconds = 26; centiseconds <= c.clock; ++centiseconds) {
      const double cap = computeTimeBudget(centiseconds, c.moves, c.minutes, c.increment,
                                           c.ponderTime, c.gameMoveCount)
                             .limitCap;
      EXPECT_GT(cap, lowerCap) << centiseconds << " cs";
      if (!(cap > lowerCap)) break;   // one report per case
      lowerCap = cap;
    }
  }
}

TEST(MainLoopBudget, CountsTheMovesLeftInTheSession) {
  struct Case {
    int32_t moves;
    uint64_t gameMoveCount;
    uint64_t movesLeft;
  };
  const Case cases[] = {
      {40, 0, 40},     // White's first move
      {40, 1, 40},     // Black's first move, after White's
      {40, 78, 1},     // move 40: the last of the first session
      {40, 80, 40},    // move 41: the second session begins
      {40, 148, 6},    // move 75 is move 35 of the second session
      {40, 149, 6},
      {40, 218, 11},   // move 110 is move 30 of the third
      {1, 57, 1},      // a control after every move
      {0, 100, 70},    // no sessions: the 70 moves the budget plans for
      {-5, 10, 70},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.movesLeft, movesLeftInSession(c.moves, c.gameMoveCount))
        << c.moves << " moves, " << c.gameMoveCount << " entries";
}

// ---- The main loop's think step ------------------------------------------------------------------

// What the think driver was given when it first asked for a root search.
double seenTarget = 0;
uint32_t seenPollMask = 0;
int rootCalls = 0;

// Returns the 0x88 index of a square name such as "g1".
int square(const char* name) { return (name[1] - '1') * 16 + (name[0] - 'a'); }

// Records the budget and ends the search at once without a move.
int32_t recordingRoot(int32_t, int32_t, int32_t, int32_t) {
  if (rootCalls++ == 0) {
    seenTarget = timeTarget;
    seenPollMask = nodePollMask;
  }
  discardResult = 1;
  stopSearch = 1;
  return previousScore;
}

class MainLoopThinkStep : public searchtest::SearchTest {
protected:
  void SetUp() override {
    SearchTest::SetUp();
    levelMoves = 0;
    levelMinutes = 5;
    levelIncrement = 0;
    engineClock = 0;
    timeControl = 0;
    considerPonderTime = 0;
    analyzeMode = 0;
    xboardMode = 1;   // no board printouts
    rootSearchFunction = recordingRoot;
    rootCalls = 0;
    setupInitialPosition();
  }
  void TearDown() override {
    rootSearchFunction = searchRoot;
    discardResult = 0;
    xboardMode = 0;
    timeControl = 0;
    SearchTest::TearDown();
  }
  // Hands the tokens to the dispatcher one by one, as the console reads them.
  static void dispatch(const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens) {
      char buffer[tokenBufferSize];
      std::snprintf(buffer, sizeof buffer, "%s", token.c_str());
      consoleThread.dispatchCommand(buffer);
    }
  }
};

TEST_F(MainLoopThinkStep, BudgetComesFromTheLevelTheClockAndTheGameRecord) {
  struct Case {
    const char* name;
    std::vector<std::string> tokens;
    int gamePlies;   // knight moves in the game record before the engine's move
    int32_t clock;   // engineClock after the tokens
    double target;
    uint32_t pollMask;
  };
  const Case cases[] = {
      // 30 full moves raise k from 0.25 to 0.55: a budget that ignored the record would be
      // 9.375 s here.
      {"level 40 5 0 after 30 moves", {"level", "40", "5", "0"}, 60, 30000, 20.625, 0x3ffff},
      // The seconds of the base time are kept; "time" then sets the clock in centiseconds.
      {"level 40 0:30 0 after 30 moves", {"level", "40", "0:30", "0", "time", "100"}, 60, 100,
       0.125 * 0.55 * 0.5, 0xffff},
      // The level alone gives the whole base time; the fraction of the increment is kept.
      {"level 0 0:30 0.3 on move 1", {"level", "0", "0:30", "0.3"}, 0, 3000,
       (3000.0 / 1400.0 + 0.3) * 0.45, 0x3ffff},
      // A base of 0 takes the formula's own branch: a sixth of the clock.
      {"level 0 0 0.5", {"level", "0", "0", "0.5", "time", "1200"}, 0, 1200, 2.0, 0x3ffff},
  };
  const char* const shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setupInitialPosition();
    for (int ply = 0; ply < c.gamePlies; ++ply)
      searchtest::playGameMove(square(shuffle[ply % 4]), square(shuffle[ply % 4] + 2));
    dispatch(c.tokens);
    ASSERT_EQ(1, timeControl.load());
    EXPECT_EQ(c.clock, engineClock.load());
    rootCalls = 0;
    thinkUnderRules();
    ASSERT_GE(rootCalls, 1);
    EXPECT_NEAR(c.target, seenTarget, 1e-9);
    EXPECT_EQ(c.pollMask, seenPollMask);
    EXPECT_EQ(static_cast<size_t>(c.gamePlies), gameMoves.size());   // nothing was played
    stopSearch = 0;
    discardResult = 0;
  }
}

// Fails low at iteration 2 a tenth of a second into the search, so that the panic rule doubles
// the hard limit, and records the limit the re-search runs under; ends the search there.
double seenLimit = 0;
int32_t panickingRoot(int32_t, int32_t, int32_t depth, int32_t) {
  ++rootCalls;
  if (depth < 2) return previousScore;
  if (seenLimit < 0) {
    seenLimit = 0;
    currentTime = searchStartTime;
    currentTime.microseconds += 100000;
    if (currentTime.microseconds >= 1000000) {
      currentTime.microseconds -= 1000000;
      currentTime.seconds += 1;
    }
    return previousScore - 1000;
  }
  seenLimit = timeLimit;
  discardResult = 1;
  stopSearch = 1;
  return previousScore;
}

// 20 s plus 0.2 s, 1 s left at move 61: the hard limit of 0.25 s doubles on a fail low, but
// only to the 0.4 s the clock can pay. The clock is taken less what it lost since the interface
// told it (1.5 s, of which 0.5 s went by).
TEST_F(MainLoopThinkStep, HardLimitStaysWithinWhatTheClockCanPay) {
  struct Case {
    const char* clock;
    double correction;
  };
  const Case cases[] = {{"100", 0.0}, {"150", -0.5}};
  const char* const shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  rootSearchFunction = panickingRoot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    setupInitialPosition();
    for (int ply = 0; ply < 120; ++ply)
      searchtest::playGameMove(square(shuffle[ply % 4]), square(shuffle[ply % 4] + 2));
    dispatch({"level", "0", "0:20", "0.2", "time", c.clock});
    rootCalls = 0;
    seenLimit = -1;
    thinkUnderRules(c.correction);
    EXPECT_EQ(3, rootCalls);
    EXPECT_NEAR(0.4, timeLimitCap, 1e-9);
    EXPECT_NEAR(0.4, seenLimit, 1e-9);
    stopSearch = 0;
    discardResult = 0;
  }
}

TEST_F(MainLoopThinkStep, LevelKeepsSecondsAndFractions) {
  struct Case {
    const char* minutes;
    const char* increment;
    double levelMinutes, levelIncrement;
    int32_t clock;
  };
  const Case cases[] = {
      {"5", "0", 5.0, 0.0, 30000},
      {"0:30", "0.3", 0.5, 0.3, 3000},
      {"1:05", "2.25", 1.0 + 5.0 / 60.0, 2.25, 6500},
      {"2.5", "12", 2.5, 12.0, 15000},
      {"0:00", "1", 0.0, 1.0, 0},
      // Text after the number is ignored, as for every number the engine reads.
      {"3x", "1.5s", 3.0, 1.5, 18000},
      // Out of range: the clock saturates instead of overflowing.
      {"99999999999999999999", "0", 2147483647.0, 0.0, INT32_MAX},
      {"-99999999999", "0", -2147483648.0, 0.0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minutes) + " " + c.increment);
    dispatch({"level", "40", c.minutes, c.increment});
    EXPECT_EQ(40, levelMoves.load());
    EXPECT_NEAR(c.levelMinutes, levelMinutes.load(), 1e-12);
    EXPECT_NEAR(c.levelIncrement, levelIncrement.load(), 1e-12);
    EXPECT_EQ(c.clock, engineClock.load());
  }
}

// What the think driver was given for the engine's own search and for the ponder search after
// it, with the length of the game record each time.
struct PlannedSearch {
  double target = -1;
  uint64_t gameMoves = 0;
};
PlannedSearch ownSearch, ponderSearch;

// Records the budget of each search; searches the engine's own move for real to depth 3, so that
// a reply is predicted, and ends the ponder search at once, as a stop request does.
int32_t plannedRoot(int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
  PlannedSearch& seen = pondering.load() ? ponderSearch : ownSearch;
  if (seen.target < 0) seen = {timeTarget, gameMoves.size()};
  if (pondering.load()) {
    skipPonder = 1;
    stopSearch = 1;
    return previousScore;
  }
  const int32_t score = searchRoot(alpha, beta, depth, extensions);
  if (depth >= 3) stopSearch = 1;
  return score;
}

// 60 s on the clock plus 10 s a move. The engine's own move is planned with the clock less the
// time since the start request (at least the pause), the ponder search with the clock after
// that move plus the increment: a ponder hit goes on with that budget. The budget grows with
// the clock, so the seconds that went by bracket each target.
TEST_F(MainLoopThinkStep, PlansWithTheClockLessItsRunTimeAndPondersWithTheIncrement) {
  constexpr double pause = 0.2;
  rootSearchFunction = plannedRoot;
  ownSearch = ponderSearch = {};
  ponderOff = 0;
  engineSide = 0;   // the engine plays White, which is to move
  createThinkEvent();
  dispatch({"level", "0", "5", "10", "time", "6000"});
  const auto before = std::chrono::steady_clock::now();
  noteEngineClockStart();
  std::this_thread::sleep_for(std::chrono::duration<double>(pause));
  thinkAndPonder();
  const double most = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  ponderOff = 1;
  pondering = 0;
  skipPonder = 0;

  ASSERT_EQ(2u, gameMoves.size()) << "the move and the predicted reply";
  ASSERT_EQ(0u, ownSearch.gameMoves);
  ASSERT_EQ(2u, ponderSearch.gameMoves);
  const auto plannedTarget = [](double clockSeconds, uint64_t entries) {
    return computeTimeBudget(clockSeconds * 100.0, 0, 5, 10, 0, entries).target;
  };
  EXPECT_GE(ownSearch.target, plannedTarget(60 - most, 0) - 1e-9);
  EXPECT_LE(ownSearch.target, plannedTarget(60 - pause, 0) + 1e-9);
  EXPECT_GE(ponderSearch.target, plannedTarget(60 + 10 - most, 2) - 1e-9);
  EXPECT_LE(ponderSearch.target, plannedTarget(60 + 10 - pause, 2) + 1e-9);
}

}  // namespace

// A command that arrives as the engine's own search ends finds nothing left to stop; the main
// loop still honours it before it ponders. "force" let a ponder search start that no later
// command but a stopper could end, so "eval" and the like went unanswered.
TEST_F(MainLoopThinkStep, PondersOnlyIfNoLateCommandSaidOtherwise) {
  struct Case {
    const char* name;
    std::vector<std::string> lateTokens;   // handled after the move, before the ponder step
    bool ponders;
  };
  const Case cases[] = {
      {"nothing", {}, true},
      {"force", {"force"}, false},
      {"easy", {"easy"}, false},
      {"undo", {"undo"}, false},
  };
  rootSearchFunction = searchRoot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setupInitialPosition();
    ponderOff = 0;
    pondering = 0;
    maxDepth = 1;
    engineSide = 0;   // the engine plays White, which is to move
    createThinkEvent();
    thinkUnderRules();
    ASSERT_EQ(1u, gameMoves.size());
    dispatch(c.lateTokens);
    EXPECT_EQ(c.ponders, shouldPonder(0));
    EXPECT_EQ(0, pondering.load());   // the decision itself changes nothing
  }
  ponderOff = 1;
}
