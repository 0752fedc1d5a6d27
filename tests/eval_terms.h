// Shared helpers of the evaluation term tests: a position set up from its text, the size of one
// weighted term found by zeroing its weight, and the gain lists of one call.
#pragma once

#include <gtest/gtest.h>

#include "board/board.h"
#include "eval/eval.h"
#include "tests/search_fixture.h"

namespace evaltest {

// Returns evaluate() of the position minus evaluate() with weight set to 0: the weighted term.
inline int32_t weightedTerm(const char* text, int32_t& weight) {
  EXPECT_EQ(1, loadEPD(text)) << text;
  const int32_t with = evaluate();
  const int32_t saved = weight;
  weight = 0;
  const int32_t without = evaluate();
  weight = saved;
  return with - without;
}

// Runs the terms of one evaluate call up to the hanging-piece bonus, in the frame's order, and
// returns the working state with both gain lists filled.
inline EvalScratch collectTerms() {
  EvalScratch scratch;
  startEvalScratch(scratch);
  scratch.pawns = findPawnEntry();
  scratch.score = scratch.materialDifference + scratch.pawns->score + scorePassedPawnTerms(scratch);
  scorePieceTerms(scratch);
  if (isMiddlegame()) {
    scoreMiddlegamePieceTerms(scratch);
    scoreKingSafety(scratch);
  } else {
    scoreEndgame(scratch);
  }
  return scratch;
}

// One weighted term: a position, the weight, and the term as a multiple of it.
struct WeightRow {
  const char* text;
  int32_t* weight;
  int32_t multiple;
  const char* what;
};

// Checks every row: zeroing the weight moves the score by exactly multiple × weight.
inline void expectWeightedTerms(const WeightRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const WeightRow& row = rows[i];
    EXPECT_EQ(row.multiple * *row.weight, weightedTerm(row.text, *row.weight)) << row.what << ": " << row.text;
  }
}

}  // namespace evaltest
