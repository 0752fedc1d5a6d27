// The thinking output: both styles of the principal-variation lines, the move texts derived
// from them, fail-low and fail-high lines, and the status output.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "engine/state.h"
#include "tests/search_fixture.h"

namespace {

struct RowMove {
  uint32_t from, to;
};

// Writes row 0 of the root record: the moves, then the end marker.
void setRootRow(const std::vector<RowMove>& moves) {
  PlyRecord& root = plyRecords[0];
  size_t index = 0;
  for (; index < moves.size(); ++index) {
    root.pvFrom[index] = moves[index].from;
    root.pvTo[index] = moves[index].to;
  }
  root.pvFrom[index] = noMove;
}

// Makes the running search look as if it had started the given milliseconds ago.
void startSearchMsAgo(int32_t ms) {
  TimeStamp now;
  getCurrentTime(now);
  const int64_t start = static_cast<int64_t>(now.seconds) * 1000 + now.microseconds / 1000 - ms;
  searchStartTime = {static_cast<int32_t>(start / 1000), static_cast<int32_t>(start % 1000) * 1000};
}

std::string printed(void (*print)()) {
  ::testing::internal::CaptureStdout();
  print();
  return ::testing::internal::GetCapturedStdout();
}

class ThinkOutput : public searchtest::SearchTest {
protected:
  void SetUp() override {
    SearchTest::SetUp();
    xboardMode = 0;
    showCurrentLine = 0;
    bestPromotion = 0;
    bestMoveKind = 0;
    tbHits = 0;
    tbProbes = 0;
    selDepth = 0;
  }
  void TearDown() override {
    xboardMode = 0;
    showCurrentLine = 0;
    chess960 = 0;
    SearchTest::TearDown();
  }
};

TEST_F(ThinkOutput, XboardLineCarriesDepthScoreTimeNodesAndVariation) {
  xboardMode = 1;
  setRootRow({{e2, e4}, {e7, e5}});
  iterationDepth = 3;
  lastScore = 15;
  nodeCount = 4000;
  startSearchMsAgo(1234);
  const std::string line = printed(printMainLine);
  // The variation's own trailing blank stands before " tb=".
  // The time is in centiseconds since the start: at least the 1.234 s set above, and more only
  // by how long this process waited for the processor (up to ten seconds on a busy machine).
  std::smatch parts;
  ASSERT_TRUE(std::regex_match(line, parts, std::regex("3 15 ([0-9]+) 4000 e2e4 e7e5  tb=0/0\n")))
      << line;
  EXPECT_GE(std::stoi(parts[1].str()), 123) << line;
  EXPECT_LT(std::stoi(parts[1].str()), 123 + 1000) << line;   // milliseconds would fail
  EXPECT_STREQ("e2e4 e7e5 ", mainLineText);
  EXPECT_STREQ("e2e4 ", bestMoveText);
  EXPECT_STREQ("e7e5", ponderMoveText);
  EXPECT_EQ(static_cast<uint32_t>(e2), bestFrom);
  EXPECT_EQ(static_cast<uint32_t>(e4), bestTo);
  EXPECT_EQ(static_cast<uint32_t>(e7), ponderMoveFrom);
  EXPECT_EQ(static_cast<uint32_t>(e5), ponderMoveTo);
  EXPECT_EQ(15, pvScore);
  EXPECT_EQ(3, pvDepth);
}

TEST_F(ThinkOutput, ConsoleLinesAreTheFiveGermanTexts) {
  setRootRow({{g1, f3}, {g8, f6}, {d2, d4}});
  iterationDepth = 5;
  selDepth = 9;
  lastScore = -42;
  nodeCount = 123456;
  tbHits = 2;
  tbProbes = 9;
  // Two readings in the same millisecond: the time is 0.000 or a little more, never negative.
  startSearchMsAgo(0);
  const std::string text = printed(printMainLine);
  EXPECT_TRUE(std::regex_match(text, std::regex("\nHauptvariante \\(T=5/9\\): g1f3 g8f6 d2d4 \n"
                                                "Wert: -42\nKnoten: 123456\n"
                                                "Verstrichene Zeit: [0-9]+\\.[0-9]{3}\n"
                                                "Tablebaserate: 2/9\n")))
      << text;
  EXPECT_STREQ("g1f3 ", bestMoveText);
}

TEST_F(ThinkOutput, RepeatedDepthPrintsOnlyAChangedVariationOrScore) {
  xboardMode = 1;
  iterationDepth = 3;
  startSearchMsAgo(0);
  struct Step {
    const char* name;
    uint8_t repeating;
    std::vector<RowMove> row;
    int32_t score;
    bool prints;
  };
  const Step steps[] = {
      {"first pass", 0, {{e2, e4}, {e7, e5}}, 15, true},
      {"repeat, same", 1, {{e2, e4}, {e7, e5}}, 15, false},
      {"repeat, other score", 1, {{e2, e4}, {e7, e5}}, 16, true},
      {"repeat, other variation", 1, {{e2, e4}, {c7, c5}}, 16, true},
      {"repeat, same again", 1, {{e2, e4}, {c7, c5}}, 16, false},
      {"a first pass always prints", 0, {{e2, e4}, {c7, c5}}, 16, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    repeatingDepth = step.repeating;
    setRootRow(step.row);
    lastScore = step.score;
    const std::string line = printed(printMainLine);
    EXPECT_EQ(step.prints, !line.empty()) << line;
    // Silent or not, the texts and squares the driver plays from follow the variation.
    EXPECT_STREQ(step.row[1].to == e5 ? "e7e5" : "c7c5", ponderMoveText);
    EXPECT_EQ(step.score, pvScore);
  }
  repeatingDepth = 0;
}

TEST_F(ThinkOutput, MoveTextsOfPromotionsCastlingAndShortVariations) {
  struct Case {
    std::vector<RowMove> row;
    uint32_t promotion;
    uint8_t kind;
    uint8_t fischerRandom;
    const char* mainLine;
    const char* bestMove;
    const char* ponderMove;
  };
  const Case cases[] = {
      {{{e7, e8}, {a7, a6}}, whiteQueen, 0, 0, "e7e8Q a7a6 ", "e7e8Q", "a7a6"},
      {{{e2, e1}, {h2, h3}}, blackKnight, 0, 0, "e2e1N h2h3 ", "e2e1N", "h2h3"},
      {{{e1, c1}, {e8, g8}}, 0, 2, 1, "e1c1 e8g8 ", "O-O-O", "e8g8"},
      {{{e1, g1}}, 0, 1, 1, "e1g1 ", "O-O", ""},
      {{{e1, g1}}, 0, 1, 0, "e1g1 ", "e1g1 ", ""},
  };
  xboardMode = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mainLine);
    // Old text beyond the new variation must not reappear as a ponder move.
    std::snprintf(mainLineText, sizeof mainLineText, "a2a3 b7b6 c2c3 ");
    setRootRow(c.row);
    bestPromotion = c.promotion;
    bestMoveKind = c.kind;
    chess960 = c.fischerRandom;
    printed(printMainLine);
    EXPECT_STREQ(c.mainLine, mainLineText);
    EXPECT_STREQ(c.bestMove, bestMoveText);
    EXPECT_STREQ(c.ponderMove, ponderMoveText);
    EXPECT_EQ(c.row.size() == 1 ? static_cast<uint32_t>(noMove) : c.row[1].from, ponderMoveFrom);
  }
}

TEST_F(ThinkOutput, FailLinesOnlyInConsoleMode) {
  iterationDepth = 6;
  EXPECT_EQ("FailLow bei T=6!\n", printed(printFailLow));
  EXPECT_EQ("FailHigh bei T=6!\n", printed(printFailHigh));
  xboardMode = 1;
  EXPECT_EQ("", printed(printFailLow));
  EXPECT_EQ("", printed(printFailHigh));
}

TEST_F(ThinkOutput, CurrentLineShowsMarkersTagsAndEnds) {
  showCurrentLine = 1;
  nodeCount = 77;
  plyRecords[0].moveFrom = e2;
  plyRecords[0].moveTo = e4;
  plyRecords[0].extended = 0;
  plyRecords[0].reducedSearch = 0;
  plyRecords[1].moveFrom = nullMoveMarker;
  plyRecords[1].extended = 1;   // a null move prints no tags
  plyRecords[2].moveFrom = g1;
  plyRecords[2].moveTo = f3;
  plyRecords[2].extended = 1;
  plyRecords[2].extensionKind = pinExtension;
  plyRecords[2].reducedSearch = 1;
  plyRecords[3].moveFrom = preSearchMarker;
  plyRecords[4].moveFrom = d2;
  plyRecords[4].moveTo = d4;

  statusRequest = 1;
  ::testing::internal::CaptureStdout();
  printSearchStatus(5);
  EXPECT_EQ("\nCurrent line: e2e4 -- g1f3 (++ pin) (-- sel) MO (77)\n\n",
            ::testing::internal::GetCapturedStdout());
  EXPECT_EQ(0, statusRequest);
  EXPECT_EQ(static_cast<uint32_t>(noMove), plyRecords[5].moveFrom);

  // The line ends at the node itself.
  plyRecords[3].moveFrom = c2;
  plyRecords[3].moveTo = c4;
  plyRecords[3].extended = 0;
  plyRecords[3].reducedSearch = 0;
  plyRecords[0].extended = 1;
  plyRecords[0].extensionKind = singleReplyExtension;
  ::testing::internal::CaptureStdout();
  printSearchStatus(4);
  EXPECT_EQ("\nCurrent line: e2e4 (++ sng) -- g1f3 (++ pin) (-- sel) c2c4 (77)\n\n",
            ::testing::internal::GetCapturedStdout());
}

TEST_F(ThinkOutput, RootMoveStatusOncePerMoveInXboardModeOnly) {
  setupInitialPosition();
  generateMoves(plyRecords[0].moveList);
  plyRecords[0].moveFrom = g1;
  plyRecords[0].moveTo = f3;
  rootMoveIndex = 4;
  iterationDepth = 7;
  nodeCount = 5000;
  startSearchMsAgo(0);
  currentTime = searchStartTime;

  struct Case {
    uint8_t xboard, currentLine;
    int32_t showMove;
    bool printed;
  };
  for (const Case& c : {Case{1, 0, 0, false}, Case{0, 0, 1, false}, Case{1, 0, 1, true}}) {
    xboardMode = c.xboard;
    showCurrentLine = c.currentLine;
    showCurrentMove = c.showMove;
    rootMoveChanged = 1;
    ::testing::internal::CaptureStdout();
    printSearchStatus(3);
    printSearchStatus(3);   // the same root move again: no second line
    EXPECT_EQ(c.printed ? "stat01: 0 5000 7 15 20 g1f3\n" : "", ::testing::internal::GetCapturedStdout());
  }
  showCurrentMove = 0;
}

}  // namespace
