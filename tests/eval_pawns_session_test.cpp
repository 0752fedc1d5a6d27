// Pawn terms through the real binary: the mirrored position scores the same for the side to
// move, and the pawn weights of settings.ini reach "eval".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/benchmark.h"
#include "tests/session.h"

namespace {

const char* const noPawns = "4k3/8/8/8/8/8/8/4K3w";

// Waits for the start-up board.
void startEngine(Session& engine) {
  ASSERT_TRUE(engine.waitForLine("-white to move"));
}

// Sets up a position text and waits for its board.
// Sets up a position text and checks that the printed board shows it (a refused text leaves the
// old position standing).
void setUp(Session& engine, const std::string& text) {
  engine.send("epd");
  engine.send(text);
  ASSERT_TRUE(engine.waitForMatch("^-(white|black) to move$")) << text;
  std::string expected, shown;
  for (char c : text.substr(0, text.size() - 1)) {
    if (c >= '1' && c <= '8') expected.append(c - '0', '.');
    else if (c != '/') expected += c;
  }
  // The board's eight rows end one empty line before the side-to-move line.
  const std::vector<std::string>& lines = engine.lines();
  size_t sideLine = lines.size() - 1;
  while (sideLine > 0 && lines[sideLine].rfind("-", 0) != 0) --sideLine;
  ASSERT_GE(sideLine, 9u);
  for (size_t row = sideLine - 9; row < sideLine - 1; ++row)
    for (char c : lines[row]) shown += (c == 'x' || c == 'X') ? '.' : c;
  ASSERT_EQ(expected, shown) << text;
}

// Asks for "eval" and returns the number it prints (side to move's view).
int32_t evalOf(Session& engine) {
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is -?[0-9]+$"));
  const std::string prefix = "Evaluation is ";
  const std::vector<std::string>& lines = engine.lines();
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->rfind(prefix, 0) == 0) return std::stoi(line->substr(prefix.size()));
  return 0;
}

TEST(PawnTermsSession, MirroredPositionsScoreTheSameForTheSideToMove) {
  std::vector<std::string> texts;
  for (const BenchmarkPosition& p : benchmarkPositions) texts.push_back(p.text);
  const char* const pawnHeavy[] = {
      "4k3/1p6/2p5/8/8/4PP2/8/4K3w",          // same-rank neighbours of both colours
      "4k3/8/8/4Pp2/8/8/8/4K3b",
      "k7/8/8/7P/8/p7/8/7Kw",                  // a race
      "7k/8/8/4P2P/3K4/8/1p6/7Rw",             // king near, rook behind
      "r3k2r/pp3p1p/2n1p1p1/3pP3/2pP1P2/2P3N1/PP4PP/R3K2Rb",
      "4k3/pp1p1ppp/2p5/8/3P4/2N5/PPP2PPP/4K3w",   // knight attacks in the centre control
      "8/8/5PP1/8/8/8/k7/r6Kw",
  };
  for (const char* text : pawnHeavy) texts.push_back(text);

  // One pawn-table slot: a structure without pawns between the two evaluations makes both
  // rebuild their slot from their own attack maps.
  Session engine({{"settings.ini", "nHashTables=1024\nnPawnTables=1\n"}});
  startEngine(engine);
  for (const std::string& text : texts) {
    setUp(engine, noPawns);
    evalOf(engine);
    setUp(engine, text);
    const int32_t original = evalOf(engine);
    setUp(engine, noPawns);
    evalOf(engine);
    setUp(engine, text);
    engine.send("mirror");
    const int32_t mirrored = evalOf(engine);
    EXPECT_EQ(original, mirrored) << text;
  }
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

TEST(PawnTermsSession, EachPawnWeightReachesEval) {
  struct Case {
    const char* weight;
    const char* text;
    int32_t term;   // what the weight at its default adds, White to move
  } cases[] = {
      {"centerPawn", "rnbqkbnr/8/8/8/4P3/8/8/RNBQKBNRw", 12},
      {"isolatedPawn", "rnbqkbnr/8/8/8/8/8/P7/RNBQKBNRw", -18},
      {"rookBehindPassedPawn", "rnbqkbnr/8/8/7P/8/8/8/RNBQKBNRw", 21},
      {"kingFarFromPassedPawn", "knbqrbnr/p7/8/4P3/8/8/8/RNBQKBNRw", 10},
  };
  // Evaluates every fixture under one settings file.
  auto evaluateAll = [&](const std::string& settings) {
    std::vector<int32_t> values;
    Session engine({{"settings.ini", "nHashTables=1024\nnPawnTables=1024\n" + settings}});
    startEngine(engine);
    for (const Case& c : cases) {
      setUp(engine, c.text);
      values.push_back(evalOf(engine));
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    return values;
  };
  const std::vector<int32_t> defaults = evaluateAll("");
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const std::vector<int32_t> withoutWeight = evaluateAll(std::string(cases[i].weight) + "=0\n");
    ASSERT_EQ(defaults.size(), withoutWeight.size());
    EXPECT_EQ(cases[i].term, defaults[i] - withoutWeight[i]) << cases[i].weight;
  }
}

}  // namespace
