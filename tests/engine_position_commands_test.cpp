// The position commands on the input thread: "epd", edit mode and "mirror" reset the opponent
// flag as a set-up does and leave the board alone while a search runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/console.h"
#include "engine/handlers.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "tests/moves_support.h"

namespace {

class PositionCommands : public ::testing::Test {
protected:
  void SetUp() override { moves_test::resetBoardState(); }
  void TearDown() override {
    thinking = 0;
    computerOpponent = 0;
    consoleThread.pending.editMode = 0;
    editIgnored = 0;
  }
  // Hands the tokens to the dispatcher one by one, as the console reads them; returns the output.
  static std::string dispatch(const std::vector<std::string>& tokens) {
    ::testing::internal::CaptureStdout();
    for (const std::string& token : tokens) {
      char buffer[tokenBufferSize];
      std::snprintf(buffer, sizeof buffer, "%s", token.c_str());
      consoleThread.dispatchCommand(buffer);
    }
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(PositionCommands, AcceptedSetUpsEndTheComputerOpponent) {
  computerOpponent = 1;
  EXPECT_TRUE(receivedEpd("k7/8/8"));   // refused text: the flag stays
  EXPECT_EQ(1, computerOpponent);
  EXPECT_TRUE(receivedEpd("k7/8/8/8/8/8/8/K7w"));
  EXPECT_EQ(0, computerOpponent);

  computerOpponent = 1;
  dispatch({"edit", "#", "Ke1", "c", "Ke8", "."});
  EXPECT_EQ(0, computerOpponent);
  EXPECT_EQ(whiteKing, position.board[e1 + boardOffset]);
  EXPECT_EQ(1, position.sideToMove);
}

// A search that starts while edit mode is open still owns the board: the men, the "#" and the
// "." of that sequence change nothing, nor do "epd" and "mirror", and nothing is printed.
TEST_F(PositionCommands, NothingChangesWhileASearchRuns) {
  ASSERT_EQ(1, loadEPD("r3k3/pp1n4/8/8/4P3/2N5/P6P/4K2Rb"));
  dispatch({"edit"});
  const Position before = position;
  computerOpponent = 1;
  thinking = 1;
  EXPECT_FALSE(receivedEpd("k7/8/8/8/8/8/8/K7w"));
  EXPECT_EQ("", dispatch({"#", "Qe4", "c", "Qd4", "."}));
  EXPECT_EQ(0, consoleThread.pending.editMode);   // the "." still ends the sequence
  EXPECT_EQ("", dispatch({"mirror", "epd", "k7/8/8/8/8/8/8/K7w"}));
  EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  EXPECT_EQ(1, computerOpponent);

  thinking = 0;   // once the search is over "mirror" works again
  EXPECT_NE("", dispatch({"mirror"}));
  EXPECT_EQ(whiteRook, position.board[a1 + boardOffset]);
}

}  // namespace
