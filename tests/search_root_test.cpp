// The root search against the real searches below it: fail highs, the withdrawal of the easy
// move, illegal root moves and the root ordering table.
#include <gtest/gtest.h>

#include <string>

#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/search_fixture.h"

namespace {

using searchtest::countOf;

class ThinkRoot : public searchtest::SearchTest {
protected:
  void SetUp() override {
    SearchTest::SetUp();
    xboardMode = 0;
    easyMove = 0;
    lastScore = 0;
  }
  void TearDown() override {
    easyMove = 0;
    SearchTest::TearDown();
  }
  // Prepares a search of the position (the one on the board when text is null) as the driver
  // does and generates the root moves.
  void prepareRoot(const char* text, int32_t depth) {
    if (text != nullptr) searchtest::setUpPosition(text);
    getCurrentTime(searchStartTime);
    currentTime = searchStartTime;
    prepareSearch();
    MoveList& list = plyRecords[0].moveList;
    generateMoves(list);
    for (int32_t i = 0; i < list.count; ++i) list.moves[i].sortKey = list.moves[i].score = 0;
    iterationDepth = depth;
  }
  int32_t runRoot(int32_t alpha, int32_t beta, int32_t depth, std::string& printed) {
    ::testing::internal::CaptureStdout();
    const int32_t result = searchRoot(alpha, beta, depth, 0);
    printed = ::testing::internal::GetCapturedStdout();
    return result;
  }
};

TEST_F(ThinkRoot, LaterFailHighWithdrawsTheEasyMove) {
  // A rook up, every first move fails high at once; only the mate on a8 beats it later.
  prepareRoot("6k1/5ppp/8/8/8/8/8/R5K1w", 2);
  const MoveRecord& first = plyRecords[0].moveList.moves[0];   // searched first: all keys are 0
  ASSERT_FALSE(first.from == a1 && first.to == a8);
  easyMove = 1;
  timeTarget = 3.0;
  timeLimit = 4.5;
  std::string printed;
  const int32_t result = runRoot(-50, 25, 2, printed);
  EXPECT_EQ(infiniteScore - 1, result);
  EXPECT_EQ(infiniteScore - 1, lastScore);
  EXPECT_EQ(static_cast<uint32_t>(a1), bestFrom);
  EXPECT_EQ(static_cast<uint32_t>(a8), bestTo);
  EXPECT_STREQ("a1a8 ", bestMoveText);
  // The first move's fail high keeps the cut; the mate's, later in the order, withdraws it.
  EXPECT_EQ(1u, countOf(printed, "...not as easy as I thought!\n"));
  EXPECT_GE(countOf(printed, "FailHigh bei T=2!\n"), 2u);
  EXPECT_EQ(0, easyMove);
  EXPECT_NEAR(10.0, timeTarget, 1e-9);
  EXPECT_NEAR(15.0, timeLimit, 1e-9);
}

TEST_F(ThinkRoot, IllegalMovesStayOutAndIterationFiveRanksEveryMove) {
  // Kxb2 is the one legal move among three king moves.
  prepareRoot("7k/8/8/8/8/8/1r6/K7w", 1);
  MoveList& list = plyRecords[0].moveList;
  ASSERT_EQ(3, list.count);
  std::string printed;
  runRoot(-30000, 30000, 1, printed);
  // All keys are 0 in the first iteration: generation order.
  for (int32_t i = 0; i < list.count; ++i) EXPECT_EQ(&list.moves[i], list.order[i]) << i;

  iterationDepth = 5;
  runRoot(-30000, 30000, 5, printed);
  EXPECT_EQ(static_cast<uint32_t>(a1), bestFrom);
  EXPECT_EQ(static_cast<uint32_t>(b2), bestTo);
  for (int32_t k = 0; k < list.count; ++k) {
    const MoveRecord& move = *list.order[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(4 - k, rootMoveRank[move.from][move.to]);
    if (move.to != b2) {
      EXPECT_EQ(-infiniteScore, move.score);
    } else {
      EXPECT_GT(move.score, -infiniteScore);
    }
  }
  EXPECT_EQ(b2, list.order[0]->to);   // the legal move, scored best, sorts first
}

TEST_F(ThinkRoot, StoppedSearchReturnsInfinityAndKeepsTheLastVariation) {
  prepareRoot("6k1/5ppp/8/8/8/8/8/R5K1w", 1);
  std::string printed;
  runRoot(-50, 25, 1, printed);
  const uint32_t from = bestFrom, to = bestTo;
  stopSearch = 1;
  EXPECT_EQ(infiniteScore, runRoot(-30000, 30000, 2, printed));
  EXPECT_EQ("", printed);
  EXPECT_EQ(from, bestFrom);
  EXPECT_EQ(to, bestTo);
}

TEST_F(ThinkRoot, FailHighPastTheInfiniteBoundTakesItsScoreWithoutEndlessReSearches) {
  // A bad bishop weighted 100000 lifts every score far past 30000, so each fail high's re-search
  // window lies past 30000 as well. Without a bound on that, Nc3-b5 failed high on and on.
  badBishop = 100000;
  selectivity2 = 0;
  setupInitialPosition();
  const int line[][2] = {{d2, d4}, {a7, a5}, {e2, e4}, {b7, b6}, {g1, f3},
                         {e7, e6}, {b1, c3}, {a8, a7}, {c1, e3}, {d8, h4}};
  for (const auto& move : line) searchtest::playGameMove(move[0], move[1]);
  prepareRoot(nullptr, 1);
  std::string printed;
  searchtest::HangGuard guard;
  const int32_t result = runRoot(-50, 25, 1, printed);
  ASSERT_FALSE(guard.dismiss()) << "the re-searches went on until stopped";
  // One fail high per move at most: its re-search can no longer fail high.
  EXPECT_LE(countOf(printed, "FailHigh bei T=1!"), static_cast<size_t>(plyRecords[0].moveList.count));
  EXPECT_GT(result, infiniteScore);
  EXPECT_EQ(static_cast<uint32_t>(f3), bestFrom);   // the knight takes the queen
  EXPECT_EQ(static_cast<uint32_t>(h4), bestTo);
  gameMoves.clear();
  keyHistoryLow.clear();
  keyHistoryHigh.clear();
}

}  // namespace
