// Quiescence rules that hang on the quiescence depth: how deep a quiet hash move is still
// searched, and at which depth a checking capture is answered by the evasion search; and how a
// stop ends a capture tree.
#include "engine/signals.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SearchQuiesce : public SearchTest {};

TEST_F(SearchQuiesce, QuietHashMoveIsSearchedDownToDepthMinusFiveOnly) {
  // No capture for either side before or after Ng1-f3: a node of its own shows only through
  // the hash move.
  struct Case {
    int32_t qdepth;
    bool searched;
  } cases[] = {{0, true}, {-5, true}, {-6, false}, {-7, false}};
  for (const Case& c : cases) {
    setUpPosition("4k3/8/8/8/8/8/8/4K1N1w");
    std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
    currentSlot() = TTEntry{position.keyHigh, 0, lowerBound, g1, f3, 0, 0, 0};
    const int32_t standPat = staticScoreForSideToMove();
    selDepth = 0;
    nodeCount = 0;
    const int32_t score = quiesce(2, -30000, 30000, c.qdepth);
    EXPECT_EQ(c.searched ? 3u : 2u, selDepth) << c.qdepth;
    EXPECT_EQ(c.searched ? 2u : 1u, nodeCount) << c.qdepth;
    if (!c.searched) {
      EXPECT_EQ(standPat, score) << c.qdepth;
    }
  }
}

TEST_F(SearchQuiesce, CheckingCaptureGoesToTheEvasionSearchOnlyAtTheFirstQuiescencePly) {
  // Nxf7 is a smothered mate: the evasion search finds it, a standing pat does not.
  struct Case {
    int32_t qdepth;
    bool mateFound;
  } cases[] = {{1, true}, {0, true}, {-1, false}, {-2, false}};
  for (const Case& c : cases) {
    setUpPosition("6rk/5ppp/8/6N1/8/8/8/6K1w");
    std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
    const int32_t score = quiesce(2, -30000, 30000, c.qdepth);
    if (c.mateFound) {
      EXPECT_EQ(30000 - 3, score) << c.qdepth;
      EXPECT_EQ(static_cast<uint32_t>(g5), plyRecords[2].pvFrom[2]) << c.qdepth;
      EXPECT_EQ(static_cast<uint32_t>(f7), plyRecords[2].pvTo[2]) << c.qdepth;
    } else {
      EXPECT_LT(score, mateBand) << c.qdepth;
    }
  }
}

// Sixty-four men: the capture tree of this board outlasts any time limit.
constexpr const char* fullBoard = "nRRQqrBN/BbBrqQkN/rBqbBRnb/nBNQrqnR/KbqBQqrr/BRRNbNbb/NrbRNnBq/nNRRQqBbb";

TEST_F(SearchQuiesce, StopEndsTheCaptureTreeWithinAFewNodesAndStoresNothing) {
  setUpPosition(fullBoard);
  // A stop request: the node answers 30000 before it evaluates or probes anything.
  stopSearch = 1;
  EXPECT_EQ(30000, quiesce(1, -30000, 30000, 0));
  EXPECT_EQ(0u, nodeCount);

  // The hard limit has passed: the clock is read within a few nodes and the tree ends there.
  stopSearch = 0;
  startSearchClock();
  timeLimit = -1.0;
  quiesce(1, -30000, 30000, 0);
  EXPECT_EQ(1, stopSearch.load());
  EXPECT_LE(nodeCount, clockPollInterval);
  EXPECT_NE(position.keyHigh, currentSlot().lock) << "a stopped node stored its result";
}

}  // namespace
