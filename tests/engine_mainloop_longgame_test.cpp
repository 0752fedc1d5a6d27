// A long game through the real binary: after a thousand plies the engine still searches, plays
// and answers the next move.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/session.h"

namespace {

// A game of 1,000 plies in ten blocks: 49 knight-move pairs, then a pawn move of each side, so
// the 50-move rule never fires and the final position is new (nothing to claim after it).
std::vector<std::string> thousandPlyGame() {
  const char* const whitePawns[10] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3",
                                      "h2h3", "a3a4", "b3b4", "c3c4", "h3h4"};
  const char* const blackPawns[10] = {"a7a6", "b7b6", "c7c6", "d7d6", "e7e6",
                                      "h7h6", "a6a5", "b6b5", "c6c5", "h6h5"};
  std::vector<std::string> moves;
  bool knightsHome = true;
  for (int block = 0; block < 10; ++block) {
    for (int pair = 0; pair < 49; ++pair) {
      moves.push_back(knightsHome ? "g1f3" : "f3g1");
      moves.push_back(knightsHome ? "g8f6" : "f6g8");
      knightsHome = !knightsHome;
    }
    moves.push_back(whitePawns[block]);
    moves.push_back(blackPawns[block]);
  }
  return moves;
}

TEST(RobustnessLongGame, ThousandPlyGameStillGetsMovesFromTheEngine) {
  const std::vector<std::string> game = thousandPlyGame();
  ASSERT_EQ(1000u, game.size());
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  std::string script = "xboard\nforce\n";
  for (const std::string& move : game) script += move + "\n";
  engine.sendRaw(script + "sd 4\ngo\n");
  ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
  // The knights are home again after 490 pairs: Black answers, and the engine plays on.
  engine.send("g8f6");
  ASSERT_TRUE(engine.waitForMatch("^tellics whisper ponderMove=", shortSearchCpu)) << engine.output();
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());

  const std::regex moveLine("^move [a-h][1-8][a-h][1-8] $");
  int moves = 0;
  for (const std::string& line : engine.lines()) {
    if (line.rfind("move ", 0) == 0) {
      ++moves;
      EXPECT_TRUE(std::regex_match(line, moveLine)) << line;
    }
    // Every typed move was taken, and nothing ended the game.
    EXPECT_EQ(std::string::npos, line.find("Illegal move")) << line;
    EXPECT_EQ(std::string::npos, line.find("1/2-1/2")) << line;
    EXPECT_EQ(std::string::npos, line.find("claim")) << line;
  }
  EXPECT_EQ(2, moves);
}

}  // namespace
