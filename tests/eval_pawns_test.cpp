// Pawn structure and passed pawns: the facts and score parts of a rebuilt pawn-table slot, the
// passer terms of every call, the races, and a hit scoring as a rebuild does.
#include <cstring>
#include <vector>

#include "engine/settings.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class PawnStructure : public SearchTest {};

// Sets up a position and rebuilds its slot from an empty table.
PawnEntry& freshSlot(const char* text) {
  std::memset(pawnTable, 0, sizeof(PawnEntry) * testPawnEntries);
  EXPECT_EQ(1, loadEPD(text)) << text;
  return *findPawnEntry();
}

// Returns how much one weight at its default value adds to the cached pawn score of a position.
int32_t pawnScorePart(const char* text, int32_t& weight) {
  const int32_t saved = weight;
  const int32_t withWeight = freshSlot(text).score;
  weight = 0;
  const int32_t withoutWeight = freshSlot(text).score;
  weight = saved;
  return withWeight - withoutWeight;
}

// Returns the uncached passer terms of a position and fills the scratch's race values.
int32_t passerTerms(const char* text, EvalScratch& scratch) {
  scratch.pawns = &freshSlot(text);
  return scorePassedPawnTerms(scratch);
}

std::vector<int> firstSquares(const uint8_t* squares, int count) { return std::vector<int>(squares, squares + count); }

TEST_F(PawnStructure, NoPawnsLeaveAnEmptyStructure) {
  const PawnEntry& slot = freshSlot("4k3/8/8/8/8/8/8/4K3w");
  EXPECT_EQ(0, slot.score);
  EXPECT_EQ(1, slot.valid);
  EXPECT_EQ(0, slot.whitePasserCount + slot.blackPasserCount);
  for (int file = 0; file < 8; ++file) {
    EXPECT_EQ(128, slot.whiteRearmost[file]);
    EXPECT_EQ(0, slot.blackRearmost[file]);
  }
  EXPECT_EQ(0, slot.whiteStormKingSide + slot.whiteStormQueenSide + slot.blackStormKingSide + slot.blackStormQueenSide);
  EXPECT_EQ(d4, slot.pawnCentroid);
  EXPECT_EQ(1, slot.centroidRoundedDown);
  EXPECT_EQ(0, slot.centrePawnsHome);
}

TEST_F(PawnStructure, WeakIsolatedBackwardAndUnprotectedPawns) {
  struct Case {
    const char* name;
    const char* text;
    int32_t weak, isolated, backward, unprotected, doubled;   // score parts at the default weights
  } cases[] = {
      // Each front square is covered by a neighbour; the c-pawn has the b-pawn on its rank.
      {"a2 b2 c2", "4k3/8/8/8/8/8/PPP5/4K3w", 0, 0, 0, 0, 0},
      // Rook file, nothing covers a3; on the second rank it is not unprotected.
      {"lone a2", "4k3/8/8/8/8/8/P7/4K3w", -4, -18, 0, 0, 0},
      // Doubled once; only the rearmost d-pawn could be backward, and it stands on r = 1. All
      // three are isolated on a file with an enemy pawn (two thirds each), d2, d3 and d7 weak
      // (+1 +1 -1), d3 unprotected.
      {"d2 d3 against d7", "4k3/3p4/8/8/8/3P4/3P4/4K3w", -4, -12, 0, -5, -12},
      // c3 has b4 ahead of it and nothing on d: backward, unprotected and weak; b4 weak; and c5
      // is a hole in Black's centre that b4 covers (+2 - 1).
      {"c3 behind b4", "4k3/8/8/8/1P6/2P5/8/4K3w", -4, 0, -18, -5, 0},
      {"c6 behind b5 for Black", "4k3/8/2p5/1p6/8/8/8/4K3w", 4, 0, 18, 5, 0},
      // A Black pawn on the file: two thirds of the isolated penalty.
      {"isolated on a half-open file", "4k3/3pp3/8/8/8/8/4P3/4K3w", -4, -12, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.weak, pawnScorePart(c.text, weakSquare));
    EXPECT_EQ(c.isolated, pawnScorePart(c.text, isolatedPawn));
    EXPECT_EQ(c.backward, pawnScorePart(c.text, backstandingPawn));
    EXPECT_EQ(c.unprotected, pawnScorePart(c.text, unprotectedPawn));
    EXPECT_EQ(c.doubled, pawnScorePart(c.text, doublePawn));
  }
}

TEST_F(PawnStructure, CentreColoursStormsAndCentroid) {
  struct Case {
    const char* name;
    const char* text;
    uint8_t whiteColours, blackColours, centrePawnsHome;
    uint8_t whiteKingStorm, whiteQueenStorm, blackKingStorm, blackQueenStorm;
    uint8_t centroid, roundedDown;
  } cases[] = {
      // d4 is dark and blocked by d5: it counts twice; d5 (light) is blocked by d4 in turn.
      {"d4 against d5", "4k3/8/8/3p4/3P4/8/8/4K3w", 0x02, 0x20, 0, 0, 0, 0, 0, d4, 1},
      {"e2 and d4", "4k3/8/8/8/3P4/8/4P3/4K3w", 0x11, 0x00, 1, 0, 0, 0, 0, d3, 0},
      {"Black e7 only", "4k3/4p3/8/8/8/8/8/4K3w", 0x00, 0x01, 1, 0, 0, 0, 0, e7, 0},
      // a4 +1 and d5 +1 on the queen side, e5 +1 and h5 +2 on the king side; Black's b5 is on
      // its 4th rank (+1), e4 and f4 on its 5th (+1, +2). Ranks 25 / 7, files 24 / 7.
      {"storms", "4k3/8/8/1p1PP2P/P3pp2/8/8/4K3w", 0x31, 0x21, 0, 3, 2, 3, 1, d4, 1},
      // c4 on the 4th rank: +1 on the queen side. Ranks 4 / 2, files 2 / 2.
      {"centroid exact", "4k3/8/8/8/2P5/8/P7/4K3w", 0x20, 0x00, 0, 0, 1, 0, 0, b3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PawnEntry& slot = freshSlot(c.text);
    EXPECT_EQ(c.whiteColours, slot.whiteSquareColours);
    EXPECT_EQ(c.blackColours, slot.blackSquareColours);
    EXPECT_EQ(c.centrePawnsHome, slot.centrePawnsHome);
    EXPECT_EQ(c.whiteKingStorm, slot.whiteStormKingSide);
    EXPECT_EQ(c.whiteQueenStorm, slot.whiteStormQueenSide);
    EXPECT_EQ(c.blackKingStorm, slot.blackStormKingSide);
    EXPECT_EQ(c.blackQueenStorm, slot.blackStormQueenSide);
    EXPECT_EQ(c.centroid, slot.pawnCentroid);
    EXPECT_EQ(c.roundedDown, slot.centroidRoundedDown);
  }
}

TEST_F(PawnStructure, TheSlotScoreWrapsAtSixteenBits) {
  // The lone a2 pawn: isolated -100000, weak -4, passed +10; -99994 wraps to 31078.
  isolatedPawn = 100000;
  EXPECT_EQ(31078, freshSlot("4k3/8/8/8/8/8/P7/4K3w").score);
}

TEST_F(PawnStructure, CentrePawnsControlAndSpace) {
  // d4 and e4 in the centre; they cover e5 and d5 (16 each; c4 .. f4 add only where a pawn
  // covers them, here none); the d- and e-pawns have advanced two ranks each.
  const char* text = "4k3/8/8/8/3PP3/8/8/4K3w";
  EXPECT_EQ(2 * centerPawn, pawnScorePart(text, centerPawn));
  EXPECT_EQ(2 * centerControl, pawnScorePart(text, centerControl));
  // A knight's attack on d5 counts in the byte, but not alone: 16 + 1 stays 1 after / 16.
  EXPECT_EQ(2 * centerControl, pawnScorePart("4k3/8/8/8/3PP3/2N5/8/4K3w", centerControl));
  // c4 and e4, covered by the d3 pawn, add their whole bytes: d5 16, c4 16 + 1 (knight a3), e4 16.
  EXPECT_EQ(3 * centerControl, pawnScorePart("4k3/8/8/8/2P5/N2P4/8/4K3w", centerControl));
  EXPECT_EQ(4 * spaceAdvantage, pawnScorePart(text, spaceAdvantage));
}

// A square compare of the neighbour's rearmost pawn goes wrong exactly when it stands on the
// pawn's rank: the right-hand file for White, the left-hand file for Black.
TEST_F(PawnStructure, NeighboursOnTheSameRankCountByRank) {
  EXPECT_EQ(0, pawnScorePart("4k3/8/8/8/8/4PP2/8/4K3w", backstandingPawn)) << "e3 beside f3";
  EXPECT_EQ(0, pawnScorePart("4k3/8/2pp4/8/8/8/8/4K3w", backstandingPawn)) << "d6 beside c6";
  const PawnEntry& slot = freshSlot("4k3/8/8/4Pp2/8/8/8/4K3w");
  EXPECT_EQ(std::vector<int>{e5}, firstSquares(slot.whitePassers, slot.whitePasserCount));
  EXPECT_EQ(std::vector<int>{f5}, firstSquares(slot.blackPassers, slot.blackPasserCount));
}

TEST_F(PawnStructure, PassersAndTheirCachedBonuses) {
  // Every pawn is passed: g6 with f5 diagonally behind it, f5 and a2 alone; Black's c7 and d4.
  const char* text = "4k3/2p5/6P1/5P2/3p4/8/P7/4K3w";
  const PawnEntry& slot = freshSlot(text);
  EXPECT_EQ(firstSquares(slot.whitePassers, slot.whitePasserCount),
            std::vector<int>(position.whitePawns, position.whitePawns + 3)) << "in pawn-list order";
  EXPECT_EQ(firstSquares(slot.blackPassers, slot.blackPasserCount),
            std::vector<int>(position.blackPawns, position.blackPawns + 2));
  // g6 70 + 35 connected, f5 45, a2 10; c7 -10, d4 -45.
  weakSquare = isolatedPawn = backstandingPawn = unprotectedPawn = 0;
  doublePawn = centerPawn = centerControl = spaceAdvantage = 0;
  EXPECT_EQ(70 + 35 + 45 + 10 - 10 - 45, freshSlot(text).score);
  // A pawn facing an enemy pawn on a neighbour file further up is not passed.
  EXPECT_EQ(0, freshSlot("4k3/8/3p4/8/4P3/8/8/4K3w").whitePasserCount);
}

TEST_F(PawnStructure, KingAndRookTermsOfPassers) {
  struct Case {
    const char* name;
    const char* text;
    int32_t terms;
  } cases[] = {
      {"own king d4 beside and behind e5", "8/4k3/8/4P3/3K4/8/8/8w", 45},
      {"own king d3 too far behind", "8/4k3/8/4P3/8/3K4/8/8w", 0},
      // a8 is four files away from e5 with three ranks to go: max(-3, 4 + 4 - 7) = 1.
      {"enemy king far", "k7/8/8/4P3/8/8/8/K7w", 10},
      // d3 from Black's side is on its 6th rank; a5 is two ranks behind it.
      {"Black: own king near, enemy king far", "8/8/8/K7/8/3p4/4k3/8b", -60 - 20},
      {"rook behind h5 through a knight", "7k/8/8/7P/8/7N/8/K6Rw", 21},
      {"rook in the third list slot", "7k/8/8/7P/8/RR6/8/K6Rw", 0},
      {"Black rook behind h4", "k6r/8/8/8/7p/8/8/7Kw", -21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvalScratch scratch{};
    EXPECT_EQ(c.terms, passerTerms(c.text, scratch));
  }
  freshSlot("7k/8/8/7P/8/RR6/8/K6Rw");
  EXPECT_EQ(h1, position.whiteRooks[2]) << "the fixture's h1 rook must be the third";
}

TEST_F(PawnStructure, RaceValues) {
  struct Case {
    const char* name;
    const char* text;
    int32_t white, black;
  } cases[] = {
      // m = 1, the king is d = 7 away.
      {"h7 runner, White to move", "k7/7P/8/8/8/8/8/4K3w", 1, noRunner},
      {"h7 runner, Black to move", "k7/7P/8/8/8/8/8/4K3b", 2, noRunner},
      // The double step: 5 moves, not 6, against a king six files away.
      {"second-rank passer", "7k/8/8/8/8/8/1P6/K7w", 5, noRunner},
      {"own man in the way", "7k/1N6/8/8/8/8/1P6/K7w", noRunner, noRunner},
      {"a White knight stops Black's race", "7k/8/8/8/8/p7/8/1N5Kw", noRunner, noRunner},
      {"White's king catches a3", "k7/8/8/8/8/p7/8/2K5w", noRunner, noRunner},
      {"a3 runs from a far king", "k7/8/8/8/8/p7/8/7Kw", noRunner, 3},
      {"pawn on the last rank", "k7/8/8/8/8/8/8/4K2pb", noRunner, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvalScratch scratch{};
    passerTerms(c.text, scratch);
    EXPECT_EQ(c.white, scratch.whiteRaceValue);
    EXPECT_EQ(c.black, scratch.blackRaceValue);
  }
}

TEST_F(PawnStructure, RaceAdjustmentFromTheSideToMove) {
  struct Case {
    int32_t white, black;
    uint8_t sideToMove;
    int32_t adjustment;
  } cases[] = {
      {noRunner, noRunner, 1, 0},  {3, 3, 1, -100},      {3, 3, 0, 100},  {2, 3, 1, 100},
      {2, 4, 1, 500},              {4, 2, 1, -500},      {1, noRunner, 1, 500},
      {1, noRunner, 0, 500},       {noRunner, 1, 1, -500}, {3, 2, 0, -100},
  };
  for (const Case& c : cases) {
    EvalScratch scratch{};
    scratch.whiteRaceValue = c.white;
    scratch.blackRaceValue = c.black;
    position.sideToMove = c.sideToMove;
    EXPECT_EQ(c.adjustment, raceAdjustment(scratch)) << c.white << " " << c.black << " " << int(c.sideToMove);
  }
  // Both runners equally fast from the board: the side not to move gains 100.
  EvalScratch scratch{};
  passerTerms("k7/8/8/7P/8/p7/8/7Kw", scratch);
  EXPECT_EQ(3, scratch.whiteRaceValue);
  EXPECT_EQ(3, scratch.blackRaceValue);
  EXPECT_EQ(-100, raceAdjustment(scratch));
}

TEST_F(PawnStructure, SupportedFarPasserAgainstRooks) {
  struct Case {
    const char* name;
    const char* text;
    int32_t term;
  } cases[] = {
      {"f6 g6 against a rook", "8/8/5PP1/8/8/8/k7/r6Kw", 200},
      {"a knight besides the rook", "8/8/5PP1/8/8/8/k7/rn5Kw", 0},
      {"king close enough", "8/8/5PP1/8/6k1/8/8/r6Kw", 0},
      {"Black c3 d3 against a rook", "R6K/8/8/8/8/2pp4/8/7kb", -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvalScratch scratch{};
    scratch.pawns = &freshSlot(c.text);
    EXPECT_EQ(c.term, supportedPasserTerm(scratch));
  }
}

TEST_F(PawnStructure, AHitScoresAsARebuildDoes) {
  // One slot for every structure, so the second position evicts the first.
  pawnTableMask = 0;
  const char* text = "7k/8/8/4P2P/3K4/8/1p6/7Rw";
  setUpPosition(text);
  const int32_t built = evaluate();
  const PawnEntry firstBuild = *findPawnEntry();
  EXPECT_EQ(built, evaluate()) << "hit";
  setUpPosition("4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3w");
  evaluate();
  EXPECT_NE(firstBuild.key, pawnTable[0].key);
  setUpPosition(text);
  EXPECT_EQ(built, evaluate()) << "rebuilt after eviction";
  EXPECT_EQ(0, std::memcmp(&firstBuild, findPawnEntry(), sizeof(PawnEntry)));
  pawnTableMask = testPawnEntries - 1;
}

}  // namespace
