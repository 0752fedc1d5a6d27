// Endgame scaling and draw rules: the score that reaches the scaling steps and what they make of
// it, by material balance; and the endgame terms pinned by their weights.
#include <gtest/gtest.h>

#include <iterator>

#include "engine/settings.h"
#include "tests/eval_terms.h"

namespace {

using evaltest::WeightRow;

// Fixture for the endgame scaling tests; its helper feeds a chosen score straight into the scaling
// step instead of taking one from a full evaluation.
class EvalEndgame : public searchtest::SearchTest {
protected:
  // Returns the scaled score of s in the position of text, with no runner on either side.
  int32_t scaled(const char* text, int32_t s) {
    // EXPECT rather than ASSERT, so a text that fails to load is reported with the text itself and
    // the helper still returns a value.
    EXPECT_EQ(1, loadEPD(text)) << text;
    // Every row must be an endgame position, so a middlegame position cannot slip into these
    // checks.
    EXPECT_FALSE(isMiddlegame()) << text;
    EvalScratch scratch;
    startEvalScratch(scratch);
    // The pawn entry is filled in before scaling, because rows such as "few pawns" and "one wing"
    // depend on the pawn structure.
    scratch.pawns = findPawnEntry();
    return scaleEndgameScore(scratch, s);
  }
};

// One case: the score given to scaling, the score expected back and a label printed on failure.
struct ScaleRow {
  const char* text;
  int32_t before;
  int32_t after;
  const char* what;
};

TEST_F(EvalEndgame, ScalingAndDrawRules) {
  // Most positions come in colour-swapped pairs. The pawn-ending rows trace the added amount e:
  // 166 gives 215 (e = 49), 167 gives 217 (e = 50), and 300 gives 350 because e stays at 50.
  const ScaleRow rows[] = {
      {"4k3/8/8/8/8/8/8/3NK3w", 300, 0, "K+N against K"},
      {"3nk3/8/8/8/8/8/8/4K3w", -300, 0, "K against K+N"},
      {"4k3/8/8/8/8/8/8/2NNK3w", 300, 0, "K+N+N against K"},
      {"2nnk3/8/8/8/8/8/8/4K3w", -300, 0, "K against K+N+N"},
      {"3nk3/8/8/8/8/8/8/1NN1K3w", 300, 30, "K+N+N against K+N: one eighth, and the list ends"},
      {"1nn1k3/8/8/8/8/8/8/3NK3w", -300, 0, "Black's K+N+N against K+N: one eighth, then the knights"},
      {"r3k3/8/8/8/8/8/8/R1B1K3w", 300, 0, "K+R+B against K+R"},
      {"r1b1k3/8/8/8/8/8/8/R3K3w", -300, 0, "K+R against K+R+B"},
      {"4k3/8/8/8/8/8/8/R1b1K3w", 300, 0, "K+R against K+B"},
      {"r3k3/8/8/8/8/8/8/3QK3w", 200, 146, "K+Q against K+R: lead 36, few pawns -50, one wing"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", 100, 130, "pawn ending, s = 100: e = 30"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", 166, 215, "pawn ending, s = 166: e = 49"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", 167, 217, "pawn ending, s = 167: e = 50"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", 300, 350, "pawn ending, s = 300: e clamped to 50"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", -100, -130, "pawn ending, s = -100: e = -30"},
      {"4k3/p6p/8/8/8/8/P6P/4K3w", -166, -215, "pawn ending, s = -166: e = -49, truncated"},
      {"4k3/8/8/8/8/8/4P3/4K3w", 300, 338, "K+P against K, s = 300: 350, lead 68, few pawns -40, one wing"},
      {"4k3/7p/8/8/8/8/P7/R3K2rw", 5, 0, "rook ending, s = 5: max(0, 5 - 8)"},
      {"4k3/7p/8/8/8/8/P7/R3K2rw", -5, 0, "rook ending, s = -5"},
      {"4k3/7p/8/8/8/8/P7/R3K2rw", 20, 12, "rook ending, s = 20"},
      {"r3k3/8/8/8/8/8/8/R3K3w", 100, 8, "no pawns: rooks -8, one wing -23, one eighth"},
      {"r3k3/8/8/8/8/8/8/R3K3w", -100, -8, "no pawns, Black better"},
      {"r3k3/8/8/8/8/8/8/R3K3w", -21, -1, "no pawns, -21: -13, one wing -10, one eighth -1 (all truncated)"},
      {"k7/8/8/8/8/8/PB6/7Kw", 300, 10, "wrong bishop: a-pawn, dark bishop, Black king a8"},
      {"7k/pb6/8/8/8/8/8/K7b", -300, -10, "wrong bishop for Black: a-pawn, light bishop, White king a1"},
      {"8/2K5/k7/8/8/8/PB6/8w", 300, 262, "wrong bishop, White king c7 nearer the corner"},
      {"k7/8/8/8/8/8/P7/1B5Kw", 300, 262, "a-pawn with a light bishop: no draw"},
  };
  for (const ScaleRow& row : rows) EXPECT_EQ(row.after, scaled(row.text, row.before)) << row.what;
}

TEST_F(EvalEndgame, OppositeBishops) {
  // A bishop worth 600 puts T at 2000 with four pawns each on both wings.
  bishopValue = 600;
  // Tables derived from piece values are rebuilt here, so the new bishop value takes effect before
  // any position is loaded.
  initTables();
  // White's f1 bishop and Black's f8 bishop stand on opposite colours.
  const char* text = "4kb2/pp4pp/8/8/8/8/PP4PP/4KB2w";
  // For s = 100 the cut x is 58, leaving 42. For s = 1000 the cut is capped at 175, leaving 825.
  const ScaleRow rows[] = {
      {text, 100, 42, "T = 2000, s = 100: x = 58"},
      {text, 1000, 825, "T = 2000, s = 1000: x clamped to 175"},
      {text, -100, -42, "T = 2000, s = -100: truncated toward zero"},
      {text, -1000, -825, "T = 2000, s = -1000"},
  };
  for (const ScaleRow& row : rows) EXPECT_EQ(row.after, scaled(row.text, row.before)) << row.what;
  // Checked after the loop, against the last loaded position, to confirm the total T that the rows
  // assume.
  EXPECT_EQ(2000, position.whiteMaterial + position.blackMaterial);
}

TEST_F(EvalEndgame, BareKnightScoresZeroWhateverTheTerms) {
  ASSERT_EQ(1, loadEPD("7k/8/8/8/8/8/8/N3K3w"));
  // A lone knight against a bare king evaluates to 0, whatever the other terms are worth.
  EXPECT_EQ(0, evaluate());
  // The same material with Black holding the knight and Black to move.
  ASSERT_EQ(1, loadEPD("7K/8/8/8/8/8/8/n3k3b"));
  EXPECT_EQ(0, evaluate());
}

// Each fixture keeps the scaling linear around the term: pawns on both wings, no draw rule.
TEST_F(EvalEndgame, WeightedTerms) {
  // Each row gives a position, the weight under test and how many times that weight should appear
  // in the score.
  const WeightRow rows[] = {
      {"1n2k1n1/p7/8/8/8/8/P6P/3RK3w", &rookAgainstNoRook, 1, "rook against two knights"},
      {"3qk3/p4n1p/8/8/8/8/P6P/3QK3w", &QNagainstQB, -1, "Black's queen and knight"},
      {"4k3/p1n4p/8/8/8/8/P6P/1B2K3w", &rookAgainstNoRook, 0, "no rooks"},
  };
  // std::size passes the row count so that the helper checks every row.
  evaltest::expectWeightedTerms(rows, std::size(rows));
}

}  // namespace
