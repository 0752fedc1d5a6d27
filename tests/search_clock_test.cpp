// The evaluation frame's phase test, side-to-move term, node count and clock poll, the
// elapsed-time rule, and the reset before a search.
#include "engine/settings.h"
#include "engine/signals.h"
#include "tests/search_fixture.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

using namespace searchtest;

class SearchClock : public SearchTest {};

TEST_F(SearchClock, PhaseTestLowersTheThresholdBy500PerQueen) {
  struct Case {
    const char* text;
    int32_t queens;
  } cases[] = {
      {"4k3/8/8/8/8/8/4P3/R3K3w", 0},
      {"3qk3/8/8/8/8/8/4P3/R2QK3w", 2},
      {"2qqk3/8/8/8/8/8/8/2QQK3w", 4},
  };
  for (const Case& c : cases) {
    setUpPosition(c.text);
    const int32_t total = position.whiteMaterial + position.blackMaterial;
    endgameMaterial = total + 500 * c.queens;       // material equal to the threshold
    EXPECT_FALSE(isMiddlegame()) << c.text;
    endgameMaterial = total + 500 * c.queens - 1;   // one below it
    EXPECT_TRUE(isMiddlegame()) << c.text;
  }
}

TEST_F(SearchClock, SideToMoveSwingsTheScoreByTwiceRightToMoveInBothPhases) {
  // The endgame position keeps every scaling step and draw rule out of play: pawns on both
  // wings, equal material, knights only.
  for (const char* text : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "4k3/p1n4p/8/8/8/8/P6P/1N2K3"}) {
    std::string white = std::string(text) + "w", black = std::string(text) + "b";
    mobilityTerm = 6;
    setUpPosition(white.c_str());
    const int32_t whiteToMove = evaluate();
    setUpPosition(black.c_str());
    const int32_t blackToMove = evaluate();
    EXPECT_EQ(2 * rightToMove, whiteToMove - blackToMove) << text;
  }
}

TEST_F(SearchClock, NodeCountWrapsAndPollsEveryMaskPlusOneCalls) {
  setupInitialPosition();
  nodePollMask = 0xffff;
  nodeCount = 0xfffffffeu;
  evaluate();
  EXPECT_EQ(0xffffffffu, nodeCount);
  EXPECT_EQ(0, statusRequest);
  evaluate();
  EXPECT_EQ(0u, nodeCount);
  EXPECT_EQ(1, statusRequest);
}

// A limit the pause passes is a stop at the next reading; one beyond everything that went by
// is none (a machine that stalls past it tells nothing, so that row is then skipped).
TEST_F(SearchClock, HardLimitIsReadEveryFewSearchNodesAndNeverWhilePondering) {
  setupInitialPosition();
  struct Case {
    double limit;
    double pause;   // seconds between the start of the search and its reading
    uint8_t ponder;
    uint8_t stopped;
  } cases[] = {
      {-1.0, 0, 0, 1}, {-1.0, 0, 1, 0}, {3600.0, 0, 0, 0},
      {0.05, 0.1, 0, 1}, {0.3, 0.1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + " s after " + std::to_string(c.pause) +
                 " s, ponder " + std::to_string(c.ponder));
    const auto before = std::chrono::steady_clock::now();
    startSearchClock();
    stopSearch = 0;
    timeLimit = c.limit;
    pondering = c.ponder;
    std::this_thread::sleep_for(std::chrono::duration<double>(c.pause));
    for (uint32_t node = 1; node < clockPollInterval; ++node) tickSearchClock();
    EXPECT_EQ(0, stopSearch.load()) << "one node short of the reading";
    tickSearchClock();
    const double most = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (!c.stopped && !c.ponder && most > c.limit) continue;
    EXPECT_EQ(c.stopped, stopSearch.load());
  }
  // The status poll of evaluate raises its request but leaves the limit to the search nodes.
  pondering = 0;
  stopSearch = 0;
  timeLimit = -1.0;
  nodePollMask = 0;
  statusRequest = 0;
  evaluate();
  EXPECT_EQ(1, statusRequest);
  EXPECT_EQ(0, stopSearch.load());
}

// Every search measures its hard limit from its own start: a reading taken at once after the
// start lies within what went by around it, however long ago the last search started.
TEST_F(SearchClock, HardLimitCountsFromTheStartOfEachSearch) {
  startSearchClock();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto before = std::chrono::steady_clock::now();
  startSearchClock();
  const double sinceStart = monotonicSearchSeconds();
  const double most = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  EXPECT_GE(sinceStart, 0.0);
  EXPECT_LE(sinceStart, most);
}

TEST_F(SearchClock, ElapsedTimeTakesSecondsPlusMicrosecondsOfEachReading) {
  EXPECT_DOUBLE_EQ(1.5, elapsedSeconds(TimeStamp{10, 500000}, TimeStamp{12, 0}));
  EXPECT_DOUBLE_EQ(0.0, elapsedSeconds(TimeStamp{10, 500000}, TimeStamp{10, 500000}));
  // The rule's subtraction of two equal readings of today's clock leaves -7e-8, and a clock set
  // back gives less still: both are printed as no time at all.
  const struct {
    TimeStamp start, now;
  } noTimeCases[] = {
      {{1700000000, 1000}, {1700000000, 1000}},
      {{1700000000, 8000}, {1699999999, 0}},
  };
  for (const auto& c : noTimeCases) {
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.3f", elapsedSeconds(c.start, c.now));
    EXPECT_STREQ("0.000", printed) << c.start.microseconds;
  }
  TimeStamp now;
  getCurrentTime(now);
  EXPECT_EQ(0, now.microseconds % 1000);
  EXPECT_LT(now.microseconds, 1000000);
}

TEST_F(SearchClock, PrepareSearchCountsBothSidesAndClearsThePerSearchState) {
  setUpPosition("4k3/8/8/8/8/8/4P3/R3K3b");
  currentSlot() = TTEntry{position.keyHigh, 5, exactBound, e2, e4, 3, fewExtendedFlag, searchGeneration};
  plyRecords[40].killerMove = KillerMove{e2, e4};
  plyRecords[7].pvFrom[20] = e2;
  rootMoveRank[e2][e4] = 5;
  nodeCount = 99;
  tbProbes = 3;
  tbHits = 2;
  statusRequest = 1;
  const uint32_t keyLow = position.keyLow;

  prepareSearch();

  EXPECT_EQ(0, position.sideToMove);
  EXPECT_EQ(keyLow, position.keyLow);
  EXPECT_EQ(5, blackMobility);    // the bare Black king's five steps
  EXPECT_EQ(2 * (whiteMobility - blackMobility), mobilityTerm);
  EXPECT_GT(whiteMobility, 0);
  EXPECT_EQ(fewExtendedFlag, currentSlot().flags);
  EXPECT_FALSE(isCurrentSearchSlot(currentSlot()));
  for (const PlyRecord& record : plyRecords) {
    EXPECT_EQ(uint32_t{noMove}, record.killerMove.from);
    EXPECT_EQ(uint32_t{noMove}, record.killerMove.to);
    for (int i = 0; i < maxPly; ++i) ASSERT_EQ(uint32_t{noMove}, record.pvFrom[i]);
  }
  EXPECT_EQ(0, rootMoveRank[e2][e4]);
  EXPECT_EQ(0u, nodeCount);
  EXPECT_EQ(0, tbProbes);
  EXPECT_EQ(0, tbHits);
  EXPECT_EQ(0, statusRequest);
}

}  // namespace
