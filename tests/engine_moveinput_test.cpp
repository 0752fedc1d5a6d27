// Typed moves through the real binary: castling in standard and Fischer random chess, and the
// result lines after a typed move ends the game, and moves that leave the own king attacked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/protocol_dialogue.h"

namespace {

const Lines none = {};

}  // namespace

TEST(ProtocolMoves, TypedCastlingInStandardChess) {
  Dialogue d;
  const char* corners = "r3k2r/8/8/8/8/8/8/R3K2R";
  ASSERT_EQ(boardLines(corners, true), d.exchange({"force", "epd", std::string(corners) + "w"}));
  const Lines whiteShort = boardLines("r3k2r/8/8/8/8/8/8/R4RK1", false);
  const Lines blackLong = boardLines("2kr3r/8/8/8/8/8/8/R4RK1", true);
  // The king move finds the castling record; "O-O" and "O-O-O" find it at once.
  EXPECT_EQ(whiteShort, d.exchange({"e1g1"}));
  EXPECT_EQ(blackLong, d.exchange({"O-O-O"}));
  EXPECT_EQ(joined({whiteShort, boardLines(corners, true)}), d.exchange({"undo", "undo"}));
  EXPECT_EQ(whiteShort, d.exchange({"O-O"}));
  EXPECT_EQ(blackLong, d.exchange({"e8c8"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolMoves, TypedCastlingInFischerRandomChess) {
  Dialogue d;
  const char* start = "rk5r/8/8/8/8/8/8/RK4R1";
  // King on b1: "O-O" brings it to g1 and the g1 rook to f1.
  ASSERT_EQ(boardLines(start, true),
            d.exchange({"force", "fischerandom", "epd", std::string(start) + "w"}));
  EXPECT_EQ(boardLines("rk5r/8/8/8/8/8/8/R4RK1", false), d.exchange({"O-O"}));
  EXPECT_EQ(boardLines("2kr3r/8/8/8/8/8/8/R4RK1", true), d.exchange({"O-O-O"}));

  // An edited position with the kings already on g1 and g8: the king stays, the rook moves.
  ASSERT_EQ(none, d.exchange({"edit", "#", "Kg1", "Ra1", "Rh1", "c", "Kg8", "Ra8", "Rh8", "."}));
  EXPECT_EQ(boardLines("r5kr/8/8/8/8/8/8/R4RK1", false), d.exchange({"O-O"}));
  EXPECT_EQ(boardLines("r4rk1/8/8/8/8/8/8/R4RK1", true), d.exchange({"O-O"}));

  // "new" ends Fischer random chess: the same set-up has no castling rights then.
  ASSERT_EQ(boardLines(startPlacement, true), d.exchange({"new"}));
  ASSERT_EQ(boardLines(start, true), d.exchange({"force", "epd", std::string(start) + "w"}));
  EXPECT_EQ(none, d.exchange({"O-O"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolMoves, ResultLinesAfterTypedMoves) {
  Dialogue d;
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  EXPECT_EQ(Lines{"0-1 {Black mates}"}, d.exchange({"force", "f2f3", "e7e5", "g2g4", "d8h4"}));
  struct Case {
    const char* text;
    const char* move;
    const char* result;
  };
  const Case cases[] = {
      {"k7/7Q/1K6/8/8/8/8/8w", "h7b7", "1-0 {White mates}"},
      {"k7/8/8/1Q6/8/8/8/7Kw", "b5b6", "1/2-1/2 {Stalemate}"},
      {"k7/8/8/8/8/8/1r6/K7w", "a1b2", "1/2-1/2 {Draw by insufficient material}"},
      {"k7/8/8/8/8/8/2r5/K7w", "a1b1", nullptr},
  };
  for (const Case& c : cases) {
    const Lines lines = d.exchange({"epd", c.text, c.move});
    // In xboard mode only the board of "epd" and the result line are printed.
    ASSERT_GE(lines.size(), 11u) << c.text;
    const Lines after(lines.begin() + 11, lines.end());
    EXPECT_EQ(c.result ? Lines{c.result} : none, after) << c.text;
  }
  // The engine goes on after a result: the next game starts as usual.
  EXPECT_EQ(none, d.exchange({"new", "force", "e2e4"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolMoves, AMoveThatLeavesTheOwnKingAttackedMatchesNothing) {
  struct Case {
    const char* name;
    const char* placement;
    bool whiteToMove;
    std::vector<std::string> refused;   // each leaves the mover's king attacked
    const char* legal;                  // then played by the same side
    const char* afterLegal;
    const char* reply;                  // the other side's answer
    const char* afterReply;
  };
  const Case cases[] = {
      {"king along the checking rook's rank", "4k3/8/8/8/8/8/8/r3K3", true, {"e1d1", "e1f1"},
       "e1e2", "4k3/8/8/8/8/8/4K3/r7", "e8d8", "3k4/8/8/8/8/8/4K3/r7"},
      {"Black king onto the rook's file", "4k3/8/8/8/8/8/8/5RK1", false, {"e8f8", "e8f7"},
       "e8d7", "8/3k4/8/8/8/8/8/5RK1", "g1h1", "8/3k4/8/8/8/8/8/5R1K"},
      {"pinned knight", "4k3/4r3/8/8/8/8/4N3/4K3", true, {"e2c3", "e2g1"},
       "e1d1", "4k3/4r3/8/8/8/8/4N3/3K4", "e7d7", "4k3/3r4/8/8/8/8/4N3/3K4"},
      {"pinned rook off and along its file", "4k3/4r3/8/8/8/8/4R3/4K3", true, {"e2d2", "e2h2"},
       "e2e5", "4k3/4r3/8/4R3/8/8/8/4K3", "e7e5", "4k3/8/8/4r3/8/8/8/4K3"},
      {"castling onto an attacked square", "4k1r1/8/8/8/8/8/8/R3K2R", true, {"e1g1", "O-O"},
       "O-O-O", "4k1r1/8/8/8/8/8/8/2KR3R", "g8g1", "4k3/8/8/8/8/8/8/2KR2rR"},
  };
  // Console: a refused move prints nothing; the legal move and the answer show their boards.
  Dialogue console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tokens = {"force", "epd", std::string(c.placement) + (c.whiteToMove ? "w" : "b")};
    tokens.insert(tokens.end(), c.refused.begin(), c.refused.end());
    tokens.push_back(c.legal);
    tokens.push_back(c.reply);
    EXPECT_EQ(joined({boardLines(c.placement, c.whiteToMove), boardLines(c.afterLegal, !c.whiteToMove),
                      boardLines(c.afterReply, c.whiteToMove)}),
              console.exchange(tokens));
  }
  EXPECT_EQ(0, console.quit());

  // xboard mode prints no board after a move: the answer, typed after leaving it, shows the board.
  Dialogue xboard;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tokens = {"xboard", "force", "epd", std::string(c.placement) + (c.whiteToMove ? "w" : "b")};
    tokens.insert(tokens.end(), c.refused.begin(), c.refused.end());
    tokens.push_back(c.legal);
    tokens.push_back("xboard");
    tokens.push_back(c.reply);
    EXPECT_EQ(joined({featureLines, boardLines(c.placement, c.whiteToMove), featureLines,
                      boardLines(c.afterReply, c.whiteToMove)}),
              xboard.exchange(tokens));
  }
  EXPECT_EQ(0, xboard.quit());
}
