// The book commands through the real binary, line by line: adding, re-valuing, showing and
// removing moves, their error texts, promotions and castling, and what a running search allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/book_support.h"
#include "tests/protocol_dialogue.h"

namespace {

const Lines none = {};
const std::string shown = "The following moves are in the opening book:";
const std::string nothingShown = "No moves for this position in the opening book!";

}  // namespace

TEST(BookCommands, AddShowRemoveAndTheirErrors) {
  Dialogue d;
  EXPECT_EQ(growthLines(1, 1, 1, 1, {1, 0, 0, 0, 0, 0, 0}), d.exchange({"addmove", "e2e4a"}));
  EXPECT_EQ(growthLines(0, 0, 1, 1, {0, 1, 0, 0, 0, 0, 0}), d.exchange({"addmove", "e2e4b"}));
  EXPECT_EQ(Lines({shown, "e2 - e4 (value b)"}), d.exchange({"showbook"}));

  // The checks run in their order: squares, promotion, value, legality.
  struct Refusal {
    const char* command;
    const char* token;
    const char* text;
  };
  const Refusal refusals[] = {
      {"addmove", "e2e5a", "error in receivedAddMove: illegal move!"},
      {"addmove", "e2e4", "error in receivedAddMove: value out of range!"},
      {"addmove", "e2e4h", "error in receivedAddMove: value out of range!"},
      {"addmove", "z9z9a", "error in receivedAddMove: coordinates out of range!"},
      {"addmove", "e2", "error in receivedAddMove: coordinates out of range!"},
      {"addmove", "e2e9a", "error in receivedAddMove: coordinates out of range!"},
      {"addmove", "i2i4a", "error in receivedAddMove: illegal move!"},   // inside 0..119, off the board
      {"rmmove", "z9z9", "error in receivedRMMove: coordinates out of range!"},
      {"rmmove", "d2d4", "error in receivedRMMove: move not found in book!"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Lines{r.text}, d.exchange({r.command, r.token})) << r.token;

  // Removing the last move removes the position.
  EXPECT_EQ(sizeLines(0, 0, {0, 0, 0, 0, 0, 0, 0}), d.exchange({"rmmove", "e2e4"}));
  EXPECT_EQ(Lines{"error in receivedRMMove: move not found in book!"}, d.exchange({"rmmove", "e2e4"}));
  EXPECT_EQ(Lines{nothingShown}, d.exchange({"showbook"}));

  // The moves that remain keep their order, also after a real move into another position.
  d.exchange({"addmove", "g1f3c", "addmove", "e2e4a", "addmove", "d2d4b"});
  EXPECT_EQ(sizeLines(1, 2, {0, 1, 1, 0, 0, 0, 0}), d.exchange({"rmmove", "e2e4"}));
  EXPECT_EQ(Lines({shown, "g1 - f3 (value c)", "d2 - d4 (value b)"}), d.exchange({"showbook"}));
  d.exchange({"force", "d2d4"});
  EXPECT_EQ(Lines{nothingShown}, d.exchange({"showbook"}));
  EXPECT_EQ(growthLines(1, 1, 2, 3, {0, 1, 1, 0, 0, 0, 1}), d.exchange({"addmove", "g8f6g"}));
  EXPECT_EQ(Lines({shown, "g8 - f6 (value g)"}), d.exchange({"showbook"}));
  EXPECT_EQ(0, d.quit());
}

TEST(BookCommands, PromotionsAndCastling) {
  Dialogue d;
  d.exchange({"force", "epd", "k7/4P3/8/8/8/8/8/4K2Rw"});
  // An under-promotion is stored with its own piece although it matched the queen record.
  EXPECT_EQ(growthLines(1, 1, 1, 1, {0, 1, 0, 0, 0, 0, 0}), d.exchange({"addmove", "e7e8Nb"}));
  EXPECT_EQ(Lines{"error in receivedAddMove: promotion error!"}, d.exchange({"addmove", "e7e8a"}));
  EXPECT_EQ(Lines{"error in receivedAddMove: promotion error!"}, d.exchange({"addmove", "e7e8qa"}));
  EXPECT_EQ(Lines{"error in receivedRMMove: promotion error!"}, d.exchange({"rmmove", "e7e8"}));
  EXPECT_EQ(Lines{"error in receivedRMMove: move not found in book!"}, d.exchange({"rmmove", "e7e8Q"}));
  // Castling is accepted through the castle flag and stored as the king's move.
  EXPECT_EQ(growthLines(0, 1, 1, 2, {1, 1, 0, 0, 0, 0, 0}), d.exchange({"addmove", "e1g1a"}));
  EXPECT_EQ(Lines({shown, "e7 - e8 (value b)", "e1 - g1 (value a)"}), d.exchange({"showbook"}));
  EXPECT_EQ(sizeLines(1, 1, {1, 0, 0, 0, 0, 0, 0}), d.exchange({"rmmove", "e7e8N"}));

  // The stored bytes: the rook's code, and castling as e1g1.
  d.exchange({"addmove", "e7e8Rc"});
  d.exchange({"writebook", "promotions.bkt"});
  const StoredPosition white = {keysOfSetup("k7/4P3/8/8/8/8/8/4K2Rw"),
                                 {{"e1", "g1", 0, 'a'}, {"e7", "e8", 0xA1, 'c'}}};
  EXPECT_EQ(encodeBook({white}), d.engine.readFile("promotions.bkt"));

  // Black's pawn on its 2nd rank promotes with Black's codes; Black's rook on h2 reads no letter.
  const std::string black = "4k3/8/8/8/8/8/3p3r/K7b";
  d.exchange({"epd", black});
  EXPECT_EQ(growthLines(1, 1, 2, 3, {2, 0, 1, 0, 0, 0, 0}), d.exchange({"addmove", "d2d1Qa"}));
  EXPECT_EQ(Lines{"error in receivedAddMove: promotion error!"}, d.exchange({"addmove", "d2d1a"}));
  EXPECT_EQ(growthLines(0, 1, 2, 4, {3, 0, 1, 0, 0, 0, 0}), d.exchange({"addmove", "h2h1a"}));
  d.exchange({"writebook", "black.bkt"});
  EXPECT_EQ(encodeBook({white, {keysOfSetup(black), {{"d2", "d1", 0xE2, 'a'}, {"h2", "h1", 0, 'a'}}}}),
            d.engine.readFile("black.bkt"));
  EXPECT_EQ(Lines{"error in receivedRMMove: promotion error!"}, d.exchange({"rmmove", "d2d1"}));
  EXPECT_EQ(sizeLines(2, 3, {2, 0, 1, 0, 0, 0, 0}), d.exchange({"rmmove", "h2h1"}));
  EXPECT_EQ(sizeLines(1, 2, {1, 0, 1, 0, 0, 0, 0}), d.exchange({"rmmove", "d2d1Q"}));
  EXPECT_EQ(0, d.quit());
}

TEST(BookCommands, DuringASearchOnlyStatisticsAnswer) {
  Dialogue d;
  d.exchange({"sd", "60"});
  d.engine.send("go");
  ASSERT_TRUE(d.engine.waitForMatch("^Hauptvariante", shortSearchCpu));
  const size_t before = d.engine.lines().size();
  for (const char* token : {"showbook", "addmove", "e2e4a", "rmmove", "e2e4", "writebook", "during.bkt", "importbook",
                            "during.txt", "bookstats"})
    d.engine.send(token);
  ASSERT_TRUE(d.engine.waitForMatch("moves with value g$", 20000));
  d.engine.send("?");
  ASSERT_TRUE(d.engine.waitForMatch("^move ", 20000));
  const Lines& lines = d.engine.lines();
  const Lines statistics = statisticsLines({0, 0, 0, 0, 0, 0, 0});
  const auto found = std::search(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                 statistics.begin(), statistics.end());
  EXPECT_NE(lines.end(), found);
  for (size_t i = before; i < lines.size(); ++i) {
    EXPECT_NE(shown, lines[i]);
    EXPECT_NE(nothingShown, lines[i]);
    EXPECT_EQ(std::string::npos, lines[i].find("Book contains")) << lines[i];
    EXPECT_EQ(std::string::npos, lines[i].find("opening-book")) << lines[i];
    EXPECT_EQ(std::string::npos, lines[i].find("error in")) << lines[i];
    EXPECT_EQ(std::string::npos, lines[i].find("Error")) << lines[i];
  }
  EXPECT_FALSE(d.engine.fileExists("during.bkt"));
  EXPECT_EQ(0, d.quit());
}
