// The engine's own move through the real binary: the thinking lines of both modes, the move
// and what follows it, mate scores, draw claims, quickPlay, and deep searches of bare kings.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/session.h"

namespace {

const std::regex xboardLine("^(-?[0-9]+) (-?[0-9]+) ([0-9]+) (-?[0-9]+) ((?:[a-h][1-8][a-h][1-8][NBRQ]? )+) "
                            "tb=[0-9]+/[0-9]+$");
const std::regex boardRow("^[rnbqkpRNBQKPxX]{8}$");

// Starts an engine and waits for its start-up board.
void waitForStart(Session& engine) { ASSERT_TRUE(engine.waitForLine("-white to move")); }

// Returns the second move of a variation text ("" when it has one move only).
std::string secondMove(const std::string& variation) {
  const size_t blank = variation.find(' ');
  if (blank == std::string::npos || blank + 5 > variation.size()) return "";
  return variation.substr(blank + 1, 4);
}

// What one xboard search printed: its last thinking line's fields and the texts after it.
struct XboardSearch {
  std::smatch last;
  std::string lastLine;
  int thinkingLines = 0;
  int deepest = 0;
};

// Checks the lines of one xboard search ending at the "move" line; returns its last line's fields.
XboardSearch checkXboardSearch(const std::vector<std::string>& lines, size_t begin, size_t moveAt,
                               const std::string& channel) {
  XboardSearch search;
  size_t lastAt = std::string::npos;
  for (size_t i = begin; i < moveAt; ++i) {
    std::smatch fields;
    if (std::regex_match(lines[i], fields, xboardLine)) {
      ++search.thinkingLines;
      search.deepest = std::max(search.deepest, std::stoi(fields[1].str()));
      lastAt = i;
    }
  }
  EXPECT_NE(std::string::npos, lastAt) << "no thinking line";
  if (lastAt == std::string::npos) return search;
  search.lastLine = lines[lastAt];
  std::regex_match(search.lastLine, search.last, xboardLine);
  const std::string depth = search.last[1], score = search.last[2], variation = search.last[5];

  // The chat line comes right before the move, with the last variation and its numbers.
  EXPECT_TRUE(std::regex_match(lines[moveAt - 1],
                               std::regex("^tellics " + channel + " T=" + depth + " eval=" + score +
                                          " time=[0-9]+s nodes=[0-9]+ mainLine: " + variation +
                                          " tb=[0-9]+/[0-9]+$")))
      << lines[moveAt - 1];
  // The move is the variation's first move with its trailing blank.
  EXPECT_EQ("move " + variation.substr(0, variation.find(' ') + 1), lines[moveAt]);
  EXPECT_LT(moveAt + 1, lines.size());
  if (moveAt + 1 < lines.size()) {
    EXPECT_EQ("tellics " + channel + " ponderMove=" + secondMove(variation), lines[moveAt + 1]);
  }
  return search;
}

TEST(ThinkSession, ConsoleSearchPrintsGermanGroupsThenMoveAndBoard) {
  Session engine;
  waitForStart(engine);
  engine.send("sd 4");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
  ASSERT_TRUE(engine.waitForLine("-black to move")) << engine.output();
  const std::vector<std::string>& lines = engine.lines();
  const size_t moveAt = findLine(lines, "move ");
  ASSERT_NE(std::string::npos, moveAt);

  std::string lastVariation;
  int groups = 0, deepest = 0;
  for (size_t i = 0; i < moveAt; ++i) {
    std::smatch fields;
    if (!std::regex_match(lines[i], fields, std::regex("^Hauptvariante \\(T=([0-9]+)/[0-9]+\\): (.*)$")))
      continue;
    ++groups;
    ASSERT_LT(i + 4, moveAt);
    EXPECT_EQ("", lines[i - 1]);   // the text starts with its own line end
    EXPECT_TRUE(std::regex_match(lines[i + 1], std::regex("^Wert: -?[0-9]+$"))) << lines[i + 1];
    EXPECT_TRUE(std::regex_match(lines[i + 2], std::regex("^Knoten: [0-9]+$"))) << lines[i + 2];
    EXPECT_TRUE(std::regex_match(lines[i + 3], std::regex("^Verstrichene Zeit: [0-9]+\\.[0-9]{3}$")))
        << lines[i + 3];
    EXPECT_EQ("Tablebaserate: 0/0", lines[i + 4]);
    deepest = std::max(deepest, std::stoi(fields[1].str()));
    lastVariation = fields[2];
  }
  EXPECT_GE(groups, 4);
  EXPECT_EQ(4, deepest);
  EXPECT_EQ("move " + lastVariation.substr(0, 5), lines[moveAt]);
  EXPECT_EQ(' ', lines[moveAt].back());
  // Then the board after the move: eight rows, an empty line and the side to move.
  ASSERT_LT(moveAt + 10, lines.size() + 1);
  for (size_t row = 1; row <= 8; ++row)
    EXPECT_TRUE(std::regex_match(lines[moveAt + row], boardRow)) << lines[moveAt + row];
  EXPECT_EQ("", lines[moveAt + 9]);
  EXPECT_EQ("-black to move", lines[moveAt + 10]);
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(ThinkSession, XboardSearchSendsThinkingChatMoveAndPonderLines) {
  Session engine;
  waitForStart(engine);
  engine.send("xboard");
  engine.send("sd 4");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
  // "computer" after "new" switches the chat lines to kibitz for the next search.
  engine.send("new");
  engine.send("computer");
  engine.send("sd 3");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^tellics kibitz ponderMove=", shortSearchCpu)) << engine.output();
  engine.send("eval");
  ASSERT_TRUE(engine.waitForMatch("^Evaluation is ")) << engine.output();

  const std::vector<std::string>& lines = engine.lines();
  const size_t firstMove = findLine(lines, "move ");
  ASSERT_NE(std::string::npos, firstMove);
  const size_t secondMoveAt = findLine(lines, "move ", firstMove + 1);
  ASSERT_NE(std::string::npos, secondMoveAt);
  const XboardSearch first = checkXboardSearch(lines, 0, firstMove, "whisper");
  EXPECT_EQ(4, first.deepest);
  const XboardSearch second = checkXboardSearch(lines, firstMove + 2, secondMoveAt, "kibitz");
  EXPECT_EQ(3, second.deepest);
  // No board anywhere after the mode switch, and nothing between the ponder line and "eval".
  for (size_t i = findLine(lines, "feature variants="); i < lines.size(); ++i)
    EXPECT_FALSE(std::regex_match(lines[i], boardRow)) << lines[i];
  EXPECT_EQ(secondMoveAt + 2, findLine(lines, "Evaluation is ", secondMoveAt));
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(ThinkSession, MateInOneScoresTheMate) {
  Session engine;
  waitForStart(engine);
  engine.send("xboard");
  engine.send("epd 6k1/5ppp/8/8/8/8/8/R5K1w");
  engine.send("sd 2");
  engine.send("go");
  ASSERT_TRUE(engine.waitForLine("move a1a8 ", shortSearchCpu)) << engine.output();
  ASSERT_TRUE(engine.waitForLine("1-0 {White mates}")) << engine.output();
  const std::vector<std::string>& lines = engine.lines();
  const XboardSearch search = checkXboardSearch(lines, 0, findLine(lines, "move "), "whisper");
  EXPECT_EQ("2", search.last[1].str());
  EXPECT_EQ("29999", search.last[2].str());
  EXPECT_EQ("a1a8 ", search.last[5].str());
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

// The engine claims a draw on its own move when the position stands on the board a third time with
// the same castling rights and en-passant square; the keys alone carry neither, and where only
// they repeat the engine plays on without a claim.
TEST(ThinkSession, EngineMoveThatReachesADrawClaimsIt) {
  struct Case {
    const char* name;
    const char* position;
    std::vector<std::string> moves;
    const char* claim;    // "" when none may come
    const char* result;
    const char* depth = "3";
  };
  // Black's one legal move from h8 repeats the start position a third time.
  Case repetition{"repetition", "8/7k/8/8/8/8/8/K5R1w",
                  {"a1a2", "h7h8", "a2a1", "h8h7", "a1a2", "h7h8", "a2a1"},
                  "I want to claim a draw by third-time-repetition!", "1/2-1/2 {Draw by repetition}"};
  // The same walk, but White could still castle the first time: Ke1-f1 gave the right up, so the
  // position after Black's forced h8h7 stands on the board twice.
  Case castlingRight{"castling right given up", "8/7k/8/8/8/8/7P/4K1RRw",
                     {"e1f1", "h7h8", "f1e1", "h8h7", "e1f1", "h7h8", "f1e1"}, "", ""};
  // The first occurrence followed Black's double step, which left an en-passant square.
  Case enPassant{"after a double step", "8/1p5k/8/8/8/8/8/K5R1b",
                 {"b7b5", "a1a2", "h7h8", "a2a1", "h8h7", "a1a2", "h7h8", "a2a1"}, "", ""};
  // A game against Fairy-Max up to 25... Bc5+: after 22. Be5 White still had the king-side right.
  Case game{"a game whose first occurrence kept a castling right",
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw",
            {"d2d4", "d7d6", "e2e4", "b8d7", "g1f3", "g8f6", "e4e5", "d6e5", "d4e5", "f6g4", "e5e6",
             "f7e6", "f1e2", "c7c6", "f3g5", "g4e5", "g5e6", "d8b6", "b1c3", "d7f6", "c3a4", "b6a5",
             "c1d2", "a5a4", "e6c7", "e8f7", "c7a8", "c8f5", "c2c4", "a4d1", "a1d1", "e5d3", "e2d3",
             "f5d3", "b2b3", "e7e5", "f2f3", "e5e4", "d2c3", "f8c5", "a8c7", "h8c8", "c3e5", "c5b4",
             "e1f2", "b4c5", "f2e1", "c5b4", "e1f2", "b4c5"},
            "", "", "6"};   // the depth at which the engine chose 26. Ke1
  // 99 king moves without capture; any reply of Black's bare king is the hundredth.
  Case fiftyMoves{"fifty moves", "7k/8/8/8/8/8/8/KR6w", {}, "I want to claim a draw by 50-moves-rule!",
                  "1/2-1/2 {Draw by 50-moves-rule}"};
  const char* const cycle[] = {"a1a2", "h8g8", "a2a1", "g8h8"};
  for (int i = 0; i < 99; ++i) fiftyMoves.moves.push_back(cycle[i % 4]);

  for (const Case& c : {repetition, castlingRight, enPassant, game, fiftyMoves}) {
    SCOPED_TRACE(c.name);
    Session engine;
    waitForStart(engine);
    std::string script = "xboard\nepd " + std::string(c.position) + "\nforce\n";
    for (const std::string& move : c.moves) script += move + "\n";
    engine.sendRaw(script + "sd " + c.depth + "\ngo\n");
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    if (c.claim[0] == '\0') {
      // Whatever the game end prints comes before the input is released for the next command.
      engine.send("xboard");
      ASSERT_TRUE(engine.waitForMatch("^feature myname=")) << engine.output();
      for (const std::string& line : engine.lines()) {
        EXPECT_EQ(std::string::npos, line.find("claim")) << line;
        EXPECT_NE(0u, line.rfind("1/2-1/2", 0)) << line;
      }
    } else {
      EXPECT_TRUE(engine.waitForLine(c.claim)) << engine.output();
      EXPECT_TRUE(engine.waitForLine(c.result)) << engine.output();
      // The opponent's moves claimed nothing: the claim comes only after the engine's move.
      EXPECT_EQ(1u, std::count(engine.lines().begin(), engine.lines().end(), std::string(c.claim)));
    }
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
}

TEST(ThinkSession, QuickPlayEndsAfterItsDepth) {
  Session engine({{"settings.ini", "quickPlay=3\n"}});
  waitForStart(engine);
  engine.send("xboard");
  engine.send("sd 10");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
  const std::vector<std::string>& lines = engine.lines();
  const XboardSearch search = checkXboardSearch(lines, 0, findLine(lines, "move "), "whisper");
  EXPECT_EQ(3, search.deepest);
  EXPECT_EQ("3", search.last[1].str());
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(ThinkSession, NoTimeLeftStillPlaysALegalMove) {
  for (const char* clock : {"time 0", "time -500"}) {
    SCOPED_TRACE(clock);
    Session engine;
    waitForStart(engine);
    engine.send("xboard");
    // The knight is pinned: only the king's moves are legal, though the knight's are generated.
    engine.send("epd 4r1k1/8/8/8/8/8/4N3/4K3w");
    engine.send(clock);
    engine.send("go");
    ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
    const std::vector<std::string>& lines = engine.lines();
    const size_t moveAt = findLine(lines, "move ");
    checkXboardSearch(lines, 0, moveAt, "whisper");
    EXPECT_TRUE(std::regex_match(lines[moveAt], std::regex("^move e1[df][12] $"))) << lines[moveAt];
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
}

TEST(ThinkSession, RepeatedPonderDepthPrintsOnlyWhatChanged) {
  for (const bool xboard : {true, false}) {
    SCOPED_TRACE(xboard ? "xboard" : "console");
    Session engine;
    waitForStart(engine);
    if (xboard) engine.send("xboard");
    engine.send("sd 3");
    engine.send("hard");
    engine.send("e2e4");
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    const std::string ponderDepth = xboard ? "^3 -?[0-9]+ " : "^Hauptvariante \\(T=3/";
    const std::string block = xboard ? "^[0-9]+ -?[0-9]+ [0-9]+ " : "^Hauptvariante ";
    // The ponder search reaches its last depth and then repeats it every 50 ms. Its first pass
    // is over once the output has been quiet for half a second (a flood never is).
    ASSERT_TRUE(engine.waitForMatch(ponderDepth, shortSearchCpu)) << engine.output();
    for (int wait = 0; wait < 20; ++wait) {
      const size_t before = engine.lines().size();
      engine.readFor(500);
      if (engine.lines().size() == before) break;
    }
    const size_t from = engine.lines().size();
    engine.readFor(1000);
    const std::regex blockStart(block);
    int blocks = 0;
    for (size_t i = from; i < engine.lines().size(); ++i)
      if (std::regex_search(engine.lines()[i], blockStart)) ++blocks;
    EXPECT_LE(blocks, 1) << engine.output();

    if (xboard) {
      // The hit plays at once, and the chat line still carries the variation printed last.
      const std::vector<std::string>& lines = engine.lines();
      const size_t firstMove = findLine(lines, "move ");
      ASSERT_LT(firstMove + 1, lines.size());
      const std::string predicted = lines[firstMove + 1].substr(lines[firstMove + 1].find('=') + 1);
      ASSERT_EQ(4u, predicted.size()) << lines[firstMove + 1];
      engine.send(predicted);
      ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
      const size_t secondMove = findLine(lines, "move ", firstMove + 1);
      ASSERT_NE(std::string::npos, secondMove);
      EXPECT_EQ(3, checkXboardSearch(lines, firstMove + 2, secondMove, "whisper").deepest);
    }
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
}

TEST(ThinkRobustness, BareKingsDeepSearchAndAnalysisEnd) {
  Session engine;
  waitForStart(engine);
  engine.send("xboard");
  engine.send("epd 4k3/8/8/8/8/8/8/4K3w");
  // The deepest iterations stay inside the search's records: no crash, and the engine answers.
  engine.send("sd 100");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^2[0-9] 0 ", shortSearchCpu)) << engine.output();
  engine.send("?");
  ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", 20000)) << engine.output();
  engine.send("analyze");
  ASSERT_TRUE(engine.waitForMatch("^2[0-9] 0 ", shortSearchCpu)) << engine.output();
  engine.send("force");
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit(20000));
}

}  // namespace
