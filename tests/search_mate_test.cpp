// Mates through the fixed-depth driver: found with the right distance at every iteration,
// also when the whole table is a single slot.
#include "engine/settings.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SearchMate : public SearchTest {};

struct MateCase {
  const char* text;
  int32_t score;
  int32_t firstDepth;    // the first iteration that can see the mate
  int from, to;          // the mating move, or noMove when several mate equally fast
};

const MateCase mateCases[] = {
    {"6k1/5ppp/8/8/8/8/8/R5K1w", 29999, 2, a1, a8},       // back-rank mate in one
    {"k7/8/2K5/8/8/8/8/7Rw", 29997, 3, noMove, 0},         // king and rook, mate in two
    {"r5k1/8/8/8/8/8/5PPP/6K1b", 29999, 2, a8, a1},       // the same for Black
};

void expectMates(const MateCase& c) {
  for (int32_t depth = c.firstDepth; depth <= c.firstDepth + 3; ++depth) {
    setUpPosition(c.text);
    uint32_t from = 0, to = 0;
    EXPECT_EQ(c.score, searchFixedDepthForTest(depth, &from, &to)) << c.text << " depth " << depth;
    if (c.from != noMove) {
      EXPECT_EQ(uint32_t(c.from), from) << c.text << " depth " << depth;
      EXPECT_EQ(uint32_t(c.to), to) << c.text << " depth " << depth;
    }
  }
}

TEST_F(SearchMate, MatesAreFoundWithTheirDistanceAtEveryIteration) {
  for (const MateCase& c : mateCases) expectMates(c);
}

TEST_F(SearchMate, MatesAreFoundWithAOneSlotTable) {
  hashMask = 0;
  for (const MateCase& c : mateCases) expectMates(c);
}

}  // namespace
