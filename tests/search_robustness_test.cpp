// Deep searches in trivial positions: every line ends inside the per-ply records, the board and
// the undo stack come back unchanged, and the sanitizer tree runs these cleanly.
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class RobustnessDeepSearch : public SearchTest {};

// Marks the move lists of the last two records, which no search may use.
void markLastLists() {
  for (int ply = 98; ply < maxPly; ++ply)
    std::memset(&plyRecords[ply].moveList, 0x5A, sizeof(MoveList));
}

// Tells whether the marked move lists are unchanged.
bool lastListsUnchanged() {
  for (int ply = 98; ply < maxPly; ++ply) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&plyRecords[ply].moveList);
    for (size_t i = 0; i < sizeof(MoveList); ++i)
      if (bytes[i] != 0x5A) return false;
  }
  return true;
}

// Searches a position deeply and checks that it is restored exactly afterwards.
void expectRestoredAfter(const char* text, int32_t depth, int32_t minScore, int32_t maxScore) {
  setUpPosition(text);
  const Position before = position;
  const int undoBefore = undoTop;
  markLastLists();
  const int32_t score = searchFixedDepthForTest(depth, nullptr, nullptr);
  EXPECT_GE(score, minScore) << text;
  EXPECT_LE(score, maxScore) << text;
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before)) << text;
  EXPECT_EQ(undoBefore, undoTop) << text;
  EXPECT_TRUE(lastListsUnchanged()) << text;
}

// The selective search grows about 1.5 times per iteration even with bare kings, so the root
// search stays at a depth that finishes; the ply bound itself is reached by the deep-entry test below.
TEST_F(RobustnessDeepSearch, BareKingsAtALargeDepthStayInsideTheRecords) {
  expectRestoredAfter("8/8/4k3/8/8/8/4K3/8w", 18, 0, 0);
}

TEST_F(RobustnessDeepSearch, KingAndRookAgainstKingSearchesCleanly) {
  expectRestoredAfter("8/8/4k3/8/8/8/4K3/R7w", 10, 1, 30000);
  expectRestoredAfter("8/8/4k3/8/8/8/4K3/r7b", 10, 1, 30000);
}

TEST_F(RobustnessDeepSearch, LinesThatRunIntoThePlyBoundEndThere) {
  // Entered deep in a line, as unlimited extensions might reach it: plies 86 to 96.
  setUpPosition("8/8/4k3/8/8/8/4K3/R7w");
  prepareSearch();
  const Position before = position;
  markLastLists();
  const int32_t score = alphaBeta(86, -30000, 30000, 12, 0);
  EXPECT_GT(score, -30000);
  EXPECT_LT(score, 30000);
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  EXPECT_TRUE(lastListsUnchanged());
}

}  // namespace
