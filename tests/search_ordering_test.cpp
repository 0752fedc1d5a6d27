// Move ordering: the shallow pre-search's keys (node-slot move, repetitions, illegal moves,
// killer bonus, effort term) and early returns, and the static keys of the depth-2 quiet stage.
#include "engine/state.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SelectiveOrdering : public SearchTest {};

constexpr int32_t tableMoveKey = 200000000;
constexpr int32_t repetitionKey = 10000000;
constexpr int32_t reachesBetaKey = 100000000;

// Returns the record of the list with these squares (and castle flag); fails when absent.
MoveRecord* findInList(MoveList& list, int from, int to, int castling = 0) {
  for (int32_t i = 0; i < list.count; ++i) {
    MoveRecord& m = list.moves[i];
    if (m.from == from && m.to == to && m.castling == castling) return &m;
  }
  ADD_FAILURE() << "no move " << from << "-" << to;
  return &list.moves[0];
}

// Returns the position of a record in the list's order.
int32_t positionInOrder(const MoveList& list, const MoveRecord* move) {
  for (int32_t i = 0; i < list.count; ++i)
    if (list.order[i] == move) return i;
  return -1;
}

// Generates all moves of the node at ply and enters it as alphaBeta would.
MoveList& enterNodeWithAllMoves(int32_t ply) {
  PlyRecord& record = plyRecords[ply];
  record.entryKeyLow = position.keyLow;
  record.entryKeyHigh = position.keyHigh;
  generateMoves(record.moveList);
  return record.moveList;
}

// The knight on e2 is pinned: its moves are generated but illegal.
const char* const pinnedKnight = "4r1k1/8/8/8/8/8/4N3/4K3w";

TEST_F(SelectiveOrdering, IllegalMovesKeepTheirMarkAndTheSlotMoveGoesFirst) {
  setUpPosition(pinnedKnight);
  // The node's own slot names Ke1-d1 with enough depth and a lower bound.
  currentSlot() = TTEntry{position.keyHigh, 77, lowerBound, e1, d1, 3, 0, searchGeneration};
  MoveList& list = enterNodeWithAllMoves(1);
  const uint32_t nodesBefore = nodeCount;
  EXPECT_EQ(-30000, scoreMovesByShallowSearch(&list, 1, -30000, 30000, 0, 4, 30000));
  EXPECT_EQ(preSearchMarker, plyRecords[1].moveFrom);
  EXPECT_EQ(preSearchMarker, plyRecords[1].moveTo);

  MoveRecord* slotMove = findInList(list, e1, d1);
  EXPECT_EQ(0, positionInOrder(list, slotMove));
  EXPECT_EQ(tableMoveKey, slotMove->sortKey);
  EXPECT_EQ(77, slotMove->score);

  int32_t illegal = 0;
  bool illegalSeen = false;
  for (int32_t i = 0; i < list.count; ++i) {
    const MoveRecord& m = *list.order[i];
    if (m.from == e2) {
      ++illegal;
      illegalSeen = true;
      EXPECT_EQ(illegalPreSearchScore, m.sortKey);
      EXPECT_EQ(illegalPreSearchScore, m.score);
    } else {
      EXPECT_FALSE(illegalSeen) << "a legal move sorts after an illegal one";
    }
  }
  EXPECT_EQ(6, illegal);
  EXPECT_GT(nodeCount, nodesBefore) << "the other king moves were searched";

  // An upper bound or too little depth does not count: the move is searched like the rest.
  const TTEntry shallow{position.keyHigh, 77, lowerBound, e1, d1, 0, 0, searchGeneration};
  const TTEntry upper{position.keyHigh, 77, upperBound, e1, d1, 3, 0, searchGeneration};
  for (const TTEntry& entry : {shallow, upper}) {
    currentSlot() = entry;
    scoreMovesByShallowSearch(&list, 1, -30000, 30000, 1, 4, 30000);
    EXPECT_LT(findInList(list, e1, d1)->sortKey, tableMoveKey);
  }

  // A stored mate for the side to move at or above the window's top ends the node at once.
  currentSlot() = TTEntry{position.keyHigh, 29990, lowerBound, e1, d2, 3, 0, searchGeneration};
  const uint32_t nodesAtMate = nodeCount;
  EXPECT_EQ(29990 - 1, scoreMovesByShallowSearch(&list, 1, -30000, 100, 0, 4, 100));
  EXPECT_EQ(nodesAtMate, nodeCount);
}

TEST_F(SelectiveOrdering, ChildSlotThatProvesTheWindowTopEndsTheNode) {
  setUpPosition(pinnedKnight);
  MoveList& list = enterNodeWithAllMoves(1);
  // The position after Ke1-f1 is stored as lost for Black (an upper bound from its side).
  MoveRecord kingMove = *findInList(list, e1, f1);
  makeMove(kingMove);
  currentSlot() = TTEntry{position.keyHigh, -500, upperBound, noMove, 0, 3, 0, searchGeneration};
  unmakeMove(kingMove);
  EXPECT_EQ(500, scoreMovesByShallowSearch(&list, 1, -30000, 400, 0, 4, 400));
  // Below the window's top the pre-search goes on.
  EXPECT_EQ(-30000, scoreMovesByShallowSearch(&list, 1, -30000, 600, 0, 4, 600));
}

TEST_F(SelectiveOrdering, RepetitionsEndTheNodeAtBetaZeroAndSortAboveScoresOtherwise) {
  // Nf3 Nf6 Ng1: Black to move at ply 3, and Nf6-g8 brings back the root position.
  setupInitialPosition();
  makeLineMove(0, g1, f3);
  makeLineMove(1, g8, f6);
  makeLineMove(2, f3, g1);
  MoveList& list = enterNodeWithAllMoves(3);
  EXPECT_EQ(0, scoreMovesByShallowSearch(&list, 3, -100, 0, 0, 4, 0));
  EXPECT_EQ(0, scoreMovesByShallowSearch(&list, 3, -100, -20, 0, 4, -20));

  EXPECT_EQ(-30000, scoreMovesByShallowSearch(&list, 3, -100, 50, 0, 4, 50));
  MoveRecord* back = findInList(list, f6, g8);
  EXPECT_EQ(repetitionKey, back->sortKey);
  EXPECT_EQ(0, back->score);
  EXPECT_EQ(0, back->nodes);
  // Only moves that reach beta sort above it.
  for (int32_t i = 0; i < positionInOrder(list, back); ++i)
    EXPECT_GE(list.order[i]->sortKey, reachesBetaKey - 30000);
}

TEST_F(SelectiveOrdering, KillerBonusCountsBeforeTheBetaTest) {
  setupInitialPosition();
  MoveList& list = enterNodeWithAllMoves(1);
  scoreMovesByShallowSearch(&list, 1, -30000, 30000, 0, 4, 30000);
  MoveRecord* killer = findInList(list, b1, c3);
  const int32_t score = killer->score;

  // Without the bonus the move stays below a beta five above its score.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  scoreMovesByShallowSearch(&list, 1, -30000, 30000, 0, 4, score + 5);
  EXPECT_EQ(score, killer->score);
  EXPECT_EQ(score, killer->sortKey);

  // As the ply's killer it gets 10 more and so reaches beta.
  plyRecords[1].killerMove = KillerMove{b1, c3};
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  scoreMovesByShallowSearch(&list, 1, -30000, 30000, 0, 4, score + 5);
  EXPECT_EQ(score, killer->score);
  EXPECT_EQ(score + 10 - killer->nodes / 8 + reachesBetaKey, killer->sortKey);
}

TEST_F(SelectiveOrdering, EqualScoresAtBetaSortTheCheaperMoveFirst) {
  // Depth-1 searches under each move, so every searched move costs a few dozen evaluations.
  setupInitialPosition();
  MoveList& list = enterNodeWithAllMoves(1);
  scoreMovesByShallowSearch(&list, 1, -30000, 30000, 2, 4, 30000);
  MoveRecord* earlier = findInList(list, b1, c3);
  MoveRecord* later = findInList(list, g1, f3);
  ASSERT_LT(earlier - list.moves, later - list.moves) << "generation order puts b1-c3 first";
  const int32_t score = earlier->score;
  ASSERT_GE(earlier->nodes, 8);

  // The position after the later move answers from the table with the same score: no effort.
  std::memset(transpositionTable, 0, sizeof(TTEntry) * testHashEntries);
  MoveRecord knight = *later;
  makeMove(knight);
  currentSlot() = TTEntry{position.keyHigh, static_cast<int16_t>(-score), exactBound, noMove, 0, 1,
                          0, searchGeneration};
  unmakeMove(knight);
  scoreMovesByShallowSearch(&list, 1, -30000, 30000, 2, 4, score);
  EXPECT_EQ(score, later->score);
  EXPECT_EQ(score, earlier->score);
  EXPECT_EQ(0, later->nodes);
  EXPECT_EQ(score + reachesBetaKey, later->sortKey);
  EXPECT_EQ(score - earlier->nodes / 8 + reachesBetaKey, earlier->sortKey);
  EXPECT_LT(positionInOrder(list, later), positionInOrder(list, earlier));
}

TEST_F(SelectiveOrdering, ExchangeSortDecidesTiesByItsSwaps) {
  // Keys 2, 2, 3: the swap that brings the 3 forward sends the first 2 behind the second.
  MoveList& list = plyRecords[4].moveList;
  list.count = 3;
  const int32_t keys[] = {2, 2, 3};
  for (int32_t i = 0; i < 3; ++i) list.moves[i].sortKey = keys[i];
  resetOrder(list);
  exchangeSortBySortKey(list);
  EXPECT_EQ(&list.moves[2], list.order[0]);
  EXPECT_EQ(&list.moves[1], list.order[1]);
  EXPECT_EQ(&list.moves[0], list.order[2]);
}

struct StaticKeyCase {
  const char* name;
  const char* text;
  int from, to, castling;
  int32_t key;
};

TEST_F(SelectiveOrdering, StaticKeysOfTheDepthTwoQuietStage) {
  const StaticKeyCase cases[] = {
      {"pawn attacks a man", "4k3/8/8/3n4/8/8/4P3/4K3w", e2, e4, 0, 20},
      {"wing pawn from its third rank", "4k3/8/8/8/8/P7/8/4K3w", a3, a4, 0, -10},
      {"wing pawn from its second rank", "4k3/8/8/8/8/8/P7/4K3w", a2, a3, 0, 0},
      {"black pawn attacks a man", "4k3/4p3/8/8/3N4/8/8/4K3b", e7, e5, 0, 20},
      {"black wing pawn from its third rank", "4k3/8/7p/8/8/8/8/4K3b", h6, h5, 0, -10},
      {"rook to the seventh, no own pawn on the file", "4k3/8/8/8/8/8/8/R3K3w", a1, a7, 0, 40},
      {"rook behind its own pawn", "4k3/8/8/8/8/8/1P6/R3K3w", a1, b1, 0, -30},
      {"rook on a file with a distant own pawn", "4k3/8/8/1P6/8/8/8/R3K3w", a1, b1, 0, 0},
      {"black rook to the second rank", "r3k3/8/8/8/8/8/8/4K3b", a8, a2, 0, 40},
      {"queen next to the enemy king", "4k3/8/8/8/8/8/8/3QK3w", d1, d7, 0, 40},
      {"queen towards e5", "4k3/8/8/8/8/8/8/3QK3w", d1, d4, 0, 8},
      {"black queen measured from e4", "3qk3/8/8/8/8/8/8/4K3b", d8, d4, 0, 12},
      {"castling", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2Rw", e1, g1, 1, 50},
      {"queen-side castling", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2Rw", e1, c1, 2, 50},
      {"middlegame king towards the centre", "rnbqkbnr/pppppppp/8/8/8/8/PPPPKPPP/RNBQ1BNRw", e2, e3, 0, -10},
      {"endgame king towards the centre", "4k3/8/8/8/8/8/4K3/8w", e2, e3, 0, 10},
      {"black endgame king towards e5", "8/4k3/8/8/8/8/8/4K3b", e7, e6, 0, 10},
  };
  for (const StaticKeyCase& c : cases) {
    resetSearchState();
    setUpPosition(c.text);
    MoveList& list = plyRecords[2].moveList;
    generateQuietMoves(list);
    orderQuietMovesStatically(list);
    EXPECT_EQ(c.key, findInList(list, c.from, c.to, c.castling)->sortKey) << c.name;
    for (int32_t i = 1; i < list.count; ++i)
      EXPECT_GE(list.order[i - 1]->sortKey, list.order[i]->sortKey) << c.name;
  }

  // Knights and bishops by their square tables, each colour its own.
  setUpPosition("4k3/8/8/8/8/8/8/4K1N1w");
  MoveList& list = plyRecords[2].moveList;
  generateQuietMoves(list);
  orderQuietMovesStatically(list);
  EXPECT_EQ(knightSquareTable[whiteTable][f3] - knightSquareTable[whiteTable][g1],
            findInList(list, g1, f3)->sortKey);
  setUpPosition("4kb2/8/8/8/8/8/8/4K3b");
  generateQuietMoves(list);
  orderQuietMovesStatically(list);
  EXPECT_EQ(bishopSquareTable[blackTable][c5] - bishopSquareTable[blackTable][f8],
            findInList(list, f8, c5)->sortKey);

  // In Fischer random chess castling is known by its flag, also when the king moves one square.
  chess960 = 1;
  setUpPosition("4k3/8/8/8/8/8/8/5K1Rw");
  generateQuietMoves(list);
  orderQuietMovesStatically(list);
  EXPECT_EQ(50, findInList(list, f1, g1, 1)->sortKey);
  EXPECT_EQ(0, findInList(list, f1, g1, 0)->sortKey);
  chess960 = 0;
}

}  // namespace
