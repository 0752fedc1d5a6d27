// The time budget of a move under the clock: planned seconds and clock-poll mask.
#include <gtest/gtest.h>

#include "engine/engine.h"

#include <cmath>

namespace {

struct BudgetCase {
  const char* name;
  int32_t clock, moves, minutes, increment, ponderTime;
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

}  // namespace
