// Contact checks and the check-evasion search: which checks count, a smothered mate found at
// the horizon, escapes by capture and by king step, the table rules, the stop and the ply bound.
#include "engine/signals.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SelectiveEvasion : public SearchTest {};

TEST_F(SelectiveEvasion, ContactChecksByTheManJustMoved) {
  struct Case {
    const char* name;
    const char* text;
    int square;
    bool contact;
  } cases[] = {
      {"white pawn, king up left", "8/8/3k4/4P3/8/8/8/4K3b", e5, true},
      {"white pawn, king up right", "8/8/5k2/4P3/8/8/8/4K3b", e5, true},
      {"white pawn, king straight ahead", "8/8/4k3/4P3/8/8/8/4K3b", e5, false},
      {"black pawn, king down right", "4k3/8/8/8/4p3/5K2/8/8w", e4, true},
      {"black pawn, king down left", "4k3/8/8/8/4p3/3K4/8/8w", e4, true},
      {"white knight", "8/8/8/3k4/8/4N3/8/4K3b", e3, true},
      {"white knight, no knight step", "8/8/8/4k3/8/4N3/8/4K3b", e3, false},
      {"black knight next to the king", "4k3/8/8/8/8/8/8/4Kn2w", f1, false},
      {"black knight at a knight step", "4k3/8/8/8/8/8/5n2/3K4w", f2, true},
      {"rook next to the king", "8/8/8/4k3/4R3/8/8/4K3b", e4, true},
      {"rook two squares away", "8/8/8/4k3/8/4R3/8/4K3b", e3, false},
      {"rook diagonally next to the king", "8/8/8/4k3/3R4/8/8/4K3b", d4, false},
      {"bishop diagonally next to the king", "8/8/8/4k3/3B4/8/8/4K3b", d4, true},
      {"bishop from a distance", "8/8/8/4k3/8/2B5/8/4K3b", c3, false},
      {"queen next to the king", "8/8/8/4k3/4Q3/8/8/4K3b", e4, true},
      {"queen on a diagonal step", "8/8/8/4k3/5Q2/8/8/4K3b", f4, true},
      {"queen from a distance", "8/8/8/4k3/8/4Q3/8/4K3b", e3, false},
      {"black queen next to the white king", "4k3/8/8/8/8/8/3q4/4K3w", d2, true},
      {"a king never gives contact check", "8/8/8/8/8/4k3/8/4K3w", e3, false},
      {"empty square", "8/8/8/4k3/8/8/8/4K3b", e4, false},
      {"own king is no target", "4k3/8/8/8/8/4K3/3P4/8w", d2, false},
  };
  for (const Case& c : cases) {
    setUpPosition(c.text);
    EXPECT_EQ(c.contact, isContactCheck(c.square)) << c.name;
  }
}

// Black: king h8 walled in by its rook and pawns; Nf7 mates.
const char* const smotheredAfterMove = "6rk/5Npp/8/8/8/8/8/6K1b";
const char* const smotheredBeforeMove = "6rk/6pp/8/6N1/8/8/8/6K1w";

TEST_F(SelectiveEvasion, SmotheredMateScoresPlyMinus30000AndStoresAnUpperBound) {
  setUpPosition(smotheredAfterMove);
  ASSERT_TRUE(isContactCheck(f7));
  EXPECT_EQ(3 - 30000, searchCheckEvasions(3, -30000, 30000, 0, f7));
  const TTEntry& slot = currentSlot();
  EXPECT_EQ(position.keyHigh, slot.lock);
  EXPECT_EQ(upperBound, slot.bound);
  EXPECT_EQ(0, slot.depth);
  EXPECT_EQ(3 - 30000 - 3, slot.score) << "mate scores are stored relative to the node";

  // The mate-distance rule: with beta at or below the mated score the node returns at once.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  EXPECT_EQ(3 - 30000, searchCheckEvasions(3, -30000, 3 - 30000, 0, f7));
  EXPECT_NE(position.keyHigh, currentSlot().lock);

  // At the last ply of the full-width search the knight's check goes to the evasion search and
  // the mate is seen one ply further.
  setUpPosition(smotheredBeforeMove);
  EXPECT_EQ(30000 - 3, alphaBeta(2, -30000, 30000, 1, 0));
  EXPECT_EQ(uint32_t{g5}, plyRecords[2].pvFrom[2]);
  EXPECT_EQ(uint32_t{f7}, plyRecords[2].pvTo[2]);
}

TEST_F(SelectiveEvasion, CheckerTakenOrKingSteppedAsideIsNoMate) {
  struct Case {
    const char* name;
    const char* text;
    int checker;
  } cases[] = {
      {"rook takes the knight", "5r1k/5Npp/8/8/8/8/8/6K1b", f7},
      {"king takes the unguarded queen", "7k/6Qp/8/8/8/8/8/6K1b", g7},
      {"king steps aside", "7k/5N2/8/8/8/8/8/6K1b", f7},
  };
  for (const Case& c : cases) {
    resetSearchState();
    setUpPosition(c.text);
    ASSERT_TRUE(isContactCheck(c.checker)) << c.name;
    const int32_t score = searchCheckEvasions(3, -30000, 30000, 0, c.checker);
    EXPECT_GT(score, -29000) << c.name;
    EXPECT_NE(uint32_t(noMove), plyRecords[3].pvFrom[3]) << c.name << ": the reply heads the row";
  }
}

TEST_F(SelectiveEvasion, TableEntriesAnswerOrGiveTheHashMoveFromEitherBound) {
  setUpPosition("5r1k/5Npp/8/8/8/8/8/6K1b");
  // An exact entry answers before any move.
  currentSlot() = TTEntry{position.keyHigh, 123, exactBound, noMove, 0, 0, 0, 0};
  const uint32_t nodesBefore = nodeCount;
  EXPECT_EQ(123, searchCheckEvasions(3, -30000, 30000, 0, f7));
  EXPECT_EQ(nodesBefore, nodeCount);

  // An upper bound above alpha still gives its move (quiescence would not take it).
  currentSlot() = TTEntry{position.keyHigh, 500, upperBound, f8, f7, 0, 0, 0};
  searchCheckEvasions(3, -30000, 30000, 0, f7);
  EXPECT_EQ(uint8_t{f8}, plyRecords[3].hashMove.from);
  EXPECT_EQ(uint8_t{f7}, plyRecords[3].hashMove.to);
  EXPECT_EQ(uint32_t{f8}, plyRecords[3].pvFrom[3]);

  // A stop request answers 30000 after the probe, before any move.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  stopSearch = 1;
  const uint32_t nodesAtStop = nodeCount;
  EXPECT_EQ(30000, searchCheckEvasions(3, -30000, 30000, 0, f7));
  EXPECT_EQ(nodesAtStop, nodeCount);
  EXPECT_NE(position.keyHigh, currentSlot().lock);
}

TEST_F(SelectiveEvasion, NodesAtThePlyBoundScoreStatically) {
  setUpPosition(smotheredAfterMove);
  std::memset(&plyRecords[plyBound].moveList, 0x5A, sizeof(MoveList));
  const int32_t score = searchCheckEvasions(plyBound, -30000, 30000, 0, f7);
  EXPECT_EQ(staticScoreForSideToMove(), score);
  EXPECT_EQ(0x5A5A5A5A, plyRecords[plyBound].moveList.count) << "no list was generated";
}

}  // namespace
