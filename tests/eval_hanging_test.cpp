// The hanging-piece bonus: which men enter the gain lists, in what order, and half of the
// second-largest gain charged to each side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/settings.h"
#include "tests/eval_terms.h"

namespace {

class EvalHanging : public searchtest::SearchTest {};

struct HangingRow {
  const char* text;
  std::vector<int32_t> whiteGains;   // Black's gains for taking White's men, in entry order
  int32_t bonus;                     // what the bonus adds to the score
  const char* what;
};

std::vector<int32_t> listOf(const int32_t* gains, int32_t count) { return std::vector<int32_t>(gains, gains + count); }

// Runs one row: the White list as entered, an empty Black list, and the bonus applied.
void expectRow(const HangingRow& row) {
  ASSERT_EQ(1, loadEPD(row.text)) << row.text;
  EvalScratch scratch = evaltest::collectTerms();
  EXPECT_EQ(row.whiteGains, listOf(scratch.whiteGains, scratch.whiteGainCount)) << row.what;
  EXPECT_EQ(0, scratch.blackGainCount) << row.what;
  const int32_t before = scratch.score;
  applyHangingBonus(scratch);
  EXPECT_EQ(row.bonus, scratch.score - before) << row.what;
}

TEST_F(EvalHanging, EntriesAndBonus) {
  const HangingRow rows[] = {
      {"4k3/8/4p3/3R1N2/8/8/8/4K3w", {480, 275}, -137, "rook and knight attacked by a pawn"},
      {"4k3/8/8/2n5/8/1R1R4/8/4K3w", {205, 205}, -102, "two rooks attacked by a knight"},
      {"4k3/8/4p3/3B4/8/3n4/8/4K3w", {280, 10000}, -140, "bishop under a pawn, king under a knight"},
      {"4k3/8/4p3/3Q4/8/8/8/4K3w", {1010}, 0, "a single entry changes nothing"},
      {"7k/8/8/8/2n5/4R3/3B4/4K3w", {205}, 0, "a bishop attacked by a knight only never enters"},
      {"4k3/8/2p1p3/1Q1Q4/8/8/8/4K3w", {1010}, 0, "the queen in the second slot never enters"},
  };
  for (const HangingRow& row : rows) expectRow(row);
  // The same men in the middlegame enter the same lists.
  endgameMaterial = 0;
  for (const HangingRow& row : rows) expectRow(row);
}

TEST_F(EvalHanging, BlackListMirrorsWhite) {
  ASSERT_EQ(1, loadEPD("4k3/8/8/8/3r1n2/4P3/8/4K3b"));
  EvalScratch scratch = evaltest::collectTerms();
  EXPECT_EQ((std::vector<int32_t>{480, 275}), listOf(scratch.blackGains, scratch.blackGainCount));
  const int32_t before = scratch.score;
  applyHangingBonus(scratch);
  EXPECT_EQ(137, scratch.score - before);
}

// With a knight worth more than a rook the rook's gain is negative; it enters first, so the
// one pass keeps it as the second-largest gain.
TEST_F(EvalHanging, NegativeGainKeepsItsPlaceInTheOrder) {
  knightValue = 700;
  initTables();
  const HangingRow row = {"4k3/8/4p3/3B4/2n5/4R3/8/4K3w", {580 - 700, 280}, 60, "rook before bishop"};
  expectRow(row);
}

TEST_F(EvalHanging, AppliesAfterADrawRule) {
  // K+N against K+P is drawn to 0, then the pawn forking king and knight still costs 275 / 2.
  ASSERT_EQ(1, loadEPD("4k3/8/8/8/4p3/3K1N2/8/8w"));
  EXPECT_EQ(-137, evaluate());
}

}  // namespace
