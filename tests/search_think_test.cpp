// The think driver's time rules and iteration control, run against a scripted root search, and
// its stops and end states against the real one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/search_fixture.h"

namespace {

using searchtest::countOf;
using searchtest::resetSearchState;
using searchtest::setUpPosition;

// What the driver asked of one root search.
struct RootCall {
  int32_t alpha, beta, depth, iteration;
  double target, limit;
  uint8_t ponderHitStops;
};

std::vector<RootCall> calls;
std::function<int32_t(const RootCall&)> answer;

// The scripted root search: records the call and lets the test answer it.
int32_t scriptedRoot(int32_t alpha, int32_t beta, int32_t depth, int32_t /*extensions*/) {
  calls.push_back({alpha, beta, depth, iterationDepth, timeTarget, timeLimit, stopOnPonderHit.load()});
  // Nothing is played: the time rules are what these tests look at.
  discardResult = 1;
  return answer ? answer(calls.back()) : previousScore;
}

// Makes the search look as if it had been running for the given milliseconds.
void setElapsedMs(int32_t ms) {
  searchStartTime = {1000, 0};
  currentTime = {1000 + ms / 1000, (ms % 1000) * 1000};
}

// Sets every root move's score: the first legal one gets best, the other legal ones rest.
void setRootScores(int32_t best, int32_t rest) {
  MoveList& list = plyRecords[0].moveList;
  bool first = true;
  for (int32_t i = 0; i < list.count; ++i) {
    makeMove(list.moves[i]);
    const bool illegal = moverLeftKingAttacked();
    unmakeMove(list.moves[i]);
    list.moves[i].score = illegal ? -infiniteScore : first ? best : rest;
    if (!illegal) first = false;
  }
}

std::vector<int32_t> depthsOf(const std::vector<RootCall>& list) {
  std::vector<int32_t> depths;
  for (const RootCall& call : list) depths.push_back(call.depth);
  return depths;
}

// The engine's hard-limit clock as start-up leaves it, and one of the test's own that moves only
// when the scripted search spends time, so that no load on the machine moves it.
double (*const steadyClock)() = monotonicClock;
double virtualSeconds = 0.0;
double readVirtualClock() { return virtualSeconds; }

class ThinkTime : public ::testing::Test {
protected:
  void SetUp() override {
    resetSearchState();
    xboardMode = 0;
    analyzeMode = 0;
    discardResult = 0;
    stopOnPonderHit = 0;
    lastScore = 0;
    calls.clear();
    answer = nullptr;
    rootSearchFunction = scriptedRoot;
    setupInitialPosition();
  }
  void TearDown() override {
    rootSearchFunction = searchRoot;
    monotonicClock = steadyClock;
    answer = nullptr;
    quickPlay = 0;
    considerPonderTime = 0;
    stopSearch = 0;
    pondering = 0;
    discardResult = 0;
    xboardMode = 0;
  }
  // Runs think and returns what it printed.
  std::string runThink(int32_t depthLimit) {
    ::testing::internal::CaptureStdout();
    think(depthLimit);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ThinkTime, AspirationWindowsAreCentredOnThePreviousResult) {
  lastScore = 50;   // the previous search's result centres the first window
  runThink(6);
  ASSERT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6}), depthsOf(calls));
  for (const RootCall& call : calls) {
    SCOPED_TRACE(call.depth);
    EXPECT_EQ(call.depth == 4 ? -50 : 0, call.alpha);
    EXPECT_EQ(75, call.beta);
    EXPECT_EQ(call.depth, call.iteration);
  }
  EXPECT_EQ(0, thinking.load());
  EXPECT_EQ(1, searchDone.load());
}

TEST_F(ThinkTime, FailLowIsResearchedWithAnOpenLowerBound) {
  // previousScore - 60 fails low at depth 6 (below -2 * window) but not at depth 4 (only -100).
  answer = [](const RootCall& call) {
    const bool firstAtDepth = call.alpha != -infiniteScore;
    if ((call.depth == 4 || call.depth == 6) && firstAtDepth) return previousScore - 60;
    return previousScore;
  };
  const std::string printed = runThink(6);
  ASSERT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5, 6, 6}), depthsOf(calls));
  EXPECT_EQ(-infiniteScore, calls[6].alpha);
  EXPECT_EQ(previousScore - 60 + 1, calls[6].beta);
  EXPECT_EQ(1u, countOf(printed, "FailLow bei T=6!\n"));
  EXPECT_EQ(1u, countOf(printed, "FailLow bei T="));
  EXPECT_EQ(0u, countOf(printed, "Panic time..."));
}

TEST_F(ThinkTime, PanicTimeDoublesTheLimitOncePerMove) {
  struct Case {
    int32_t elapsedMs;
    bool panics;
  };
  // Elapsed x 5 must exceed the 10 s target; exactly 10 is not enough.
  for (const Case& c : {Case{2000, false}, Case{2100, true}}) {
    SCOPED_TRACE(c.elapsedMs);
    calls.clear();
    timeTarget = 10.0;
    answer = [&c](const RootCall& call) {
      setElapsedMs(c.elapsedMs);
      const bool firstAtDepth = call.alpha != -infiniteScore;
      return call.depth >= 2 && firstAtDepth ? previousScore - 200 : previousScore;
    };
    const std::string printed = runThink(3);
    // Two fail lows (depths 2 and 3), each with its re-search.
    ASSERT_EQ((std::vector<int32_t>{1, 2, 2, 3, 3}), depthsOf(calls));
    EXPECT_EQ(c.panics ? 1u : 0u, countOf(printed, "Panic time..."));
    EXPECT_DOUBLE_EQ(c.panics ? 30.0 : 15.0, timeLimit);
    EXPECT_DOUBLE_EQ(15.0, calls[0].limit);
  }
}

TEST_F(ThinkTime, NextIterationStartsOnlyWithTimeLeft) {
  struct Case {
    int32_t considerPonder;
    int32_t elapsedMs;
    bool third;
  };
  // Elapsed x 2.3 (x 2.0 with considerPonderTime) against a 10 s target.
  for (const Case& c : {Case{0, 4300, true}, Case{0, 4350, false}, Case{1, 4900, true},
                        Case{1, 5000, false}}) {
    SCOPED_TRACE(c.elapsedMs);
    calls.clear();
    considerPonderTime = c.considerPonder;
    timeTarget = 10.0;
    answer = [&c](const RootCall& call) {
      if (call.depth == 2) setElapsedMs(c.elapsedMs);
      return previousScore;
    };
    runThink(5);
    // The clock stands still after depth 2, so a search that goes on runs to the limit.
    EXPECT_EQ(c.third ? 5 : 2, calls.back().depth);
  }
}

TEST_F(ThinkTime, SingleReplyAndEasyMoveCutTheTime) {
  // Kxb2 is White's one legal move; the search scores it far above the illegal ones.
  setUpPosition("7k/8/8/8/8/8/1r6/K7w");
  timeTarget = 10.0;
  answer = [](const RootCall&) {
    setRootScores(0, 0);
    return previousScore;
  };
  const std::string printed = runThink(5);
  ASSERT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), depthsOf(calls));
  EXPECT_DOUBLE_EQ(2.0, calls[0].target);
  EXPECT_DOUBLE_EQ(3.0, calls[0].limit);
  EXPECT_DOUBLE_EQ(2.0, calls[3].target);
  EXPECT_NEAR(0.6, calls[4].target, 1e-12);
  EXPECT_NEAR(0.9, calls[4].limit, 1e-12);
  EXPECT_EQ(1, easyMove);
  EXPECT_EQ(1u, countOf(printed, "Easy move...\n"));
}

TEST_F(ThinkTime, EasyMoveNeedsAGapAboveWindowPlusSixty) {
  struct Case {
    int32_t gap;
    bool cut;
  };
  for (const Case& c : {Case{85, false}, Case{86, true}}) {
    SCOPED_TRACE(c.gap);
    calls.clear();
    timeTarget = 100.0;
    answer = [&c](const RootCall& call) {
      if (call.depth == 4) setRootScores(20 + c.gap, 20);
      return previousScore;
    };
    const std::string printed = runThink(6);
    ASSERT_EQ(6u, calls.size());
    EXPECT_DOUBLE_EQ(100.0, calls[3].target);   // the cut comes before depth 5, not before 4
    EXPECT_NEAR(c.cut ? 30.0 : 100.0, calls[4].target, 1e-9);
    EXPECT_NEAR(c.cut ? 45.0 : 150.0, calls[4].limit, 1e-9);
    EXPECT_EQ(c.cut ? 1u : 0u, countOf(printed, "Easy move..."));
  }
}

TEST_F(ThinkTime, QuickPlayReplacesTheDepthLimit) {
  quickPlay = 3;
  runThink(100);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), depthsOf(calls));
}

TEST_F(ThinkTime, PonderingRepeatsTheLastDepthUntilThePonderHit) {
  pondering = 1;
  int32_t depthThreeSearches = 0;
  answer = [&depthThreeSearches](const RootCall& call) {
    if (call.depth == 3 && ++depthThreeSearches == 3) pondering = 0;   // the ponder hit
    return previousScore;
  };
  runThink(3);
  ASSERT_EQ((std::vector<int32_t>{1, 2, 3, 3, 3}), depthsOf(calls));
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(i >= 3 ? 1 : 0, calls[i].ponderHitStops) << i;
  EXPECT_EQ(0, stopOnPonderHit.load());
}

// The hard limit runs from the ponder's start: after a hit the search ends at the first reading
// of the clock past the limit in force, whatever the easy-move cut, the panic time and its
// withdrawal did before or after the hit, and at once when the hit comes after that limit. The
// ponder starts with a plan of 0.5 s (limit 0.75 s); the easy move cuts it to 0.15 s (0.225 s),
// a fail low doubles the limit (0.45 s), a later best move gives the cut back (1.5 s).
TEST_F(ThinkTime, PonderHitStopsAtTheHardLimitInForce) {
  struct Case {
    const char* name;
    double hitAt;       // seconds into the ponder
    bool withdrawn;
    double stopAfter;   // the stop comes at the first reading after this
  };
  const Case cases[] = {
      {"hit, fail low with panic, withdrawal", 0.009, true, 1.5},
      {"hit, fail low with panic", 0.009, false, 0.45},
      {"panic and withdrawal while pondering, the hit after the limit", 2.0, true, 1.999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    virtualSeconds = 100.0;
    monotonicClock = readVirtualClock;
    pondering = 1;
    stopSearch = 0;
    timeTarget = 0.5;
    double stoppedAt = -1.0;
    // Searches for the given seconds, 64 nodes (one reading of the clock) a millisecond, until a
    // stop; the input thread's hit comes in between, at its time.
    const auto spend = [&c, &stoppedAt](double seconds) {
      const double end = monotonicSearchSeconds() + seconds;
      while (!stopSearch.load() && monotonicSearchSeconds() < end) {
        virtualSeconds += 0.001;
        const double elapsed = monotonicSearchSeconds();
        setElapsedMs(static_cast<int32_t>(elapsed * 1000.0 + 0.5));
        if (pondering.load() && elapsed >= c.hitAt) pondering = 0;
        for (uint32_t node = 0; node < clockPollInterval; ++node) tickSearchClock();
        if (stopSearch.load()) stoppedAt = elapsed;
      }
    };
    answer = [&c, &spend](const RootCall& call) {
      const bool firstAtDepth = call.alpha != -infiniteScore;
      if (call.depth == 4) setRootScores(220, 20);
      if (call.depth == 5) spend(0.05);
      if (call.depth == 6 && firstAtDepth) {
        spend(0.1);
        return previousScore - 200;
      }
      if (call.depth == 6) {
        if (c.withdrawn) withdrawEasyMove();   // as a later root move's new best does
        spend(10.0);
      }
      return previousScore;
    };
    const std::string printed = runThink(100);
    EXPECT_EQ(1u, countOf(printed, "Easy move..."));
    EXPECT_EQ(1u, countOf(printed, "Panic time..."));
    EXPECT_EQ(c.withdrawn ? 1u : 0u, countOf(printed, "...not as easy as I thought!"));
    EXPECT_EQ(0, pondering.load());
    EXPECT_GT(stoppedAt, c.stopAfter);
    EXPECT_LE(stoppedAt, c.stopAfter + 0.0025);
    EXPECT_EQ(6, calls.back().depth);
  }
}

TEST_F(ThinkTime, NoLegalMoveEndsWithoutSearchOrText) {
  setUpPosition("7k/8/8/8/8/1q6/8/K7w");   // White is stalemated
  const std::string printed = runThink(5);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ("", printed);
  EXPECT_TRUE(gameMoves.empty());
  EXPECT_EQ(0, thinking.load());
  EXPECT_EQ(1, searchDone.load());
}

// The real root search: whatever ends the search, the move played is one it chose.
class ThinkStops : public ThinkTime {
protected:
  void SetUp() override {
    ThinkTime::SetUp();
    rootSearchFunction = searchRoot;
  }
};

TEST_F(ThinkStops, EarlyEndsStillPlayALegalMoveOfThisSearch) {
  struct Case {
    const char* name;
    double target;
    bool stopFirst;
  };
  for (const Case& c : {Case{"no time", 0.0, false}, Case{"negative time", -5.0, false},
                        Case{"stopped at once", 2000000000.0, true}}) {
    SCOPED_TRACE(c.name);
    resetSearchState();
    setupInitialPosition();
    // An old best move that is illegal here must not come back.
    bestFrom = e1;
    bestTo = e2;
    timeTarget = c.target;
    stopSearch = c.stopFirst ? 1 : 0;
    const std::string printed = runThink(10);
    ASSERT_EQ(1u, gameMoves.size()) << printed;
    // Only iteration 1 runs; with a target of exactly 0, readings within the same millisecond
    // can still let a few more start until the clock moves.
    if (c.target != 0.0) {
      EXPECT_EQ(1, pvDepth);
    }
    const MoveRecord played = gameMoves.back();
    EXPECT_EQ(played.from, bestFrom);
    EXPECT_EQ(played.to, bestTo);
    EXPECT_EQ(position.sideToMove, 0);
    EXPECT_NE(std::string::npos, printed.find("\nmove " + std::string(bestMoveText) + "\n")) << printed;
    EXPECT_EQ(5u, std::string(bestMoveText).size());
    if (c.stopFirst) {
      EXPECT_EQ(infiniteScore, lastScore);   // a stopped search leaves 30000
    }
    stopSearch = 0;
  }
}

// Searches of iteration 1 with its own window (not fail-low re-searches), counted by the root
// searches of the test below.
int firstIterationPasses = 0;

void countFirstIterationPass(int32_t alpha, int32_t depth) {
  if (depth == 1 && alpha != -infiniteScore) ++firstIterationPasses;
}

// Returns the first root move in generation order that does not leave the mover's king attacked.
MoveRecord firstLegalRootMove() {
  MoveList& list = plyRecords[0].moveList;
  generateMoves(list);
  for (int32_t i = 0; i < list.count; ++i) {
    makeMove(list.moves[i]);
    const bool legal = !moverLeftKingAttacked();
    unmakeMove(list.moves[i]);
    if (legal) return list.moves[i];
  }
  return MoveRecord{};
}

TEST_F(ThinkStops, StopInIterationOneRepeatsItOnceAndThenPlaysALegalMove) {
  enum class Played { unsearched, variation, either };
  struct Case {
    const char* name;
    const char* text;   // nullptr: the start position
    double target;
    RootSearchFunction root;
    Played played;
  };
  const Case cases[] = {
      // The stop request is set again whenever a root search begins: nothing is ever searched,
      // and the first legal root move is played unscored.
      {"stop kept set", nullptr, 2000000000.0,
       [](int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
         countFirstIterationPass(alpha, depth);
         stopSearch = 1;
         return searchRoot(alpha, beta, depth, extensions);
       },
       Played::unsearched},
      // Each search of iteration 1 is complete, and a stop follows it at once.
      {"stop after each search", nullptr, 2000000000.0,
       [](int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
         countFirstIterationPass(alpha, depth);
         const int32_t result = searchRoot(alpha, beta, depth, extensions);
         stopSearch = 1;
         return result;
       },
       Played::variation},
      // The hard limit has passed, and the capture trees of sixty-four men outlast any limit:
      // the clock stops iteration 1 inside quiescence, and its repeat by its own short limit.
      {"limit passed on a full board", "nRRQqrBN/BbBrqQkN/rBqbBRnb/nBNQrqnR/KbqBQqrr/BRRNbNbb/NrbRNnBq/nNRRQqBbb",
       -1.0,
       [](int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
         countFirstIterationPass(alpha, depth);
         return searchRoot(alpha, beta, depth, extensions);
       },
       Played::either},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSearchState();
    if (c.text == nullptr) {
      setupInitialPosition();
    } else {
      setUpPosition(c.text);
    }
    const MoveRecord firstLegal = firstLegalRootMove();
    const uint8_t mover = position.sideToMove;
    timeTarget = c.target;
    lastScore = 0;
    firstIterationPasses = 0;
    rootSearchFunction = c.root;
    searchtest::HangGuard guard;
    const std::string printed = runThink(10);
    ASSERT_FALSE(guard.dismiss()) << "the search did not end by itself";
    EXPECT_EQ(2, firstIterationPasses);
    ASSERT_EQ(1u, gameMoves.size()) << printed;
    const MoveRecord played = gameMoves.back();
    EXPECT_FALSE(moverLeftKingAttacked());
    EXPECT_NE(mover, position.sideToMove);
    EXPECT_NE(std::string::npos, ("\n" + printed).find("\nmove " + std::string(bestMoveText) + "\n")) << printed;
    const bool unsearched = pvDepth == 0;
    if (c.played != Played::either) {
      EXPECT_EQ(c.played == Played::unsearched, unsearched) << printed;
    }
    if (unsearched) {
      EXPECT_EQ(firstLegal.from, played.from);
      EXPECT_EQ(firstLegal.to, played.to);
      EXPECT_EQ(0, pvScore);
    } else {
      EXPECT_NE(std::string::npos, printed.find("Hauptvariante (T=1")) << printed;
      EXPECT_EQ(played.from, bestFrom);
      EXPECT_EQ(played.to, bestTo);
    }
    gameMoves.clear();
    keyHistoryLow.clear();
    keyHistoryHigh.clear();
    stopSearch = 0;
    rootSearchFunction = searchRoot;
  }
}

TEST_F(ThinkStops, DiscardedOrPonderingSearchPlaysNothing) {
  for (int ponder = 0; ponder < 2; ++ponder) {
    SCOPED_TRACE(ponder);
    resetSearchState();
    setupInitialPosition();
    pondering = static_cast<uint8_t>(ponder);
    stopSearch = 1;
    // A ponder search ends only by a stop; a discarded one is stopped with its result dropped.
    if (!ponder) {
      rootSearchFunction = [](int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
        discardResult = 1;
        return searchRoot(alpha, beta, depth, extensions);
      };
    }
    const std::string printed = runThink(10);
    EXPECT_TRUE(gameMoves.empty());
    EXPECT_EQ(std::string::npos, printed.find("move ")) << printed;
    EXPECT_EQ(noMove, static_cast<int>(ponderMoveFrom));
    EXPECT_EQ(0, thinking.load());
    EXPECT_EQ(1, searchDone.load());
    rootSearchFunction = searchRoot;
  }
}

TEST_F(ThinkStops, FullGameRecordClaimsADrawInPlaceOfAMove) {
  const int squares[4][2] = {{g1, f3}, {g8, f6}, {f3, g1}, {f6, g8}};
  for (int ponder = 0; ponder < 2; ++ponder) {
    SCOPED_TRACE(ponder);
    resetSearchState();
    setupInitialPosition();
    for (int ply = 0; ply < maxGamePlies; ++ply) searchtest::playGameMove(squares[ply % 4][0], squares[ply % 4][1]);
    ASSERT_FALSE(hasRoomForGameMove());
    pondering = static_cast<uint8_t>(ponder);
    // A ponder search still runs on the full record; its hit at depth 2 ends in the claim.
    rootSearchFunction = [](int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
      if (depth == 2) pondering = 0;
      return searchRoot(alpha, beta, depth, extensions);
    };
    const std::string printed = runThink(2);
    const std::string claim = "1/2-1/2 {Game too long}\n";
    if (ponder) {
      EXPECT_NE(std::string::npos, printed.find("Hauptvariante (T=2")) << printed;
      ASSERT_GE(printed.size(), claim.size());
      EXPECT_EQ(claim, printed.substr(printed.size() - claim.size())) << printed;
    } else {
      EXPECT_EQ(claim, printed);   // no search for a move that cannot be played
    }
    EXPECT_EQ(std::string::npos, printed.find("move ")) << printed;
    EXPECT_EQ(static_cast<size_t>(maxGamePlies), gameMoves.size());
    EXPECT_EQ(0, thinking.load());
    EXPECT_EQ(1, searchDone.load());
    rootSearchFunction = searchRoot;
  }
}

}  // namespace
