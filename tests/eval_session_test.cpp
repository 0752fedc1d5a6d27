// The evaluation through the real binary: the mirror property over the benchmark positions and
// a set of endgames, and weights read from settings.ini reaching their terms.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/benchmark.h"
#include "tests/session.h"

namespace {

const std::regex evaluationLine("^Evaluation is (-?[0-9]+)$");

// Sends "epd text" and "eval" and returns the printed value (a failure when none comes).
int32_t evalOf(Session& engine, const std::string& text) {
  engine.send("epd");
  engine.send(text);
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is ")) << text;
  std::smatch match;
  const std::string& line = engine.lines().back();
  if (!std::regex_match(line, match, evaluationLine)) return INT32_MIN;
  return std::stoi(match[1]);
}

// Sends "mirror" and "eval" and returns the printed value.
int32_t mirroredEvalOf(Session& engine) {
  engine.send("mirror");
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is "));
  std::smatch match;
  const std::string& line = engine.lines().back();
  if (!std::regex_match(line, match, evaluationLine)) return INT32_MIN;
  return std::stoi(match[1]);
}

// Endgames through every scaling step and draw rule that treats both colours alike. Left out:
// K+N+N against K+N and the like, where Black's one-eighth rule goes on to the two-knights
// rule and White's does not.
const char* const endgames[] = {
    "4k3/8/8/8/8/8/8/3NK3w",        "4k3/8/8/8/8/8/8/2NNK3b",     "r3k3/8/8/8/8/8/8/R1B1K3w",
    "r3k3/8/8/8/8/8/8/3QK3b",       "4k3/p6p/8/8/8/8/P6P/4K3w",   "4k3/8/8/8/8/8/4P3/4K3b",
    "4k3/7p/8/8/8/8/P7/R3K2rw",     "r3k3/8/8/8/8/8/8/R3K3b",     "k7/8/8/8/8/8/PB6/7Kw",
    "8/2K5/k7/8/8/8/PB6/8b",        "4kb2/pp4pp/8/8/8/8/PP4PP/4KB2w", "3qk3/p4n1p/8/8/8/8/P6P/3QK3b",
    "8/5pk1/6p1/8/1P6/P7/5K2/8w",   "8/8/1p6/2k5/8/3K4/PP6/8b",   "7k/6pp/8/PP6/8/8/8/4K3w",
    "4k3/8/8/8/4p3/3K1N2/8/8w",     "6k1/5ppp/8/3PP3/8/8/5PPP/6K1w",
};

TEST(EvalSession, MirrorGivesTheSameValue) {
  Session engine({{"settings.ini", "writeLogFile=0\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  std::vector<std::string> texts;
  for (const BenchmarkPosition& p : benchmarkPositions) texts.push_back(p.text);
  for (const char* text : endgames) texts.push_back(text);
  for (const std::string& text : texts) {
    const int32_t value = evalOf(engine, text);
    EXPECT_EQ(value, mirroredEvalOf(engine)) << text;
  }
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(EvalSession, WeightsFromSettingsReachTheirTerms) {
  const struct {
    const char* setting;
    const char* text;
    int32_t term;   // the term with its default weight, in the side to move's view
  } rows[] = {
      {"narrowedRook=0", "r1b1kb1r/pppppppp/8/8/8/R1N5/BPPPPPPP/2BQK1NRw", -30},
      {"uncastledKing=0", "rnbq1rk1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRb", 28},
      {"rookAgainstNoRook=0", "1n2k1n1/p7/8/8/8/8/P6P/3RK3w", 20},
  };
  for (const auto& row : rows) {
    Session standard({{"settings.ini", "writeLogFile=0\n"}});
    Session changed({{"settings.ini", std::string("writeLogFile=0\n") + row.setting + "\n"}});
    ASSERT_TRUE(standard.waitForLine("-white to move"));
    ASSERT_TRUE(changed.waitForLine("-white to move"));
    EXPECT_EQ(row.term, evalOf(standard, row.text) - evalOf(changed, row.text)) << row.setting;
    standard.send("quit");
    changed.send("quit");
    EXPECT_EQ(0, standard.waitForExit());
    EXPECT_EQ(0, changed.waitForExit());
  }
}

}  // namespace
