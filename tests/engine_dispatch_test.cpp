// Protocol dialogues through the real binary: the feature text, the mode toggles, board printing
// of the game commands, the dispatcher's routing, pending arguments, "epd", edit mode and "eval".
#include <gtest/gtest.h>

#include <string>

#include "tests/protocol_dialogue.h"

namespace {

const Lines startBoard = boardLines(startPlacement, true);
const Lines none = {};

// Returns the number of "Evaluation is" from a line.
std::string evaluationOf(const Lines& lines) {
  if (lines.size() != 1 || lines[0].rfind("Evaluation is ", 0) != 0) {
    ADD_FAILURE() << "not one evaluation line";
    return "";
  }
  return lines[0].substr(14);
}

}  // namespace

TEST(ProtocolCommands, FeatureTextTogglesAndBoardPrinting) {
  Dialogue d;
  EXPECT_EQ(featureLines, d.exchange({"xboard"}));
  const std::string featureBytes =
      "feature myname=\"Tovik 2.83\" sigint=0\nfeature variants=\"normal,fischerandom\"\n";
  EXPECT_NE(std::string::npos, d.engine.output().find(featureBytes));

  // In xboard mode the game commands print no board.
  EXPECT_EQ(none, d.exchange({"new", "force", "e2e4", "e7e5", "undo", "remove", "undo"}));

  // A second "xboard" sends the features again and switches the mode off.
  EXPECT_EQ(featureLines, d.exchange({"xboard"}));
  EXPECT_EQ(startBoard, d.exchange({"new"}));
  EXPECT_EQ(boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false),
            d.exchange({"force", "e2e4"}));
  // "remove" takes back two moves and prints the board after each.
  EXPECT_EQ(joined({boardLines("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR", true),
                    boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false), startBoard}),
            d.exchange({"e7e5", "remove"}));
  // With no moves left "undo" and "remove" still print the board.
  EXPECT_EQ(joined({startBoard, startBoard, startBoard}), d.exchange({"undo", "remove"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, RoutingOfTokens) {
  Dialogue d;
  ASSERT_EQ(none, d.exchange({"force"}));
  // Not moves, not keywords: ignored without a word, the position untouched.
  EXPECT_EQ(none, d.exchange({"E2E4", "e2", "e2e", "e9e4", "i2i4", "0-0", "0-0-0", "o-o", "O-O-",
                              "O-O-O-O", "protover", "2", "accepted", "variant", "result", "1-0",
                              "%s%s%n%x%p", "benchmarks", "Force", "quit2"}));
  // Mode commands and "?" with no search running print nothing either.
  EXPECT_EQ(none, d.exchange({"?", "hard", "easy", "fritz", "hard", "fritz", "scl", "scl",
                              "computer", "computer", "exit"}));
  EXPECT_EQ(startBoard, d.exchange({"undo"}));

  // Further characters after a coordinate move are allowed.
  EXPECT_EQ(boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false),
            d.exchange({"e2e4junk"}));
  EXPECT_EQ(startBoard, d.exchange({"undo"}));

  // With "ponder" armed and pondering on, the next move token is swallowed.
  EXPECT_EQ(startBoard, d.exchange({"hard", "ponder", "e2e4", "easy", "force", "undo"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, TypedPromotionLetters) {
  Dialogue d;
  // The Black pawn keeps the material sufficient after an under-promotion.
  const char* start = "4k3/P6p/8/8/8/8/8/4K3";
  ASSERT_EQ(boardLines(start, true), d.exchange({"force", "epd", std::string(start) + "w"}));
  struct Case {
    const char* token;
    const char* placement;   // after the move, Black to move
  };
  const Case cases[] = {
      {"a7a8q", "Q3k3/7p/8/8/8/8/8/4K3"},
      {"a7a8n", "N3k3/7p/8/8/8/8/8/4K3"},
      {"a7a8R", "R3k3/7p/8/8/8/8/8/4K3"},
      {"a7a8b", "B3k3/7p/8/8/8/8/8/4K3"},
      {"a7a8", "Q3k3/7p/8/8/8/8/8/4K3"},    // no letter: the queen record
      {"a7a8x", "Q3k3/7p/8/8/8/8/8/4K3"},   // no promotion letter
      {"e1d1q", "4k3/P6p/8/8/8/8/8/3K4"},   // a letter after a move that promotes nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(joined({boardLines(c.placement, false), boardLines(start, true)}),
              d.exchange({c.token, "undo"}))
        << c.token;
  }
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, PendingArgumentsTakeAnyToken) {
  Dialogue d;
  EXPECT_EQ(none, d.exchange({"level", "xboard", "quit", "new"}));
  EXPECT_EQ(none, d.exchange({"level", "40", "5:30", "0", "time", "go", "sd", "quit"}));
  EXPECT_EQ(none, d.exchange({"level", "99999999999999999999", "-99999999999", "2147483647",
                              "time", "-5", "sd", "100000", "sd", "-3"}));
  // "epd" takes the keyword as its text, refuses it and prints the unchanged board.
  EXPECT_EQ(startBoard, d.exchange({"epd", "new"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, EpdAcceptedAndRefused) {
  Dialogue d;
  const Lines kings = boardLines("k7/8/8/8/8/8/8/K7", false);
  EXPECT_EQ(kings, d.exchange({"epd", "k7/8/8/8/8/8/8/K7b"}));
  // Refused texts leave the position and print it all the same: no kings, the side not to move
  // in check, a ninth file, a bad character.
  EXPECT_EQ(joined({kings, kings, kings, kings}),
            d.exchange({"epd", "8/8/8/8/8/8/8/8w", "epd", "k7/8/8/8/8/8/8/R6Kw", "epd",
                        "rnbqkbnrp/8/8/8/8/8/8/K7w", "epd", "k7/8/8/8/8/8/8/K6Zw"}));
  // The board follows "epd" also in xboard mode.
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  EXPECT_EQ(startBoard, d.exchange({"epd", std::string(startPlacement) + "w"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, EditModeSequences) {
  Dialogue d;
  ASSERT_EQ(none, d.exchange({"force", "edit", "#", "Ke1", "Ra1", "c", "Ke8", "."}));
  const Lines edited = boardLines("4k3/8/8/8/8/8/8/R3K3", true);
  EXPECT_EQ(edited, d.exchange({"undo"}));
  // The rights come from the edited placement: queen side only.
  EXPECT_EQ(boardLines("4k3/8/8/8/8/8/8/2KR4", false), d.exchange({"O-O-O"}));
  EXPECT_EQ(edited, d.exchange({"undo", "O-O"}));

  // Inside edit mode keywords and moves are piece tokens; unusable ones change nothing.
  EXPECT_EQ(none, d.exchange({"edit", "#", "Kd4", "quit", "new", "e2e4", "xboard", "pe4", "Pe9",
                              "Pi4", "P", "Xe4", "Kd5", "c", "Kd6", "Kd7", "Pd4", "Pe4", "."}));
  EXPECT_EQ(boardLines("8/8/3k4/8/3Kp3/8/8/8", true), d.exchange({"undo"}));
  // "edit" and "." alone keep the men.
  EXPECT_EQ(boardLines("8/8/3k4/8/3Kp3/8/8/8", true), d.exchange({"edit", ".", "undo"}));

  // Without a king nothing evaluates or starts a search.
  EXPECT_EQ(none, d.exchange({"edit", "#", "Ke1", ".", "eval", "go", "analyze", "eval"},
                             Marker::features));
  EXPECT_EQ(boardLines("8/8/8/8/8/8/8/4K3", true), d.exchange({"undo"}, Marker::features));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, EvalAgreesWithTheMirroredPosition) {
  Dialogue d;
  const std::string start = evaluationOf(d.exchange({"eval"}));
  EXPECT_EQ(boardLines(startPlacement, false), d.exchange({"mirror"}));
  EXPECT_EQ(start, evaluationOf(d.exchange({"eval"})));

  ASSERT_EQ(startBoard, d.exchange({"new"}));
  ASSERT_EQ(boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false),
            d.exchange({"force", "e2e4"}));
  const std::string played = evaluationOf(d.exchange({"eval"}));
  // Mirrored: the same score from the view of the side to move; in xboard mode too.
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  EXPECT_EQ(boardLines("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR", true),
            d.exchange({"mirror"}));
  EXPECT_EQ(played, evaluationOf(d.exchange({"eval"})));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolCommands, PositionCommandsWaitWhileASearchRuns) {
  Dialogue d;
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  d.engine.send("force");
  d.engine.send("analyze");
  ASSERT_TRUE(d.engine.waitForMatch("^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ", shortSearchCpu));
  // While the analysis runs: "epd" is refused without a board, the edit sequence leaves the
  // board alone up to its ".", and "mirror" and "eval" say nothing. "exit" then ends the analysis.
  for (const char* token : {"epd", "k7/8/8/8/8/8/8/K7b", "edit", "#", "Ke1", "c", "Ke8", ".",
                            "mirror", "eval", "exit"})
    d.engine.send(token);
  const Lines lines = d.exchange({"xboard", "undo"});
  ASSERT_GE(lines.size(), featureLines.size() + startBoard.size());
  int sideLines = 0;
  for (const std::string& line : lines) {
    if (line == "-white to move" || line == "-black to move") ++sideLines;
    EXPECT_NE(0u, line.rfind("Evaluation is", 0)) << line;
  }
  EXPECT_EQ(1, sideLines);   // only the board of the final "undo"
  const Lines tail(lines.end() - static_cast<std::ptrdiff_t>(featureLines.size() + startBoard.size()),
                   lines.end());
  EXPECT_EQ(joined({featureLines, startBoard}), tail);
  // The edit mode of the ignored sequence has ended: tokens are commands again.
  EXPECT_EQ(boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false),
            d.exchange({"e2e4"}));
  EXPECT_EQ(0, d.quit());
}
