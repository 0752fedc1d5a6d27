// The transposition table: score encoding at the mate band, saturation, the replacement rule,
// the draw distance and usability by clock, quiescence stores, stores while stopped, and the
// probe variants of alpha-beta, quiescence and the pre-search.
#include "engine/settings.h"
#include "engine/signals.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SearchTransposition : public SearchTest {
protected:
  void SetUp() override {
    SearchTest::SetUp();
    setUpPosition("4k3/8/8/8/8/8/4P3/4K3w");
  }
};

TEST_F(SearchTransposition, EncodesAndDecodesScoresRelativeToTheNodeAtTheMateBand) {
  struct Case {
    int32_t score, ply, stored;
  } cases[] = {
      {28999, 5, 28999},   {29000, 5, 29005},   {29995, 5, 30000},  {-28999, 5, -28999},
      {-29000, 5, -29005}, {-29995, 5, -30000}, {0, 7, 0},          {29999, 0, 29999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stored, encodeScore(c.score, c.ply)) << c.score << " at " << c.ply;
    EXPECT_EQ(c.score, decodeScore(c.stored, c.ply)) << c.stored << " at " << c.ply;
  }
  // A mate stored at ply 5 and read at ply 7 is two plies nearer the root.
  EXPECT_EQ(29990 - 2, decodeScore(encodeScore(29990, 5), 7));
  EXPECT_EQ(-29990 + 2, decodeScore(encodeScore(-29990, 5), 7));
  // The boundary value itself decodes as a mate score in the ordinary probes.
  EXPECT_EQ(28997, decodeScore(29000, 3));
}

TEST_F(SearchTransposition, StoreWritesEveryFieldAndSaturatesDepthAndScore) {
  storeEntry(4, 200, 29990, lowerBound, e2, e4, currentSearchFlag | nullMoveBestFlag);
  const TTEntry& slot = currentSlot();
  EXPECT_EQ(position.keyHigh, slot.lock);
  EXPECT_EQ(29994, slot.score);
  EXPECT_EQ(lowerBound, slot.bound);
  EXPECT_EQ(e2, slot.from);
  EXPECT_EQ(e4, slot.to);
  EXPECT_EQ(127, slot.depth);
  EXPECT_EQ(nullMoveBestFlag | (7 << drawDistanceShift), slot.flags);
  EXPECT_TRUE(isCurrentSearchSlot(slot));

  clearCurrentSearchFlags();
  storeEntry(0, -300, -130000, upperBound, noMove, 0, currentSearchFlag);
  EXPECT_EQ(-128, currentSlot().depth);
  EXPECT_EQ(-32768, currentSlot().score);
  storeEntry(0, 1, 40000, exactBound, noMove, 0, currentSearchFlag);
  EXPECT_EQ(32767, currentSlot().score);
}

TEST_F(SearchTransposition, PreSearchNodeSlotReadsTheMateBandStrictly) {
  const MoveRecord move = findMove(e2, e4);
  struct Case {
    int32_t stored, expected;
  } cases[] = {{29000, 29000}, {29001, 28998}, {-29000, -29000}, {-29001, -28998}, {100, 100}};
  for (const Case& c : cases) {
    TTEntry& slot = currentSlot();
    slot = TTEntry{position.keyHigh, static_cast<int16_t>(c.stored), exactBound, e2, e4, 3, 0, 0};
    int32_t score = 0;
    ASSERT_TRUE(probePreSearchNodeSlot(3, move, 3, score));
    EXPECT_EQ(c.expected, score) << c.stored;
  }
  // Depth below the reduced depth, an upper bound or another move: no answer.
  int32_t score = 0;
  currentSlot() = TTEntry{position.keyHigh, 5, exactBound, e2, e4, 2, 0, 0};
  EXPECT_FALSE(probePreSearchNodeSlot(3, move, 3, score));
  currentSlot() = TTEntry{position.keyHigh, 5, upperBound, e2, e4, 3, 0, 0};
  EXPECT_FALSE(probePreSearchNodeSlot(3, move, 3, score));
  currentSlot() = TTEntry{position.keyHigh, 5, lowerBound, e2, e3, 3, 0, 0};
  EXPECT_FALSE(probePreSearchNodeSlot(3, move, 3, score));

  // The child slot: depth at least node depth - 1, no lower bound, clock at most 92.
  currentSlot() = TTEntry{position.keyHigh, static_cast<int16_t>(encodeScore(-29990, 4)),
                          upperBound, noMove, 0, 4, 0, 0};
  int32_t value = 0;
  ASSERT_TRUE(probePreSearchChildSlot(3, 5, value));
  EXPECT_EQ(29990, value);
  EXPECT_FALSE(probePreSearchChildSlot(3, 6, value));
  position.halfMoveClock = 93;
  EXPECT_FALSE(probePreSearchChildSlot(3, 5, value));
  position.halfMoveClock = 0;
  currentSlot().bound = lowerBound;
  EXPECT_FALSE(probePreSearchChildSlot(3, 5, value));
}

TEST_F(SearchTransposition, CurrentSearchSlotsYieldOnlyToStoresOfAtLeastTheirDepth) {
  hashMask = 0;   // every position shares the one slot
  storeEntry(1, 6, 10, exactBound, e2, e4, currentSearchFlag);
  storeEntry(1, 5, 20, exactBound, e2, e3, currentSearchFlag);
  EXPECT_EQ(10, transpositionTable[0].score);
  // Another position in the same slot is held off by the same rule.
  const uint32_t ownLock = position.keyHigh;
  position.keyHigh ^= 0x5a5a0000;
  storeEntry(1, 5, 30, exactBound, e2, e3, currentSearchFlag);
  EXPECT_EQ(ownLock, transpositionTable[0].lock);
  storeEntry(1, 6, 40, exactBound, e2, e3, currentSearchFlag);
  EXPECT_EQ(40, transpositionTable[0].score);
  EXPECT_EQ(position.keyHigh, transpositionTable[0].lock);
  // After the per-search reset any store replaces it.
  clearCurrentSearchFlags();
  EXPECT_FALSE(isCurrentSearchSlot(transpositionTable[0]));
  storeEntry(1, 1, 50, exactBound, e2, e3, currentSearchFlag);
  EXPECT_EQ(50, transpositionTable[0].score);
}

// The generation tag wraps after 255 searches; a slot left alone since must not come back as
// current then. Slots at both ends and inside a table whose size the sweep parts do not divide.
TEST_F(SearchTransposition, OldSlotsNeverLookCurrentAfterTheGenerationWraps) {
  hashMask = 1000;   // 1001 slots
  const uint32_t probes[] = {0, 7, 500, 999, 1000};
  for (uint8_t start : {uint8_t{1}, uint8_t{200}, uint8_t{254}, uint8_t{255}}) {
    resetSearchGenerations();
    searchGeneration = start;
    generationSweepPart = start % generationSweepParts;
    for (uint32_t index : probes) transpositionTable[index] = TTEntry{1, 0, exactBound, noMove, 0, 9, 0, start};
    for (int search = 1; search <= 3 * 255; ++search) {
      clearCurrentSearchFlags();
      for (uint32_t index : probes)
        ASSERT_FALSE(isCurrentSearchSlot(transpositionTable[index]))
            << "start " << int{start} << " search " << search << " slot " << index;
    }
  }
  // A slot stored in this search is current until the next preparation; 0 never is.
  storeEntry(1, 3, 10, exactBound, e2, e4, currentSearchFlag);
  EXPECT_TRUE(isCurrentSearchSlot(currentSlot()));
  EXPECT_NE(0, searchGeneration);
  clearCurrentSearchFlags();
  EXPECT_FALSE(isCurrentSearchSlot(currentSlot()));
  // A store without the flag leaves the slot free for any later store of the search.
  storeEntry(1, 3, 10, exactBound, e2, e4, 0);
  EXPECT_FALSE(isCurrentSearchSlot(currentSlot()));
}

TEST_F(SearchTransposition, QuiescenceStoresNeverReplaceACurrentSlotOfPositiveDepth) {
  storeEntry(2, 1, 10, exactBound, e2, e4, currentSearchFlag);
  for (int32_t qdepth : {0, -1, -7}) {
    storeEntry(2, qdepth, 99, lowerBound, e2, e3, currentSearchFlag);
    EXPECT_EQ(10, currentSlot().score) << qdepth;
    EXPECT_EQ(1, currentSlot().depth);
  }
  // Between quiescence stores the signed depths decide: -1 never replaces 0, 0 replaces 0.
  clearCurrentSearchFlags();
  storeEntry(2, 0, 7, exactBound, e2, e4, currentSearchFlag);
  EXPECT_EQ(7, currentSlot().score);
  storeEntry(2, -1, 8, exactBound, e2, e4, currentSearchFlag);
  EXPECT_EQ(7, currentSlot().score);
  storeEntry(2, 0, 9, exactBound, e2, e4, currentSearchFlag);
  EXPECT_EQ(9, currentSlot().score);
}

TEST_F(SearchTransposition, DrawDistanceAndUsabilityFollowTheHalfMoveClock) {
  struct Case {
    int clock, distance;
  } distances[] = {{0, 7}, {50, 7}, {92, 7}, {93, 6}, {95, 4}, {99, 0}, {100, 7}};
  for (const Case& c : distances) {
    position.halfMoveClock = static_cast<uint8_t>(c.clock);
    EXPECT_EQ(c.distance << drawDistanceShift, drawDistanceBits()) << c.clock;
  }
  struct Use {
    int storedAt, readAt;
    bool usable;
  } uses[] = {{95, 94, true}, {95, 95, true}, {95, 96, false}, {50, 92, true}, {50, 93, false},
              {99, 99, true}};
  for (const Use& u : uses) {
    position.halfMoveClock = static_cast<uint8_t>(u.storedAt);
    storeEntry(1, 3, 0, exactBound, noMove, 0, 0);
    position.halfMoveClock = static_cast<uint8_t>(u.readAt);
    EXPECT_EQ(u.usable, isUsableByClock(currentSlot())) << u.storedAt << " read at " << u.readAt;
  }
}

TEST_F(SearchTransposition, NothingIsStoredWhileStoppedButProbesStillMarkTheSlot) {
  storeEntry(1, 3, 10, upperBound, noMove, 0, 0);
  stopSearch = 1;
  storeEntry(1, 9, 20, exactBound, e2, e4, currentSearchFlag);
  EXPECT_EQ(10, currentSlot().score);
  EXPECT_EQ(3, currentSlot().depth);
  int32_t result = 0;
  EXPECT_FALSE(isCurrentSearchSlot(currentSlot()));
  EXPECT_FALSE(probeForQuiescence(1, 0, 5, false, result));
  EXPECT_TRUE(isCurrentSearchSlot(currentSlot()));
}

TEST_F(SearchTransposition, AlphaBetaProbeReturnsUsableBoundsWithTheStoredMoveAsRow) {
  struct Case {
    uint8_t bound;
    int16_t score;
    int32_t alpha, beta;
    bool returns;
  } cases[] = {
      {exactBound, 40, 0, 10, true},  {lowerBound, 40, 0, 40, true},  {lowerBound, 39, 0, 40, false},
      {upperBound, 0, 0, 40, true},   {upperBound, 1, 0, 40, false},
  };
  for (const Case& c : cases) {
    currentSlot() = TTEntry{position.keyHigh, c.score, c.bound, e2, e4, 4, 7 << drawDistanceShift, 0};
    int32_t depth = 4, extensions = 0, result = 0;
    uint8_t flags = currentSearchFlag;
    bool single = false;
    plyRecords[3].pvFrom[3] = 55;
    plyRecords[3].pvFrom[4] = 55;
    EXPECT_EQ(c.returns,
              probeForAlphaBeta(3, c.alpha, c.beta, depth, extensions, flags, single, result));
    EXPECT_TRUE(isCurrentSearchSlot(currentSlot()));
    if (c.returns) {
      EXPECT_EQ(c.score, result);
      EXPECT_EQ(uint32_t{e2}, plyRecords[3].pvFrom[3]);
      EXPECT_EQ(uint32_t{e4}, plyRecords[3].pvTo[3]);
      EXPECT_EQ(uint32_t{noMove}, plyRecords[3].pvFrom[4]);
    } else {
      // A lower bound gives its move; at depth 4 an upper bound does not.
      const bool givesMove = c.bound != upperBound;
      EXPECT_EQ(givesMove ? e2 : noMove, plyRecords[3].hashMove.from);
    }
  }
  // Too shallow: no score, but the move and the flag bits are taken.
  currentSlot() = TTEntry{position.keyHigh, 40, exactBound, e2, e4, 3,
                          nullMoveBestFlag | fewExtendedFlag | singleReplyFlag, 0};
  int32_t depth = 4, extensions = 0, result = 0;
  uint8_t flags = currentSearchFlag;
  bool single = false;
  maxExtensions = 2;
  EXPECT_FALSE(probeForAlphaBeta(3, 0, 10, depth, extensions, flags, single, result));
  EXPECT_EQ(currentSearchFlag | nullMoveBestFlag | fewExtendedFlag | singleReplyFlag, flags);
  EXPECT_TRUE(single);
  EXPECT_EQ(5, depth);   // the single-reply extension, which the depth test then used
  EXPECT_EQ(1, extensions);
  EXPECT_EQ(e2, plyRecords[3].hashMove.from);
  // At the extension limit the single-reply bit extends nothing.
  depth = 4;
  extensions = 2;
  single = false;
  probeForAlphaBeta(3, 0, 10, depth, extensions, flags, single, result);
  EXPECT_FALSE(single);
  EXPECT_EQ(4, depth);
}

TEST_F(SearchTransposition, KillerStandsInForAMissingOrRefusedMoveBelowDepthThree) {
  plyRecords[2].killerMove = KillerMove{e1, d1};
  struct Case {
    bool slot;
    uint8_t from, to;
    int32_t depth;
    uint8_t expectedFrom;
  } cases[] = {
      {false, 0, 0, 2, e1},      // no slot: the killer
      {true, e2, e4, 2, e2},     // a stored move wins
      {true, d2, d4, 2, e1},     // refused by isPseudoLegal (no man on d2): the killer
      {true, d2, d4, 3, noMove}, // from depth 3 on never the killer
      {false, 0, 0, 3, noMove},
  };
  for (const Case& c : cases) {
    currentSlot() = c.slot ? TTEntry{position.keyHigh, 0, lowerBound, c.from, c.to, 0, 0, 0} : TTEntry{};
    int32_t depth = c.depth, extensions = 0, result = 0;
    uint8_t flags = currentSearchFlag;
    bool single = false;
    EXPECT_FALSE(probeForAlphaBeta(2, 0, 10, depth, extensions, flags, single, result));
    EXPECT_EQ(c.expectedFrom, plyRecords[2].hashMove.from) << int(c.from) << " depth " << c.depth;
  }
}

TEST_F(SearchTransposition, QuiescenceProbesTakeMovesFromLowerBoundsAndEvasionsAlsoFromUpper) {
  struct Case {
    uint8_t bound;
    int16_t score;
    bool evasion;
    bool returns;
    uint8_t hashFrom;
  } cases[] = {
      {exactBound, 5, false, true, noMove},  {lowerBound, 60, false, true, noMove},
      {lowerBound, 59, false, false, e2},    {upperBound, 50, false, true, noMove},
      {upperBound, 51, false, false, noMove}, {upperBound, 51, true, false, e2},
  };
  for (const Case& c : cases) {
    currentSlot() = TTEntry{position.keyHigh, c.score, c.bound, e2, e4, -2, 0, 0};
    plyRecords[4].hashMove.from = noMove;
    int32_t result = 0;
    EXPECT_EQ(c.returns, probeForQuiescence(4, 50, 60, c.evasion, result));
    if (c.returns) {
      EXPECT_EQ(c.score, result);
    }
    EXPECT_EQ(c.hashFrom, plyRecords[4].hashMove.from);
  }
}

}  // namespace
