// Node rules of alpha-beta, quiescence and the null move on small fixtures: mate and stalemate,
// the mate-distance rule, the 50-move and repetition returns, null-move permission and its
// cut-off, the stage choice by depth, checks at the last ply, king captures, the stop flag and
// the ply bound.
#include "engine/signals.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SearchNode : public SearchTest {};

const char* const matedBlack = "7k/6Q1/5K2/8/8/8/8/8b";
const char* const stalematedBlack = "7k/5Q2/6K1/8/8/8/8/8b";

TEST_F(SearchNode, MatedSideScoresPlyMinus30000AndStoresNothing) {
  setUpPosition(matedBlack);
  EXPECT_EQ(3 - 30000, alphaBeta(3, -30000, 30000, 2, 0));
  EXPECT_NE(position.keyHigh, currentSlot().lock);
  // Fail-soft: the same score below a raised alpha.
  EXPECT_EQ(3 - 30000, alphaBeta(3, -100, 100, 2, 0));
}

TEST_F(SearchNode, StalemateScoresZeroAndStoresAnExactZeroOfTheNodeDepth) {
  setUpPosition(stalematedBlack);
  EXPECT_EQ(0, alphaBeta(3, -30000, 30000, 2, 0));
  const TTEntry& slot = currentSlot();
  EXPECT_EQ(position.keyHigh, slot.lock);
  EXPECT_EQ(exactBound, slot.bound);
  EXPECT_EQ(0, slot.score);
  EXPECT_EQ(2, slot.depth);
  EXPECT_EQ(noMove, slot.from);
  EXPECT_EQ(0, slot.flags & singleReplyFlag);
}

TEST_F(SearchNode, MateDistanceRuleCutsOffBeforeAnyWork) {
  setupInitialPosition();
  const uint32_t nodesBefore = nodeCount;
  EXPECT_EQ(3 - 30000, alphaBeta(3, -30000, -29998, 4, 0));
  EXPECT_EQ(nodesBefore, nodeCount);
}

TEST_F(SearchNode, FiftyMoveRuleComesBeforeMateAndTable) {
  setUpPosition(matedBlack);
  struct Case {
    int clock;
    int32_t score;
  } cases[] = {{100, 0}, {120, 0}, {99, 3 - 30000}};
  for (const Case& c : cases) {
    position.halfMoveClock = static_cast<uint8_t>(c.clock);
    EXPECT_EQ(c.score, alphaBeta(3, -30000, 30000, 2, 0)) << c.clock;
  }
}

TEST_F(SearchNode, RepetitionInTheSearchLineIsADrawWithinTheClock) {
  setupInitialPosition();
  makeLineMove(0, g1, f3);
  makeLineMove(1, g8, f6);
  makeLineMove(2, f3, g1);
  makeLineMove(3, f6, g8);
  ASSERT_EQ(4, position.halfMoveClock);
  EXPECT_TRUE(isRepetition(4));
  EXPECT_EQ(0, alphaBeta(4, -30000, 30000, 3, 0));
  // With a clock that does not reach back to the root the scan stops short of it.
  position.halfMoveClock = 3;
  EXPECT_FALSE(isRepetition(4));
}

TEST_F(SearchNode, RepetitionOfAGamePositionBeforeTheRootIsADraw) {
  setupInitialPosition();
  playGameMove(g1, f3);
  playGameMove(g8, f6);
  makeLineMove(0, f3, g1);
  makeLineMove(1, f6, g8);
  ASSERT_EQ(4, position.halfMoveClock);
  EXPECT_TRUE(isRepetition(2));
  EXPECT_EQ(0, alphaBeta(2, -30000, 30000, 2, 0));
  position.halfMoveClock = 3;   // reaches one ply before the root only
  EXPECT_FALSE(isRepetition(2));
  // A clock far beyond a restarted history walks only what the history holds.
  setUpPosition("4k3/8/8/8/8/8/8/4K2Rw");
  position.halfMoveClock = 90;
  EXPECT_FALSE(isRepetition(1));
  EXPECT_FALSE(isRepetition(2));
}

TEST_F(SearchNode, NullMovePermissionByMaterialSideAndLastMove) {
  struct Case {
    const char* text;
    uint32_t lastTo;
    uint8_t afterNullMove;
    bool allowed;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", e4, 0, true},     // middlegame
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw", e4, 1, false},    // reply to a null move
      {"4k3/8/8/8/8/8/4PP2/4K3w", e4, 0, false},                         // king and pawns
      {"4k3/8/8/8/8/8/4PP2/4KN2w", e4, 0, true},                         // 4 men, 2 no pawns
      {"4k3/8/8/8/8/8/4P3/4KN2w", e4, 0, false},                         // 3 men
      {"4k3/8/8/8/8/2p5/7P/R3K1N1w", c3, 0, false},                      // free pawn on c3
      {"4k3/8/8/8/8/2p5/2P4P/R3K1N1w", c3, 0, true},                     // blocked by c2
      {"4k3/8/8/8/8/2p5/7P/R3K1N1w", h2, 0, true},                       // it did not just move
      {"r3k1n1/7p/5P2/8/8/8/8/4K3b", f6, 0, false},                      // free pawn on f6
      {"r3k1n1/5p1p/5P2/8/8/8/8/4K3b", f6, 0, true},                     // blocked by f7
      {"r3k1n1/7p/8/8/8/8/8/4K3b", nullMoveMarker, 0, true},             // marker, no square
  };
  for (const Case& c : cases) {
    setUpPosition(c.text);
    plyRecords[0].moveTo = c.lastTo;
    plyRecords[0].nullMoveActive = c.afterNullMove;
    EXPECT_EQ(c.allowed, nullMoveAllowed(1)) << c.text << " after " << c.lastTo;
  }
}

TEST_F(SearchNode, NullMoveCutsOffWithoutStoreAndRestoresThePosition) {
  setUpPosition("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw");
  const Position before = position;
  const int undoBefore = undoTop;
  plyRecords[2].killerMove = KillerMove{e2, e4};
  const int32_t score = alphaBeta(2, -50, 50, 2, 0);
  EXPECT_GE(score, 50);
  EXPECT_NE(position.keyHigh, currentSlot().lock);
  EXPECT_EQ(uint32_t{e2}, plyRecords[2].killerMove.from);
  EXPECT_EQ(0, plyRecords[2].nullMoveActive);
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  EXPECT_EQ(undoBefore, undoTop);

  // The table's null-move-best bit skips the null move: the node searches a move and stores.
  currentSlot() = TTEntry{position.keyHigh, 0, upperBound, noMove, 0, 0, nullMoveBestFlag, 0};
  EXPECT_GE(alphaBeta(2, -50, 50, 2, 0), 50);
  EXPECT_EQ(lowerBound, currentSlot().bound);
  EXPECT_EQ(2, currentSlot().depth);
  EXPECT_NE(noMove, currentSlot().from);
}

TEST_F(SearchNode, NullMoveScoreIsAFloorBelowTheFirstPlyOnly) {
  // White may pass (king, knight and two pawns); its only moves, Nb3 and Nc2, lose the knight.
  const char* const zugzwang = "2k3r1/8/8/2p5/p1P2b2/p2p4/P7/N6Kw";
  setUpPosition(zugzwang);
  const int32_t atPlyOne = alphaBeta(1, -30000, 30000, 2, 0);
  EXPECT_EQ(0, currentSlot().flags & nullMoveBestFlag);

  // The evaluation reads the mobility the last node left: start both ply-2 searches alike.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  whiteMobility = blackMobility = mobilityTerm = 0;
  const int32_t atPlyTwo = alphaBeta(2, -30000, 30000, 2, 0);
  EXPECT_GT(atPlyTwo, atPlyOne + 200);
  // The null move raised alpha and stayed best: an exact store with the flag and no move.
  const TTEntry& slot = currentSlot();
  EXPECT_EQ(exactBound, slot.bound);
  EXPECT_EQ(atPlyTwo, slot.score);
  EXPECT_NE(0, slot.flags & nullMoveBestFlag);
  EXPECT_EQ(noMove, slot.from);

  // Below alpha it raises nothing: the node fails low, not below the null-move score, and
  // stores an upper bound without the flag.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  whiteMobility = blackMobility = mobilityTerm = 0;
  const int32_t failLow = alphaBeta(2, atPlyTwo + 10, atPlyTwo + 100, 2, 0);
  EXPECT_GE(failLow, atPlyTwo);
  EXPECT_LE(failLow, atPlyTwo + 10);
  EXPECT_EQ(upperBound, currentSlot().bound);
  EXPECT_EQ(0, currentSlot().flags & nullMoveBestFlag);
}

TEST_F(SearchNode, StageChoiceByDepthLeavesItsListInTheRecord) {
  // White: king e1 and pawn e4 with one capture (exd5) and six quiet moves.
  struct Case {
    int32_t depth, finalCount;
  } cases[] = {{6, 7}, {5, 6}, {3, 6}, {2, 6}, {1, 6}};
  for (const Case& c : cases) {
    setUpPosition("4k3/8/8/3p4/4P3/8/8/4K3w");
    std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
    alphaBeta(2, -30000, 30000, c.depth, 0);
    EXPECT_EQ(c.finalCount, plyRecords[2].moveList.count) << "depth " << c.depth;
  }
}

TEST_F(SearchNode, KillerComesFromQuietCutOffsOutsideTheDepthOneLoop) {
  // Kings and pawns only, so no null move; beta far below the score, so the first move cuts off.
  struct Case {
    const char* text;
    int32_t depth;
    bool replaced;
  } cases[] = {
      {"4k3/8/8/4p3/3P4/8/8/4K3w", 2, false},   // dxe5 cuts off: a capture keeps the killer
      {"4k3/p7/8/8/8/8/3P4/4K3w", 2, true},     // a quiet cut-off of the quiet stage replaces it
      {"4k3/p7/8/8/8/8/3P4/4K3w", 1, false},    // the depth-1 quiet loop keeps it
  };
  for (const Case& c : cases) {
    setUpPosition(c.text);
    std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
    plyRecords[2].killerMove = KillerMove{a1, a2};   // no man on a1: never tried as hash move
    EXPECT_GE(alphaBeta(2, -30000, -500, c.depth, 0), -500) << c.text;
    const KillerMove killer = plyRecords[2].killerMove;
    const TTEntry& slot = currentSlot();
    EXPECT_EQ(lowerBound, slot.bound) << c.text;
    if (c.replaced) {
      EXPECT_EQ(uint32_t{slot.from}, killer.from) << c.text;
      EXPECT_EQ(uint32_t{slot.to}, killer.to) << c.text;
    } else {
      EXPECT_EQ(uint32_t{a1}, killer.from) << c.text << " depth " << c.depth;
      EXPECT_EQ(uint32_t{a2}, killer.to) << c.text;
    }
  }
}

TEST_F(SearchNode, QuietCheckAtTheLastPlyIsSearchedOnAndFindsTheMate) {
  setUpPosition("6k1/5ppp/8/8/8/8/8/R5K1w");
  EXPECT_EQ(30000 - 3, alphaBeta(2, -30000, 30000, 1, 0));
  EXPECT_EQ(uint32_t{a1}, plyRecords[2].pvFrom[2]);
  EXPECT_EQ(uint32_t{a8}, plyRecords[2].pvTo[2]);
  EXPECT_EQ(uint32_t{noMove}, plyRecords[2].pvFrom[3]);
}

TEST_F(SearchNode, KingCaptureScoresAsAWinWithoutAChildSearch) {
  // Black leaves its king in check with a7a6, as only an illegal position allows.
  setUpPosition("4k3/p7/8/8/8/8/4R3/4K3b");
  const MoveRecord illegal = makeLineMove(1, a7, a6);
  const Position before = position;
  EXPECT_EQ(30000 - 3, alphaBeta(2, -30000, 30000, 2, 0));
  EXPECT_EQ(uint32_t{e2}, plyRecords[2].pvFrom[2]);
  EXPECT_EQ(uint32_t{e8}, plyRecords[2].pvTo[2]);
  EXPECT_EQ(30000 - 3, quiesce(2, -30000, 30000, 0));
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  unmakeMove(illegal);
}

TEST_F(SearchNode, StoppedNodeReturns30000AndTouchesNothing) {
  setupInitialPosition();
  plyRecords[3].entryKeyLow = 12345;
  stopSearch = 1;
  EXPECT_EQ(30000, alphaBeta(3, -30000, 30000, 5, 0));
  EXPECT_EQ(12345u, plyRecords[3].entryKeyLow);
  EXPECT_EQ(0u, nodeCount);
}

TEST_F(SearchNode, NodesAtThePlyBoundScoreStaticallyAndLeaveTheLastRecordsAlone) {
  setUpPosition("4k3/8/8/3p4/4P3/8/8/4K3w");
  const int32_t staticScore = staticScoreForSideToMove();
  for (int32_t ply : {96, 97, 99}) {
    plyRecords[ply].pvFrom[ply] = 55;
    EXPECT_EQ(staticScore, alphaBeta(ply, -30000, 30000, 5, 0)) << ply;
    EXPECT_EQ(uint32_t{noMove}, plyRecords[ply].pvFrom[ply]);
    EXPECT_EQ(staticScore, quiesce(ply, -30000, 30000, 0)) << ply;
  }
  EXPECT_NE(position.keyHigh, currentSlot().lock);

  // A node just above the bound searches its children there (and clears the killer two plies
  // down); records 98 and 99, whose list is the scratch list, stay unwritten.
  std::memset(&plyRecords[98], 0xA5, sizeof(PlyRecord) * 2);
  alphaBeta(95, -30000, 30000, 3, 0);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&plyRecords[98]);
  size_t changed = 0;
  for (size_t i = 0; i < sizeof(PlyRecord) * 2; ++i) changed += bytes[i] != 0xA5;
  EXPECT_EQ(0u, changed);
}

TEST_F(SearchNode, QuiescenceStandsPatStoresItsBoundsAndHonoursExactHits) {
  setUpPosition("4k3/8/8/8/8/8/4P3/4K3w");   // no captures for White
  const int32_t standPat = staticScoreForSideToMove();

  EXPECT_EQ(standPat, quiesce(2, standPat - 10, standPat, 0));   // stand pat reaches beta
  EXPECT_NE(position.keyHigh, currentSlot().lock);

  EXPECT_EQ(standPat, quiesce(2, standPat + 10, standPat + 20, -1));   // nothing lifts it
  EXPECT_EQ(position.keyHigh, currentSlot().lock);
  EXPECT_EQ(upperBound, currentSlot().bound);
  EXPECT_EQ(standPat + 10, currentSlot().score);
  EXPECT_EQ(-1, currentSlot().depth);

  EXPECT_EQ(standPat, quiesce(2, standPat - 10, standPat + 20, 0));   // stand pat raises alpha
  EXPECT_EQ(exactBound, currentSlot().bound);

  currentSlot() = TTEntry{position.keyHigh, 77, exactBound, noMove, 0, 0, 0, 0};
  const uint32_t nodesBefore = nodeCount;
  EXPECT_EQ(77, quiesce(2, -30000, 30000, 0));
  EXPECT_EQ(nodesBefore, nodeCount);
}

TEST_F(SearchNode, QuiescenceCaptureThresholdDependsOnTheOpponentsPawns) {
  struct Case {
    const char* text;
    int32_t alphaAboveStandPat;
    int32_t captures;
  } cases[] = {
      {"4k3/7p/8/3p4/4P3/8/8/4K3w", 100, 1},   // victim value 100 >= 100 - 70
      {"4k3/7p/8/3p4/4P3/8/8/4K3w", 200, 0},   // 130 needed: the pawn is left out
      {"4k3/8/8/3p4/4P3/8/8/4K3w", 500, 1},    // one pawn left: every capture
  };
  for (const Case& c : cases) {
    setUpPosition(c.text);
    std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
    const int32_t standPat = staticScoreForSideToMove();
    quiesce(2, standPat + c.alphaAboveStandPat, standPat + 1000, 0);
    EXPECT_EQ(c.captures, plyRecords[2].moveList.count) << c.text << " +" << c.alphaAboveStandPat;
  }
}

}  // namespace
