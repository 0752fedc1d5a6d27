// The time budget of a move under the clock: the formula as a pure function, and the main loop's
// think step, which takes the level and clock the protocol set and the game record's length.
#include <gtest/gtest.h>

#include "engine/console.h"
#include "engine/mainloop.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/search_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>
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
};

const BudgetCase budgetCases[] = {
    // 40 moves in 5 minutes, 300 s left: a fourteenth per move scaled by 0.25.
    {"level 40 5 0 at the start", 30000, 40, 5, 0, 0, 0, 9.375, 0x3ffff},
    // 60 entries are 30 full moves: k grows by 0.30.
    {"level 40 5 0 after 60 entries", 30000, 40, 5, 0, 0, 60, 20.625, 0x3ffff},
    // An odd entry count is halved downwards.
    {"level 40 5 0 after 61 entries", 30000, 40, 5, 0, 0, 61, 20.625, 0x3ffff},
    // 5 s left with no increment: the budget is at most a second and halved, the fine mask.
    {"level 0 2 0 with 5 s left", 500, 0, 2, 0, 0, 0, 500.0 / 1400.0 * 0.25 * 0.5, 0xffff},
    // The increment makes k large; a sixth of the clock caps it; an increment keeps the
    // coarse mask.
    {"level 0 2 12 capped", 12000, 0, 2, 12, 0, 20, 20.0, 0x3ffff},
    // considerPonderTime plans a twelfth instead of a fourteenth.
    {"ponder time counted", 30000, 40, 5, 0, 1, 0, 30000.0 / (12.0 * 40.0 / 70.0 * 100.0) * 0.25,
     0x3ffff},
    // More than 70 moves count as 70.
    {"level 100 moves counts as 70", 30000, 100, 5, 0, 0, 0, 30000.0 / 1400.0 * 0.25, 0x3ffff},
    // No base time: a sixth of the clock (k would be 0/0 or infinite).
    {"level minutes 0, no increment", 30000, 0, 0, 0, 0, 0, 50.0, 0x3ffff},
    {"level minutes 0 with increment", 30000, 0, 0, 5, 0, 0, 50.0, 0x3ffff},
    {"level minutes 0, short clock", 300, 0, 0, 0, 0, 0, 0.25, 0xffff},
    // 40 moves in 30 seconds, 30 moves played, 1 s left: an eighth of a second scaled by 0.55,
    // halved for the fine poll; ten such moves leave most of the second.
    {"level 40 0:30 0 after 30 moves, 1 s left", 100, 40, 0.5, 0, 0, 60, 0.125 * 0.55 * 0.5, 0xffff},
    // 30 s plus 0.3 s: the increment's share of the base raises k by 0.2 to 0.45, about 1.1 s
    // of the 30 on move 1 instead of a sixth of the clock.
    {"level 0 0:30 0.3 on move 1", 3000, 0, 0.5, 0.3, 0, 0, (3000.0 / 1400.0 + 0.3) * 0.45, 0x3ffff},
    // 3 s left of 10 s plus 0.2 s: the increment keeps the budget whole, but at a second or
    // less the clock is polled finely.
    {"level 0 0:10 0.2 with 3 s left", 300, 0, 10.0 / 60.0, 0.2, 0, 0,
     (300.0 / 1400.0 + 0.2) * (0.2 * 20.0 / 10.0 + 0.25), 0xffff},
    // An empty or overdrawn clock gives a budget of 0 or below: the driver still plays.
    {"clock empty", 0, 0, 0, 0, 0, 0, 0.0, 0xffff},
    {"clock overdrawn", -600, 40, 5, 0, 0, 0, -1.0 * 0.5, 0xffff},
};

TEST(MainLoopBudget, FollowsTheFormulaForEveryLevel) {
  for (const BudgetCase& c : budgetCases) {
    const TimeBudget budget =
        computeTimeBudget(c.clock, c.moves, c.minutes, c.increment, c.ponderTime, c.gameMoveCount);
    EXPECT_TRUE(std::isfinite(budget.target)) << c.name;
    EXPECT_NEAR(budget.target, c.target, 1e-9) << c.name;
    EXPECT_EQ(budget.pollMask, c.pollMask) << c.name;
  }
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
