// Extensions and reductions: the tactical and reducible-move predicates rule by rule, the pin
// walk, recaptures and repeated checks, the single-reply and few-good-moves conditions, and
// which loop moves the reduction leaves at full depth.
#include <vector>

#include "engine/settings.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

// Adds nothing to the shared search fixture; the looping tests below call resetSearchState
// themselves before each case.
class SelectiveExtensions : public SearchTest {};

// A move named only by its from and to squares, given with the fixture's square constants.
struct LineMove {
  int from, to;
};

// A move given by its squares after a line of earlier moves from the position text.
struct PredicateCase {
  const char* name;
  const char* text;
  std::vector<LineMove> line;   // played at plies 0, 1, ... before the tested move
  LineMove move;                // the tested move, made at the ply after the line
  // What the predicate under test must answer for the tested move at its ply.
  bool expected;
};

// Plays the line and the tested move as the search would; returns the tested move's ply.
int32_t playLineAndMove(const PredicateCase& c) {
  // The line's first move is made at ply 0, so a line of n moves leaves the tested move at ply n:
  // a two-move line puts it at ply 2 and returns 2.
  int32_t ply = 0;
  for (const LineMove& m : c.line) makeLineMove(ply++, m.from, m.to);
  makeLineMove(ply, c.move.from, c.move.to);
  return ply;
}

// Each case asks isTacticalMove about the last move made; a line of the man's own move, a reply,
// then the man again lets the rules that look at a man moving twice be tested.
TEST_F(SelectiveExtensions, TacticalMovesRuleByRule) {
  const PredicateCase cases[] = {
      {"pawn attacks a knight", "4k3/3p4/8/3n4/8/8/4P3/4K3w", {}, {e2, e4}, true},
      {"pawn attacks nothing", "4k3/3p4/8/3n4/8/8/4P3/4K3w", {}, {e2, e3}, false},
      {"black pawn attacks a knight", "4k3/4p3/8/8/3N4/8/3P4/4K3b", {}, {e7, e5}, true},
      {"passed pawn in the endgame", "4k3/8/8/8/8/8/4P3/4K3w", {}, {e2, e3}, true},
      {"passed pawn, middlegame, third rank", "rnbqkbnr/8/8/8/8/8/4P3/RNBQKBNRw", {}, {e2, e3}, false},
      {"passed pawn, middlegame, fifth rank", "rnbqkbnr/8/8/8/4P3/8/8/RNBQKBNRw", {}, {e4, e5}, true},
      {"knight moves on to a better square", "4k3/8/8/8/8/8/8/4K1N1w", {{g1, f3}, {e8, d8}}, {f3, e5}, true},
      {"knight goes back where it came from", "4k3/8/8/8/8/8/8/4K1N1w", {{g1, f3}, {e8, d8}}, {f3, g1}, false},
      {"pawn again, onto the h-file", "4k3/7p/8/8/8/8/7P/4K3w", {{h2, h3}, {e8, d8}}, {h3, h4}, true},
      {"pawn again, on the d-file", "4k3/3p4/8/8/8/8/3P4/4K3w", {{d2, d3}, {e8, e7}}, {d3, d4}, false},
      {"rook again, towards the centre files", "4k3/8/8/8/8/8/8/R3K3w", {{a1, a3}, {e8, f8}}, {a3, c3}, true},
      {"rook again, along its first file", "4k3/8/8/8/8/8/8/R3K3w", {{a1, a3}, {e8, f8}}, {a3, a5}, false},
      {"king again, two squares from its start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQK2Rw",
       {{e1, f1}, {g8, f6}}, {f1, g1}, true},
      {"man leaves a pawn's attack", "4k3/8/8/8/4p3/5N2/8/4K3w", {}, {f3, h4}, true},
      {"man moves, no pawn attacks it", "4k3/8/8/8/8/5N2/8/4K3w", {}, {f3, h4}, false},
      {"capture", "4k3/8/8/3p4/8/8/8/3RK3w", {}, {d1, d5}, true},
      {"middlegame, next to the enemy king", "rnbqkbnr/ppp2ppp/8/8/8/3Q4/PPPP1PPP/RNB1KBNRw", {}, {d3, d7}, true},
      {"middlegame, far from the enemy king", "rnbqkbnr/ppp2ppp/8/8/8/3Q4/PPPP1PPP/RNB1KBNRw", {}, {d3, a3}, false},
      {"middlegame, rook swings to the king's open file", "rnbq1rk1/pppppp1p/8/8/8/R7/1PPPPP1P/1NBQKBNRw",
       {}, {a3, g3}, true},
      {"middlegame, rook swings to a file with a pawn", "rnbq1rk1/pppppp1p/8/8/8/R7/1PPPPPPP/1NBQKBNRw",
       {}, {a3, g3}, false},
      {"endgame, king goes up", "4k3/8/8/8/8/8/8/4K3w", {}, {e1, e2}, true},
      {"endgame, king sideways, no nearer the centre", "4k3/8/8/8/8/8/8/4K3w", {}, {e1, f1}, false},
      {"endgame, black king goes down", "4k3/8/8/8/8/8/8/4K3b", {}, {e8, e7}, true},
  };
  for (const PredicateCase& c : cases) {
    // Every case starts from reset search state, because the predicates are read at the ply the
    // line leaves and earlier cases wrote records at those plies.
    resetSearchState();
    setUpPosition(c.text);
    const int32_t ply = playLineAndMove(c);
    // The tested move is already on the board here, so the predicate judges it from the position
    // after it.
    EXPECT_EQ(c.expected, isTacticalMove(c.move.from, c.move.to, ply)) << c.name;
  }

  // Castling counts as tactical in any phase.
  setUpPosition("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2Rw");
  // Castling is looked up among the generated moves rather than played by squares, so that it is
  // made with its castling flag set.
  MoveRecord castle = findMove(e1, g1, 1);
  ASSERT_EQ(1, castle.castling);
  // The ply record gets the move's capture before the move is made, as the line moves do; castling
  // is tested at ply 0 with no line before it.
  plyRecords[0].moveCaptured = castle.captured;
  makeMove(castle);
  EXPECT_TRUE(isTacticalMove(e1, g1, 0));
}

// Same frame as the tactical test: each case plays its line and asks isReducibleMove about the
// tested move at the ply after it.
TEST_F(SelectiveExtensions, ReducibleMovesRuleByRule) {
  const PredicateCase cases[] = {
      {"same man again", "4k3/8/8/8/8/8/8/4K1N1w", {{g1, f3}, {e8, d8}}, {f3, e5}, true},
      {"pawn to the a-file", "4k3/8/8/8/8/8/P7/4K3w", {}, {a2, a3}, true},
      {"lone b-pawn", "4k3/8/8/8/8/8/1P6/4K3w", {}, {b2, b3}, false},
      {"b-pawn with pawns behind on both sides", "4k3/8/8/8/8/8/PPP5/4K3w", {}, {b2, b3}, true},
      {"b-pawn two ahead of both neighbours", "4k3/8/8/8/8/8/PPP5/4K3w", {}, {b2, b4}, true},
      {"b-pawn with a neighbour on one side", "4k3/8/8/8/8/8/PP6/4K3w", {}, {b2, b3}, false},
      {"black g-pawn with pawns behind on both sides", "4k3/5ppp/8/8/8/8/8/4K3b", {}, {g7, g6}, true},
      {"d5 with neither c4 nor e4", "4k3/8/8/8/3P4/8/8/4K3w", {}, {d4, d5}, true},
      {"d5 with a pawn on c4", "4k3/8/8/8/2PP4/8/8/4K3w", {}, {d4, d5}, false},
      {"d5 with a pawn on e4", "4k3/8/8/8/3PP3/8/8/4K3w", {}, {d4, d5}, false},
      {"e5 with neither d4 nor f4", "4k3/8/8/8/4P3/8/8/4K3w", {}, {e4, e5}, true},
      {"black d4 with neither c5 nor e5", "4k3/8/8/3p4/8/8/8/4K3b", {}, {d5, d4}, true},
      {"black d4 with a pawn on e5", "4k3/8/8/3pp3/8/8/8/4K3b", {}, {d5, d4}, false},
      {"knight back to the first rank", "4k3/8/8/8/8/5N2/8/4K3w", {}, {f3, g1}, true},
      {"knight to the fourth rank", "4k3/8/8/8/8/5N2/8/4K3w", {}, {f3, h4}, false},
      {"black bishop back to the eighth rank", "4k3/8/8/3b4/8/8/8/4K3b", {}, {d5, a8}, true},
      {"middlegame king towards the queen side", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1K1NRw",
       {}, {e1, d1}, true},
      {"middlegame king towards the centre", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1K1NRw",
       {}, {e1, f1}, false},
      {"rook behind its own pawn", "4k3/8/8/8/8/8/6P1/4K2Rw", {}, {h1, g1}, true},
      {"rook on a file without its pawn", "4k3/8/8/8/8/8/6P1/4K2Rw", {}, {h1, f1}, false},
      {"black rook behind its own pawn", "4k2r/6p1/8/8/8/8/8/4K3b", {}, {h8, g8}, true},
      {"man onto a square a pawn attacks", "4k3/8/5p2/8/8/5N2/8/4K3w", {}, {f3, e5}, true},
      {"man onto a square no pawn attacks", "4k3/8/5p2/8/8/5N2/8/4K3w", {}, {f3, d4}, false},
  };
  for (const PredicateCase& c : cases) {
    resetSearchState();
    setUpPosition(c.text);
    const int32_t ply = playLineAndMove(c);
    // Cases with the same position and different moves, such as d5 with and without a pawn on c4,
    // isolate one rule at a time.
    EXPECT_EQ(c.expected, isReducibleMove(c.move.from, c.move.to, ply)) << c.name;
  }

  // A king that was in check before its move is never reducible by the king rule.
  setUpPosition("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1K1NRw");
  // The position and the e1-d1 move are those of the reducible "towards the queen side" case, so
  // the in-check flag of ply 0 alone turns the answer to false.
  plyRecords[0].inCheck = 1;
  makeLineMove(0, e1, d1);
  EXPECT_FALSE(isReducibleMove(e1, d1, 0));
}

struct PinCase {
  const char* name;
  const char* text;
  // The pinning move is made at ply 0, so the test's node at ply 1 checks the move its parent
  // made.
  LineMove move;       // made at ply 0; the node at ply 1 tests it
  // Depth given to the node; 2 lets the pin walk run, while the "too shallow" case with 1 adds
  // nothing.
  int32_t depth;
  // Whether the move sets up a pin or skewer, adding one ply to depth and one to the extension
  // count.
  bool pin;
};

// After the move at ply 0, applyEntryExtensions at ply 1 changes depth and the extension count in
// place and marks the ply 1 record when it extends.
TEST_F(SelectiveExtensions, PinWalk) {
  const PinCase cases[] = {
      {"bishop: knight, then queen", "k7/8/5q2/8/3n4/8/8/2B4Kw", {c1, b2}, 2, true},
      {"bishop: rook, then king", "7k/8/5r2/8/8/8/8/2B4Kw", {c1, b2}, 2, true},
      {"bishop: king, then queen (skewer)", "8/6q1/8/4k3/8/8/8/2B4Kw", {c1, b2}, 2, true},
      {"bishop: pawn, then queen", "k7/8/5q2/8/3p4/8/8/2B4Kw", {c1, b2}, 2, false},
      {"bishop: enemy bishop, then queen", "k7/8/5q2/8/3b4/8/8/2B4Kw", {c1, b2}, 2, false},
      {"bishop already on the queen's diagonal", "k7/8/5q2/8/3n4/8/8/B6Kw", {a1, b2}, 2, false},
      {"rook: bishop, then king", "4k3/8/8/4b3/8/8/8/R6Kw", {a1, e1}, 2, true},
      {"rook: enemy rook, then king", "4k3/8/8/4r3/8/8/8/R6Kw", {a1, e1}, 2, false},
      {"rook: own man is passed over", "4k3/4N3/8/4b3/8/8/8/R6Kw", {a1, e1}, 2, true},
      {"queens pin nothing", "k7/8/5q2/8/3n4/8/8/2Q4Kw", {c1, b2}, 2, false},
      {"too shallow", "k7/8/5q2/8/3n4/8/8/2B4Kw", {c1, b2}, 1, false},
  };
  for (const PinCase& c : cases) {
    resetSearchState();
    setUpPosition(c.text);
    makeLineMove(0, c.move.from, c.move.to);
    // The count starts at 0 so the extension limit never blocks a pin here.
    int32_t depth = c.depth, extensions = 0;
    applyEntryExtensions(1, depth, extensions);
    // A pin adds exactly one ply: depth 2 becomes 3, and any other case keeps 2.
    EXPECT_EQ(c.depth + (c.pin ? 1 : 0), depth) << c.name;
    EXPECT_EQ(c.pin ? 1 : 0, extensions) << c.name;
    if (c.pin) {
      EXPECT_EQ(1, plyRecords[1].extended) << c.name;
      EXPECT_EQ(pinExtension, plyRecords[1].extensionKind) << c.name;
      // Side 1 is White, who made the move at ply 0 that pins.
      EXPECT_EQ(1, plyRecords[1].extensionSide) << c.name << ": White made the pinning move";
    }
  }
}

struct LineRecord {
  // Destination of the move recorded at that ply; recaptures compare these squares.
  uint32_t moveTo;
  // What that move took, or emptySquare for a quiet move.
  uint8_t captured;
  // Whether that ply's side was in check; two set flags two plies apart make a repeated check.
  uint8_t inCheck;
};

struct EntryCase {
  const char* name;
  LineRecord records[3];   // plies 0, 1 and 2; the node is at ply 3
  // Extension count before the node; 12 stands for a count that already leaves no room.
  int32_t extensions;
  int32_t added;           // plies added to the depth
  uint32_t kind;
  // Only checked when a ply is added.
  uint8_t side;            // extension side when added, White 1 / Black 0
};

// The records are written straight into plies 0 to 2 and no move is made, so only what the records
// say decides the extension at ply 3.
TEST_F(SelectiveExtensions, RecaptureAndRepeatedCheck) {
  // White to move at ply 3; the records say what the line did, on an empty e4.
  const EntryCase cases[] = {
      {"bishop takes knight, knight takes bishop back",
       {{a1, emptySquare, 0}, {e4, blackKnight, 0}, {e4, whiteBishop, 0}}, 0, 1, recaptureExtension, 0},
      {"knight takes rook, pawn takes knight back",
       {{a1, emptySquare, 0}, {e4, blackRook, 0}, {e4, whiteKnight, 0}}, 0, 0, 0, 0},
      {"pawn takes pawn, queen takes pawn back",
       {{a1, emptySquare, 0}, {e4, blackPawn, 0}, {e4, whitePawn, 0}}, 0, 1, recaptureExtension, 0},
      {"rook takes rook back",
       {{a1, emptySquare, 0}, {e4, blackRook, 0}, {e4, whiteRook, 0}}, 0, 1, recaptureExtension, 0},
      {"takes on another square", {{a1, emptySquare, 0}, {d4, blackKnight, 0}, {e4, whiteBishop, 0}},
       0, 0, 0, 0},
      {"recapture beyond the limit", {{a1, emptySquare, 0}, {e4, blackKnight, 0}, {e4, whiteBishop, 0}},
       12, 0, 0, 0},
      {"second check in a row", {{a1, emptySquare, 1}, {e4, emptySquare, 0}, {d4, emptySquare, 1}},
       0, 1, repeatedCheckExtension, 1},
      {"check answered by taking the checker", {{a1, emptySquare, 1}, {e4, emptySquare, 0}, {e4, emptySquare, 1}},
       0, 0, 0, 0},
      {"first check only", {{a1, emptySquare, 0}, {e4, emptySquare, 0}, {d4, emptySquare, 1}}, 0, 0, 0, 0},
      {"second check beyond the limit", {{a1, emptySquare, 1}, {e4, emptySquare, 0}, {d4, emptySquare, 1}},
       12, 0, 0, 0},
  };
  for (const EntryCase& c : cases) {
    resetSearchState();
    setupInitialPosition();
    for (int ply = 0; ply < 3; ++ply) {
      // Every recorded move starts on a2; only destination, capture and check vary between cases.
      plyRecords[ply].moveFrom = a2;
      plyRecords[ply].moveTo = c.records[ply].moveTo;
      plyRecords[ply].moveCaptured = c.records[ply].captured;
      plyRecords[ply].inCheck = c.records[ply].inCheck;
    }
    // Depth 4 at the node: the first case adds one, giving depth 5 and a count of 1.
    int32_t depth = 4, extensions = c.extensions;
    applyEntryExtensions(3, depth, extensions);
    EXPECT_EQ(4 + c.added, depth) << c.name;
    EXPECT_EQ(c.extensions + c.added, extensions) << c.name;
    // A case that adds nothing must also leave the ply 3 record unmarked.
    EXPECT_EQ(c.added ? 1 : 0, plyRecords[3].extended) << c.name;
    if (c.added) {
      EXPECT_EQ(c.kind, plyRecords[3].extensionKind) << c.name;
      EXPECT_EQ(c.side, plyRecords[3].extensionSide) << c.name;
    }
  }
}

// The recapture and the pin each add a ply at the same node when the limit allows both.
TEST_F(SelectiveExtensions, RecaptureByAPinningBishopTakesBothAndShowsThePin) {
  // Black took a bishop on b2, White's bishop takes back from c1 and pins the knight to the queen.
  setUpPosition("k7/8/5q2/8/3n4/8/1b6/2B4Kw");
  plyRecords[0].moveTo = b2;
  // Ply 0 says a White bishop was taken on b2, so White's bishop move to b2 at ply 1 is a
  // recapture.
  plyRecords[0].moveCaptured = whiteBishop;
  makeLineMove(1, c1, b2);
  int32_t depth = 2, extensions = 0;
  applyEntryExtensions(2, depth, extensions);
  // Depth 2 plus the recapture plus the pin gives 4, and the count goes from 0 to 2, while the
  // record names the pin.
  EXPECT_EQ(4, depth);
  EXPECT_EQ(2, extensions);
  EXPECT_EQ(pinExtension, plyRecords[2].extensionKind);

  // With room for one extension only the recapture is taken.
  setUpPosition("k7/8/5q2/8/3n4/8/1b6/2B4Kw");
  makeLineMove(1, c1, b2);
  depth = 2;
  // One below the limit leaves room for a single extension; depth 2 then becomes 3 and the record
  // names the recapture, so the recapture is the one granted.
  extensions = maxExtensions - 1;
  applyEntryExtensions(2, depth, extensions);
  EXPECT_EQ(3, depth);
  EXPECT_EQ(recaptureExtension, plyRecords[2].extensionKind);
}

// White is in check from the rook on a1 and has one legal reply, Re5-e1, among many moves.
const char* const singleReply = "k7/8/8/4R3/8/8/6PP/r6Kw";

TEST_F(SelectiveExtensions, SingleReplyFromThePreSearchIgnoresTheLimitButNotTheTable) {
  // Extensions already at the limit: the pre-search's single reply still adds a ply.
  setUpPosition(singleReply);
  // The node at ply 2 gets depth 6 with the extension count already at maxExtensions.
  alphaBeta(2, -30000, 30000, 6, maxExtensions);
  EXPECT_EQ(1, plyRecords[2].extended);
  EXPECT_EQ(singleReplyExtension, plyRecords[2].extensionKind);
  EXPECT_EQ(0, plyRecords[2].extensionSide);
  EXPECT_EQ(position.keyHigh, currentSlot().lock);
  // Depth 6 plus the single-reply ply is stored as 7.
  EXPECT_EQ(7, currentSlot().depth);

  // After the table's single reply the pre-search adds nothing more.
  resetSearchState();
  setUpPosition(singleReply);
  // The slot already carries singleReplyFlag; the node still stores depth 7 and not 8, so the flag
  // from the table and the pre-search do not both add a ply.
  currentSlot() = TTEntry{position.keyHigh, 0, upperBound, noMove, 0, 0, singleReplyFlag, 0};
  alphaBeta(2, -30000, 30000, 6, 0);
  EXPECT_EQ(position.keyHigh, currentSlot().lock);
  EXPECT_EQ(7, currentSlot().depth);

  // The table's single reply is held to the limit.
  resetSearchState();
  setUpPosition(singleReply);
  currentSlot() = TTEntry{position.keyHigh, 0, upperBound, noMove, 9, 0, singleReplyFlag, 0};
  // With the count at the limit the flag from the table gives nothing: depth stays 3 and fromTable
  // stays false.
  int32_t depth = 3, extensions = maxExtensions, result = 0;
  uint8_t flags = currentSearchFlag;
  bool fromTable = false;
  probeForAlphaBeta(2, -30000, 30000, depth, extensions, flags, fromTable, result);
  EXPECT_EQ(3, depth);
  EXPECT_FALSE(fromTable);
  depth = 3;
  extensions = 0;
  // With the count at 0 the same entry raises depth from 3 to 4, sets fromTable and carries
  // singleReplyFlag into flags.
  probeForAlphaBeta(2, -30000, 30000, depth, extensions, flags, fromTable, result);
  EXPECT_EQ(4, depth);
  EXPECT_TRUE(fromTable);
  EXPECT_NE(0, flags & singleReplyFlag);
}

// Gives a list of count records the pre-search scores given, leader first, in order.
void fillScoredList(MoveList& list, int32_t count, int32_t leader, int32_t others) {
  // Only count, scores and order are set; every other record field is left at its default.
  list.count = count;
  for (int32_t i = 0; i < count; ++i) {
    list.moves[i] = MoveRecord{};
    list.moves[i].score = i == 0 ? leader : others;
    // Order points at the moves in list order, so order[i] is moves[i] until a caller changes a
    // score through it.
    list.order[i] = &list.moves[i];
  }
}

TEST_F(SelectiveExtensions, FewGoodMovesConditions) {
  struct Case {
    const char* name;
    int32_t count, index, leader, others, depth, extensions;
    bool allMoves, fires;
  } cases[] = {
      {"clearly best of eleven", 11, 0, 300, 0, 3, 0, false, true},
      {"ten moves are too few", 10, 0, 300, 0, 3, 0, false, false},
      {"margin must be exceeded", 11, 0, 100, 0, 3, 0, false, false},
      {"mate scores do not count", 11, 0, 29000, 0, 3, 0, false, false},
      {"no extension left", 11, 0, 300, 0, 3, 12, false, false},
      {"quiet stage needs depth 3", 11, 0, 300, 0, 2, 0, false, false},
      {"all-moves stage from depth 2", 11, 0, 300, 0, 2, 0, true, true},
      {"third entry still may", 11, 2, 300, 0, 3, 0, false, true},
      {"fourth entry never", 11, 3, 300, 0, 3, 0, false, false},
  };
  // The ply 5 list is only used as storage for the scored records.
  MoveList& list = plyRecords[5].moveList;
  for (const Case& c : cases) {
    // All scores start at the others' value and the tested index is raised to the leader's, so
    // "third entry still may" puts the best move at index 2.
    fillScoredList(list, c.count, c.others, c.others);
    list.order[c.index]->score = c.leader;
    // The same eleven-move list with the leader 300 above the rest fires at depth 3 and stops
    // firing when a rule such as the move count, mate score, index or extension count is broken.
    EXPECT_EQ(c.fires, takesFewMovesPath(list, c.index, c.depth, c.extensions, c.allMoves)) << c.name;
  }
  // A margin of 1000 makes the 300-over-0 list that fired above fail, so this setting is the
  // margin the leader must exceed.
  fewMovesExtValue2 = 1000;
  fillScoredList(list, 11, 300, 0);
  EXPECT_FALSE(takesFewMovesPath(list, 0, 3, 0, false)) << "a larger margin";
}

TEST_F(SelectiveExtensions, FewGoodMovesReSearchMarksTheNodeAndKeepsExtended) {
  // A quiet stage at depth 3 whose first move stands far above the fourth in its pre-search.
  setupInitialPosition();
  // The node's entry keys are those of the position before the move, as the search loop stores
  // them.
  plyRecords[1].entryKeyLow = position.keyLow;
  plyRecords[1].entryKeyHigh = position.keyHigh;
  MoveList& list = plyRecords[1].moveList;
  generateQuietMoves(list);
  ASSERT_GT(list.count, 10);
  // Only the first generated move scores 400 against 0 for all others; resetOrder rebuilds the
  // order array from these scores.
  for (int32_t i = 0; i < list.count; ++i) list.moves[i].score = i == 0 ? 400 : 0;
  resetOrder(list);
  const MoveRecord move = *list.order[0];
  // The ply 1 record is filled before makeMove, in the order the search loop uses.
  plyRecords[1].moveFrom = move.from;
  plyRecords[1].moveTo = move.to;
  plyRecords[1].moveCaptured = move.captured;
  makeMove(move);
  uint8_t flags = currentSearchFlag;
  // Child search for the move at index 0, ply 1, depth 3, no extensions and a wide window, with
  // flags collecting what the node learns.
  searchLoopChild(1, -20000, 20000, 3, 0, list, 0, 1, false, flags);
  unmakeMove(move);
  EXPECT_NE(0, flags & fewExtendedFlag);
  // Extended comes back to 0 after the re-search, but its kind and side stay set.
  EXPECT_EQ(0, plyRecords[1].extended) << "the node's own extension state comes back";
  EXPECT_EQ(fewMovesExtension, plyRecords[1].extensionKind);
  EXPECT_EQ(0, plyRecords[1].extensionSide) << "Black moves after White's move";

  // Below alpha the first search stands and nothing is marked.
  makeMove(move);
  flags = currentSearchFlag;
  // A window from 20000 to 20001 puts any ordinary score below alpha, so no re-search runs and no
  // flag is set.
  searchLoopChild(1, 20000, 20001, 3, 0, list, 0, 1, false, flags);
  unmakeMove(move);
  EXPECT_EQ(0, flags & fewExtendedFlag);
}

// A quiet middlegame with White to move: a2-a3 is reducible, b1-c3 is not, Qh5 gives check and
// exf5 captures.
const char* const reductionFixture = "r1bqkbnr/pppp2pp/2n5/4pp2/4P3/8/PPPP1PPP/RNBQKBNRw";

// From the table: the first selectivity positions are searched at full depth, the next one only
// when the move is not reducible, and later ones are reduced; with selectivity 1, b1-c3 is full at
// index 1 and reduced at index 2.
TEST_F(SelectiveExtensions, ReductionSkipsLeadingMovesBySelectivity) {
  struct Case {
    const char* name;
    LineMove move;
    int32_t index, selectivity;
    bool full;
  } cases[] = {
      {"position 0 with selectivity 1", {g1, h3}, 0, 1, true},
      {"position 1, not reducible", {b1, c3}, 1, 1, true},
      {"position 1, reducible", {a2, a3}, 1, 1, false},
      {"position 2, not reducible", {b1, c3}, 2, 1, false},
      {"position 2 with selectivity 3", {a2, a3}, 2, 3, true},
      {"position 3 with selectivity 3, not reducible", {b1, c3}, 3, 3, true},
      {"position 3 with selectivity 3, reducible", {a2, a3}, 3, 3, false},
      {"position 4 with selectivity 3", {b1, c3}, 4, 3, false},
      {"selectivity 0 reduces even the first reducible move", {a2, a3}, 0, 0, false},
      {"a check is never reduced", {d1, h5}, 5, 1, true},
      {"a capture is never reduced", {e4, f5}, 5, 1, true},
  };
  for (const Case& c : cases) {
    resetSearchState();
    setUpPosition(reductionFixture);
    // The tested move is made at ply 2, the node the full-depth question is asked for.
    makeLineMove(2, c.move.from, c.move.to);
    EXPECT_EQ(c.full, mustSearchFullDepth(2, c.move.from, c.move.to, c.index, c.selectivity)) << c.name;
  }

  // The extension state of the node and of its parent protects the extended side's moves.
  struct StateCase {
    const char* name;
    int ply;
    uint8_t side;
    bool full;
  } states[] = {
      {"node extended for White", 2, 1, true},
      {"node extended for Black", 2, 0, false},
      {"parent extended for White", 1, 1, true},
      {"parent extended for Black", 1, 0, false},
  };
  for (const StateCase& s : states) {
    resetSearchState();
    setUpPosition(reductionFixture);
    // The b1-c3 move at index 4 with selectivity 1 would otherwise be reduced, so only the
    // extension state at this ply can keep it at full depth.
    plyRecords[s.ply].extended = 1;
    plyRecords[s.ply].extensionSide = s.side;
    makeLineMove(2, b1, c3);
    // Only White's extended state protects White's move, whether set at the node or at its parent.
    EXPECT_EQ(s.full, mustSearchFullDepth(2, b1, c3, 4, 1)) << s.name;
  }
}

}  // namespace
