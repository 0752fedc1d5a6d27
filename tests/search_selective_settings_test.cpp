// The selective settings reach the search: each changes the node count of a fixed search, and
// the mates are still found with their distance under every one of them.
#include <functional>

#include "engine/settings.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

class SelectiveSettings : public SearchTest {};

const char* const fixedSearchPosition = "r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1Rw";
constexpr int32_t fixedSearchDepth = 5;

// Runs the fixed search from fresh tables with the settings as changed; returns its node count.
uint32_t nodesOfFixedSearch(const std::function<void()>& change) {
  resetSearchState();
  change();
  setUpPosition(fixedSearchPosition);
  searchFixedDepthForTest(fixedSearchDepth, nullptr, nullptr);
  return nodeCount;
}

struct SettingCase {
  const char* name;
  std::function<void()> change;
};

const SettingCase settingCases[] = {
    {"no counted extensions", [] { maxExtensions = 0; }},
    {"no reductions", [] { selectivity1 = selectivity2 = 100; }},
    {"no few-good-moves extension", [] { fewMovesExtValue2 = 100000; }},
};

TEST_F(SelectiveSettings, EachSettingChangesTheNodesOfAFixedSearch) {
  const uint32_t defaults = nodesOfFixedSearch([] {});
  EXPECT_EQ(defaults, nodesOfFixedSearch([] {})) << "fresh tables give the same count";
  for (const SettingCase& c : settingCases)
    EXPECT_NE(defaults, nodesOfFixedSearch(c.change)) << c.name;
}

TEST_F(SelectiveSettings, MatesKeepTheirScoresUnderEverySetting) {
  struct Mate {
    const char* text;
    int32_t depth, score;
  } mates[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1w", 3, 29999},     // back rank
      {"6rk/6pp/8/6N1/8/8/8/6K1w", 3, 29999},     // smothered
      {"k7/8/2K5/8/8/8/8/7Rw", 4, 29997},          // king and rook, mate in two
      {"r5k1/8/8/8/8/8/5PPP/6K1b", 3, 29999},     // back rank for Black
  };
  for (const SettingCase& c : settingCases) {
    for (const Mate& m : mates) {
      resetSearchState();
      c.change();
      setUpPosition(m.text);
      EXPECT_EQ(m.score, searchFixedDepthForTest(m.depth, nullptr, nullptr)) << c.name << ": " << m.text;
    }
  }
}

}  // namespace
