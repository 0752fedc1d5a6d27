// Piece terms: rooks, bishops, knights and outposts, each pinned by zeroing its weight.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/settings.h"
#include "tests/eval_terms.h"

namespace {

using evaltest::WeightRow;

// Every test here uses the shared search fixture; the rows below read and write global weights
// through it, and expectWeightedTerms restores each weight after zeroing it.
class EvalPieces : public searchtest::SearchTest {};

// endgameMaterial 0 puts every position into the middlegame, where each term is a plain sum.
TEST_F(EvalPieces, TermsInTheMiddlegame) {
  // Set before the rows run, since every evaluate call inside expectWeightedTerms reads it to
  // choose the middlegame or endgame path.
  endgameMaterial = 0;
  // All rows have White to move, so a term against Black shows as a positive multiple, for example
  // Black's trapped rook on h8 gives +1. One position can appear in several rows: the three-bishop
  // position counts pairOfBishops once but activeBishop six times.
  const WeightRow rows[] = {
      {"4k3/8/8/8/8/R7/B7/4K3w", &narrowedRook, -1, "rook a3 over a bishop"},
      {"4k3/8/8/8/8/R1N5/B7/4K3w", &narrowedRook, -3, "rook a3 over a bishop, man on c3"},
      {"4k3/8/8/8/8/RN6/B7/4K3w", &narrowedRook, -3, "rook a3 over a bishop, man on b3"},
      {"4k3/8/8/8/8/8/R7/R3K3w", &narrowedRook, 0, "rook a2 over a rook, rook a1 on the 1st rank"},
      {"4k3/8/8/8/8/8/R7/R3K3w", &doubledRooks, 1, "rooks a1 and a2"},
      {"4k3/8/8/8/8/8/B7/R3K3w", &narrowedRook, 0, "a rook on the 1st rank is never narrowed"},
      {"4k3/3r4/3r4/8/8/8/8/4K3w", &narrowedRook, 0, "rook d7 under a rook, rook d6 (their 3rd)"},
      {"4k3/3n4/3rp3/8/8/8/8/4K3w", &narrowedRook, 3, "Black rook d6 under a knight, pawn e6 beside"},
      {"4k3/8/8/8/8/8/8/R3K3w", &rookOnOpenLine, 1, "open a-file"},
      {"4k3/p7/8/8/8/8/8/R3K3w", &rookOnHalfOpenLine, 1, "half-open a-file"},
      {"4k3/R7/8/8/8/8/8/4K3w", &rookOn7th, 1, "rook on the 7th"},
      {"4k3/8/R7/8/8/8/8/4K3w", &rookOn7th, 0, "rook on the 6th"},
      {"R7/8/8/8/8/8/8/4K2kw", &rookOn7th, 1, "rook on the 8th"},
      {"4k3/8/8/8/8/r7/8/4K3w", &rookOn7th, 0, "Black rook on its 6th"},
      {"4k3/8/8/8/8/8/8/r3K3w", &rookOn7th, -1, "Black rook on its 8th"},
      {"6k1/8/8/8/8/8/7P/6KRw", &trappedRook, -1, "king g1, rook h1, pawn h2"},
      {"k7/8/8/8/8/8/6RP/6KRw", &trappedRook, 0, "rook g2 decides: no pawns f2, g3"},
      {"k7/8/8/8/8/6P1/5PRP/6KRw", &trappedRook, -1, "rook g2 with pawns f2, g3"},
      {"6k1/8/8/8/8/8/P7/RK6w", &trappedRook, -1, "queen side: king b1, rook a1, pawn a2"},
      {"6kr/7p/8/8/8/8/8/6K1w", &trappedRook, 1, "Black: king g8, rook h8, pawn h7"},
      {"4k3/8/8/8/8/5P2/6B1/4K3w", &badBishop, -1, "bishop g2 behind f3, corner zone"},
      {"4k3/8/8/8/8/8/6B1/4K3w", &badBishop, 0, "bishop g2, up-left diagonal free"},
      {"7B/8/8/8/8/8/8/4K2kw", &badBishop, -1, "bishop h8: both diagonals leave the board"},
      {"4k3/6b1/5p2/8/8/8/8/4K3w", &badBishop, 1, "Black bishop g7 behind f6"},
      {"4k3/8/8/8/8/8/8/2BBBK2w", &pairOfBishops, 1, "three bishops: one pair"},
      {"4k3/8/8/8/8/8/8/2BBBK2w", &activeBishop, 6, "three bishops: two counted"},
      {"4k3/B7/1p6/8/8/8/8/4K3w", &trappedBishop, -1, "bishop a7, pawn b6"},
      {"4k3/8/8/8/3P4/2N5/2P5/4K3w", &blockedCPawn, -1, "c2, d4 and a knight on c3"},
      {"4k3/8/8/8/8/3B4/3P4/4K3w", &blockedCenterPawn, -1, "pawn d2 under a bishop on d3"},
      {"4k3/5p2/8/4N3/3P4/8/8/4K3w", &outpost, 0, "knight e5, Black pawn f7 can chase it"},
      {"4k3/5p2/5P2/4N3/3P4/8/8/4K3w", &outpost, 1, "knight e5 with a White pawn on f6"},
      {"4k3/8/8/4Np2/3P4/8/8/4K3w", &outpost, 1, "knight e5, Black pawn on f5 beside it"},
      {"4k3/8/8/2p5/2Pn4/8/8/4K3w", &outpost, -1, "Black knight d4, White pawn c4 beside it"},
      {"4k3/5p2/5P2/4B3/3P4/8/8/4K3w", &outpost, 0, "bishop e5: the f6 pawn does not help"},
      {"4k3/8/8/4B3/3P4/8/8/4K3w", &outpost, 1, "bishop e5 with no enemy pawns near"},
      {"4k3/8/8/8/8/1P6/1N6/4K3w", &outpost, 0, "knight b2: off the outpost files"},
  };
  // Each row is checked on its own: its weight is zeroed and restored inside weightedTerm, so rows
  // do not affect each other and their order does not matter.
  evaltest::expectWeightedTerms(rows, std::size(rows));
}

// endgameMaterial keeps its default value here, so the same outpost position that scores 1 in the
// middlegame test is scored on the endgame path.
TEST_F(EvalPieces, NoSquareTablesOrOutpostsInTheEndgame) {
  // This row repeats the knight e5 outpost with the White pawn on f6, which gives multiple 1 in
  // the middlegame test and 0 here.
  const WeightRow rows[] = {
      {"4k3/5p2/5P2/4N3/3P4/8/8/4K3w", &outpost, 0, "knight e5 outpost in the endgame"},
  };
  evaltest::expectWeightedTerms(rows, std::size(rows));
  // Queens and rooks on both sides (T 3755, endgame): the knight's square does not matter.
  ASSERT_EQ(1, loadEPD("q3k2r/8/8/8/4N3/8/8/Q3K2Rw"));
  // Without this guard, equal values could come from the middlegame path and would not show
  // anything about the endgame.
  ASSERT_FALSE(isMiddlegame());
  const int32_t centre = evaluate();
  // Only the knight moves, from e4 to b1; all other men stay where they were.
  ASSERT_EQ(1, loadEPD("q3k2r/8/8/8/8/8/8/QN2K2Rw"));
  EXPECT_EQ(centre, evaluate());
}

}  // namespace
