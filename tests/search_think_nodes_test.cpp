// Node counts of fixed-depth searches through the engine's own "go" (think driver, root search
// and everything below them): every case runs in two fresh processes, which must report the same
// score and node count, and those must equal the pinned ones.
//
// The cases and their pins are tests/data/thinknodes.golden, one case per line:
//   <name> <depth> <position text> score <score> nodes <nodes>
// The pins change when the search or the evaluation changes on purpose. To re-pin, run
//   build/tests/tovik_tests --gtest_filter='ThinkNodes.*'
// and replace the case lines of that file with the lines the failure prints after "re-pin:";
// nothing else needs editing.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scratch.h"
#include "tests/session.h"

namespace {

// The engine's CPU time for a pinned search, its tables filled first.
constexpr EngineCpu searchCpu{120};
const char* const goldenFile = TOVIK_TEST_DATA "/thinknodes.golden";

struct NodeCase {
  std::string name;
  int depth = 0;
  std::string position;
  std::string score, nodes;   // as pinned, or as reported
};

// Reads the case lines of the golden file (blank lines and lines starting with # are skipped).
std::vector<NodeCase> readCases() {
  std::vector<NodeCase> cases;
  std::istringstream text(readTextFile(goldenFile));
  std::string line;
  while (std::getline(text, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    NodeCase c;
    std::string scoreWord, nodesWord;
    fields >> c.name >> c.depth >> c.position >> scoreWord >> c.score >> nodesWord >> c.nodes;
    EXPECT_TRUE(fields && scoreWord == "score" && nodesWord == "nodes") << "bad line: " << line;
    cases.push_back(c);
  }
  return cases;
}

std::string caseLine(const NodeCase& c) {
  return c.name + " " + std::to_string(c.depth) + " " + c.position + " score " + c.score + " nodes " +
         c.nodes;
}

// Starts a fresh engine on the case: xboard mode, the position, the depth, "go".
std::unique_ptr<Session> startSearch(const NodeCase& c) {
  SessionOptions pinnedTables;   // the pins are those of the engine's own table sizes
  pinnedTables.engineTableSizes = true;
  auto engine = std::make_unique<Session>(std::initializer_list<Session::File>{}, pinnedTables);
  EXPECT_TRUE(engine->waitForLine("-white to move"));
  engine->sendRaw("xboard\nepd " + c.position + "\nsd " + std::to_string(c.depth) + "\ngo\n");
  return engine;
}

// Waits for the engine's move and returns the case with the score and nodes of its chat line.
NodeCase finishSearch(Session& engine, const NodeCase& c) {
  NodeCase reported = c;
  reported.score = reported.nodes = "?";
  EXPECT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", searchCpu)) << engine.output();
  const std::regex chat("^tellics whisper T=([0-9]+) eval=(-?[0-9]+) time=[0-9]+s nodes=(-?[0-9]+) ");
  for (const std::string& line : engine.lines()) {
    std::smatch fields;
    if (!std::regex_search(line, fields, chat)) continue;
    EXPECT_EQ(std::to_string(c.depth), fields[1].str()) << line;
    reported.score = fields[2];
    reported.nodes = fields[3];
  }
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
  return reported;
}

TEST(ThinkNodes, FixedDepthSearchesThroughGoMatchThePins) {
  const std::vector<NodeCase> cases = readCases();
  ASSERT_FALSE(cases.empty()) << goldenFile;
  std::string pins;
  bool allPinned = true;
  for (const NodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two fresh processes at the same time: the tables start empty in each.
    std::unique_ptr<Session> first = startSearch(c);
    std::unique_ptr<Session> second = startSearch(c);
    const NodeCase one = finishSearch(*first, c);
    const NodeCase two = finishSearch(*second, c);
    EXPECT_EQ(caseLine(one), caseLine(two)) << "two fresh runs differ";
    if (caseLine(one) != caseLine(c)) allPinned = false;
    pins += caseLine(one) + "\n";
  }
  EXPECT_TRUE(allPinned) << "reported counts differ from " << goldenFile << "; re-pin:\n" << pins;
}

}  // namespace
