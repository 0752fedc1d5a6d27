// Random playouts from the start position and from Fischer random starts: every generated move is
// made and checked against a rebuild and the key rules, then unmade and checked against the
// snapshot; the generators are cross-checked against each other and against isPseudoLegal.
#include <random>

#include "engine/state.h"
#include "tests/moves_support.h"

namespace {

using namespace moves_test;

// Returns the sorted names of a list's records.
std::vector<std::string> sortedNames(const MoveList& list) {
  // Sorted so that two generators emitting the same moves in different orders compare equal.
  std::vector<std::string> names;
  for (int i = 0; i < list.count; ++i) names.push_back(moveName(list.moves[i]));
  std::sort(names.begin(), names.end());
  return names;
}

// Returns a Fischer random back rank drawn from rng: bishops on both colours, the king between the rooks.
std::string fischerRandomRank(std::mt19937& rng) {
  // On the first rank the even files (a, c, e, g) are one colour and the odd files the other, so
  // one bishop lands on each.
  std::string rank(8, ' ');
  rank[2 * (rng() % 4)] = 'B';
  rank[2 * (rng() % 4) + 1] = 'B';
  // Puts letter on the skip-th still-empty file counting from a. Each skip drawn below is smaller
  // than the number of free files, so a square is always found.
  auto placeOnFree = [&](char letter, int skip) {
    for (int file = 0; file < 8; ++file)
      if (rank[file] == ' ' && skip-- == 0) {
        rank[file] = letter;
        return;
      }
  };
  placeOnFree('Q', static_cast<int>(rng() % 6));
  placeOnFree('N', static_cast<int>(rng() % 5));
  placeOnFree('N', static_cast<int>(rng() % 4));
  // The last three free files take rook, king and rook from the left, so the king always stands
  // between the rooks. With c, f and h free that gives Rc, Kf, Rh.
  placeOnFree('R', 0);
  placeOnFree('K', 0);
  placeOnFree('R', 0);
  return rank;
}

class MovesFuzz : public ::testing::Test {
protected:
  void SetUp() override { resetBoardState(); }

  // Checks the generators of the current position against each other and against isPseudoLegal.
  void crossCheckGenerators() {
    // all holds the full list; part is reused for each staged generator.
    MoveList all, part;
    generateMoves(all);
    ASSERT_LT(all.count, maxMoves);
    // Before any ordering, each order entry points at its own move.
    for (int i = 0; i < all.count; ++i) ASSERT_EQ(all.order[i], &all.moves[i]);
    std::vector<std::string> staged;
    // Quiet moves plus captures must make up exactly the full list, and no quiet record may carry
    // a captured man.
    generateQuietMoves(part);
    for (int i = 0; i < part.count; ++i) {
      staged.push_back(moveName(part.moves[i]));
      EXPECT_EQ(part.moves[i].captured, emptySquare);
    }
    generateCaptures(part, 0);
    for (int i = 0; i < part.count; ++i) staged.push_back(moveName(part.moves[i]));
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(sortedNames(all), staged);

    // sideToMove 1 is White.
    const bool white = position.sideToMove == 1;
    const int king = white ? position.whiteKingSquare : position.blackKingSquare;
    std::string kingSteps;
    // Castling records also start on the king's square, so they are left out here.
    for (int i = 0; i < all.count; ++i)
      if (all.moves[i].from == king && all.moves[i].castling == 0) kingSteps += moveName(all.moves[i]) + " ";
    // The king-only generator must give the same moves in the same order, because the strings are
    // compared unsorted.
    generateKingMoves(part);
    std::string kingList;
    for (int i = 0; i < part.count; ++i) kingList += moveName(part.moves[i]) + " ";
    EXPECT_EQ(kingList, kingSteps);

    // Castling is left out because isPseudoLegal does not know castling, as a case in the
    // make/unmake tests shows. Every other pair of board squares must match the full list exactly.
    bool reachable[128][128] = {};
    for (int i = 0; i < all.count; ++i)
      if (all.moves[i].castling == 0) reachable[all.moves[i].from][all.moves[i].to] = true;
    for (int from = 0; from < 128; ++from) {
      if (from & 0x88) continue;
      for (int to = 0; to < 128; ++to)
        if ((to & 0x88) == 0) {
          ASSERT_EQ(isPseudoLegal(from, to), reachable[from][to]) << from << "-" << to;
        }
    }

    // A square holds a man of the side not to move when its code carries every bit of the mask.
    // Bit 0 marks a White man, so with White to move the mask asks for bit 1 instead.
    const uint8_t enemy = white ? 0x82 : 0x81;
    for (int t = 0; t < 128; ++t) {
      if ((t & 0x88) || (position.board[t + boardOffset] & enemy) != enemy) continue;
      std::vector<std::string> expected;
      // King captures are left out: the square generator is checked only against men other than
      // the king.
      for (int i = 0; i < all.count; ++i)
        if (all.moves[i].to == t && all.moves[i].from != king) expected.push_back(moveName(all.moves[i]));
      std::sort(expected.begin(), expected.end());
      generateCapturesOfSquare(part, t);
      EXPECT_EQ(sortedNames(part), expected) << "captures of " << t;
    }
  }

  // Makes and unmakes every generated move here, checking each against the rebuild and snapshot.
  void checkEveryMove() {
    MoveList list;
    generateMoves(list);
    // The snapshot and undo depth are taken once, and each move must bring both back.
    const Position snapshot = position;
    const int top = undoTop;
    for (int i = 0; i < list.count; ++i) {
      const MoveRecord& m = list.moves[i];
      // The mover is read before makeMove empties its square; keyChange needs it for the expected
      // key.
      const uint8_t mover = position.board[m.from + boardOffset];
      const bool white = position.sideToMove == 1;
      makeMove(m);
      const char* why = "";
      ASSERT_TRUE(isPositionConsistent(&why)) << moveName(m) << ": " << why;
      ASSERT_EQ(position.keyLow, snapshot.keyLow ^ keyChange(zobristLow, m, mover, white)) << moveName(m);
      ASSERT_EQ(position.keyHigh, snapshot.keyHigh ^ keyChange(zobristHigh, m, mover, white)) << moveName(m);
      unmakeMove(m);
      ASSERT_EQ(positionDifference(snapshot, position), "") << moveName(m);
      ASSERT_EQ(undoTop, top);
    }
  }

  // Plays random legal moves, checking every position on the way; stops at mate or stalemate.
  void playOut(std::mt19937& rng, int plies) {
    for (int ply = 0; ply < plies; ++ply) {
      crossCheckGenerators();
      checkEveryMove();
      // An ASSERT inside a helper only leaves that helper, so the playout stops here after a fatal
      // failure.
      if (HasFatalFailure()) return;
      MoveList list;
      generateMoves(list);
      std::vector<int> order(list.count);
      for (int i = 0; i < list.count; ++i) order[i] = i;
      // Tries the moves in random order and keeps the first that does not leave the mover in
      // check; any illegal one is unmade at once.
      std::shuffle(order.begin(), order.end(), rng);
      bool moved = false;
      for (int i : order) {
        makeMove(list.moves[i]);
        if (!moverInCheck()) {
          moved = true;
          break;
        }
        unmakeMove(list.moves[i]);
      }
      // No legal move means mate or stalemate, which ends the game early.
      if (!moved) return;
    }
  }
};

TEST_F(MovesFuzz, PlayoutsFromTheStartPosition) {
  // A fixed seed makes every run play the same games.
  std::mt19937 rng(20050283);
  for (int game = 0; game < 12; ++game) {
    setupInitialPosition();
    playOut(rng, 160);
    if (HasFatalFailure()) return;
  }
}

TEST_F(MovesFuzz, PlayoutsFromFischerRandomStarts) {
  std::mt19937 rng(960);
  chess960 = 1;
  for (int game = 0; game < 12; ++game) {
    const std::string white = fischerRandomRank(rng);
    std::string black = white;
    // Turns White's upper-case letters into Black's lower-case ones.
    for (char& c : black) c = static_cast<char>(c - 'A' + 'a');
    setUp(black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + "w");
    const int king = static_cast<int>(white.find('K'));
    const int queenRook = static_cast<int>(white.find('R')), kingRook = static_cast<int>(white.rfind('R'));
    ASSERT_LT(queenRook, king);
    ASSERT_GT(kingRook, king);
    // Rights are given as 0x88 squares: White's first rank is 0 to 7 and Black's adds 112. Rooks
    // on b and g thus give 1, 6, 113 and 118.
    position.castlingRooks[0] = static_cast<uint8_t>(queenRook);
    position.castlingRooks[1] = static_cast<uint8_t>(kingRook);
    position.castlingRooks[2] = static_cast<uint8_t>(queenRook + 112);
    position.castlingRooks[3] = static_cast<uint8_t>(kingRook + 112);
    playOut(rng, 160);
    if (HasFatalFailure()) return;
  }
  chess960 = 0;
}

// Open positions full of promotions, castling and en passant make the rare paths common.
TEST_F(MovesFuzz, PlayoutsFromSharpPositions) {
  const char* positions[][3] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2Rw", "a1 h1 a8 h8", nullptr},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1w", "- - a8 h8", nullptr},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8w", "- - - -", nullptr},
      {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNRw", "a1 h1 a8 h8", "f6"},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1Nb", "- - - -", nullptr},
  };
  std::mt19937 rng(1103);
  for (int game = 0; game < 20; ++game) {
    // Each of the five positions is played four times, each time with the random generator further
    // on.
    const auto& p = positions[game % 5];
    setUp(p[0], p[1], p[2]);
    playOut(rng, 80);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
