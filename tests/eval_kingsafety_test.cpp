// King shelter values, the castling, queen and material steps of the safety counters, and the
// weighted king terms.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/settings.h"
#include "tests/eval_terms.h"

namespace {

using evaltest::WeightRow;

class EvalKingSafety : public searchtest::SearchTest {
protected:
  // A king-danger curve of 1000 per step makes a counter's change visible in the score.
  void useLinearDanger() {
    for (int i = 0; i < kingDangerEntries; ++i) kingDanger[i] = 1000 * i;
  }
  // Sets up a position with every castling right lost.
  int32_t evaluateWithoutRights(const char* text) {
    EXPECT_EQ(1, loadEPD(text)) << text;
    for (uint8_t& rook : position.castlingRooks) rook = noSquare;
    return evaluate();
  }
};

TEST_F(EvalKingSafety, ShelterValues) {
  const struct {
    const char* text;
    bool white;
    int32_t shelter;
    const char* what;
  } rows[] = {
      {"6k1/8/8/8/8/8/5PPP/6K1w", true, 3, "king g1 behind f2, g2, h2: -14 + 13, then + 4"},
      {"6k1/5ppp/8/8/8/8/8/6K1w", false, 3, "Black king g8 behind f7, g7, h7"},
      {"4k3/8/8/8/4K3/8/8/8w", true, -18, "king e4 alone: base -22"},
      {"6rk/8/8/8/8/8/8/7Kw", true, -11, "king h1, Black rook on the open g-file"},
      {"6rk/8/8/8/8/8/6P1/7Kw", true, -5, "king h1, pawn g2, Black rook on g"},
      {"6rk/6p1/8/8/8/8/8/7Kw", true, -7, "the g8 rook behind its own g7 pawn"},
      {"7k/8/8/8/8/8/8/R5K1b", false, -7, "king h8 alone: -14 + 3 on the rook file, + 4"},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(1, loadEPD(row.text)) << row.text;
    EXPECT_EQ(row.shelter, row.white ? whiteKingShelter() : blackKingShelter()) << row.what;
  }
}

TEST_F(EvalKingSafety, WeightedTerms) {
  endgameMaterial = 0;
  const WeightRow rows[] = {
      {"6k1/8/8/8/8/8/8/R3K2Rw", &uncastledKing, -1, "king e1 with both rights"},
      {"6k1/8/8/8/8/8/8/R3K2Rw", &noShortCastling, 0, "king-side right held"},
      {"6k1/8/8/8/8/8/8/R3K2Rw", &noLongCastling, 0, "queen-side right held"},
      {"6k1/8/8/8/8/8/R6R/4K3w", &uncastledKing, -1, "king e1 without rights"},
      {"6k1/8/8/8/8/8/R6R/4K3w", &noShortCastling, -1, "king-side right lost"},
      {"6k1/8/8/8/8/8/R6R/4K3w", &noLongCastling, -1, "queen-side right lost"},
      {"q1b1k3/8/8/8/8/8/5P1P/6K1w", &missingFianchettoBishop, -1, "no g2 pawn, Black queen and c8 bishop"},
      {"r1b1k3/8/8/8/8/8/5P1P/6K1w", &missingFianchettoBishop, 0, "the same without a Black queen"},
      {"6k1/8/8/5PPP/8/8/8/4K3w", &pawnStormValue, 6, "pawns f5, g5, h5 against the king g8"},
  };
  evaltest::expectWeightedTerms(rows, std::size(rows));
}

TEST_F(EvalKingSafety, CountersFollowRightsQueenAndMaterial) {
  endgameMaterial = 0;
  useLinearDanger();
  // Both rights held: +2 on the exposed White king's counter (-2 instead of -4).
  ASSERT_EQ(1, loadEPD("6k1/8/8/8/8/8/8/R3K2Rw"));
  const int32_t held = evaluate();
  ASSERT_EQ(1, loadEPD("6k1/8/8/8/8/8/R6R/4K3w"));
  EXPECT_EQ(-(noShortCastling + noLongCastling) - 2000, evaluate() - held);

  // Without a Black queen the White king's counter rises by 5 (from -1 to 4, no danger left)
  // and no fianchetto term is scored; the queen's place is taken by a rook on a8.
  const int32_t withQueen = evaluateWithoutRights("q1b1k3/8/8/8/8/8/5P1P/6K1w");
  const int32_t withRook = evaluateWithoutRights("r1b1k3/8/8/8/8/8/5P1P/6K1w");
  EXPECT_EQ(-(queenValue - rookValue) - missingFianchettoBishop - 1000 + rookOnOpenLine, withQueen - withRook);

  // Total material 5999 lifts both counters by 1; 6000 does not. Only the White king's counter
  // is below 0, and the knight's value sets the total.
  const char* text = "rqb2rk1/5ppp/8/8/8/QN6/PPP4P/RR2K3w";
  knightValue = 380;
  initTables();
  useLinearDanger();
  const int32_t at6000 = evaluateWithoutRights(text);
  ASSERT_EQ(6000, position.whiteMaterial + position.blackMaterial);
  knightValue = 379;
  initTables();
  useLinearDanger();
  const int32_t at5999 = evaluateWithoutRights(text);
  EXPECT_EQ(-1 + 1000, at5999 - at6000);
}

}  // namespace
