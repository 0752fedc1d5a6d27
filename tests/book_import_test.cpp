// The text book import through the real binary: the value dialogue on standard input, the
// worked example's book, and texts that push the import to its edges.
#include <gtest/gtest.h>

#include <string>

#include "tests/book_support.h"
#include "tests/protocol_dialogue.h"

namespace {

const std::string shown = "The following moves are in the opening book:";
const std::string promptNoMark = "Please enter a value from a-g for moves without value (0: ignore those moves)";
const std::string invalidAnswer = "Value must be zero or in the range from a-g!";

// Returns the prompt for the mark letter.
std::string promptFor(char letter) {
  return std::string("Please enter the import value for moves with value '") + letter +
         "' (0: ignore those moves)";
}

// Returns the dialogue lines up to "Importing opening book..." for a book that held the counts.
Lines dialogueLines(int positions, int moves) {
  Lines lines = {"Current book contains " + std::to_string(positions) + " positions with " + std::to_string(moves) +
                 " moves."};
  for (char letter = 'a'; letter <= 'g'; ++letter) lines.push_back(promptFor(letter));
  lines.push_back("Please enter a value from a-g for moves with '-' (0: ignore those moves)");
  lines.push_back(promptNoMark);
  lines.push_back("If a move already exists in the book: overwrite it with new value? (y/n)");
  lines.push_back("Importing opening book...");
  return lines;
}

// Returns the tokens "importbook", name and the answers for a..g, '-', no mark and overwrite.
std::vector<std::string> importTokens(const std::string& name, const std::string& answers) {
  std::vector<std::string> tokens = {"importbook", name};
  for (char answer : answers) tokens.emplace_back(1, answer);
  return tokens;
}

// Repeats the knights' round trip g1f3 g8f6 f3g1 f6g8, which comes back to the start position.
std::string knightRounds(int rounds) {
  std::string text;
  for (int i = 0; i < rounds; ++i) text += "G1F3 G8F6 F3G1 F6G8 ";
  return text;
}

}  // namespace

TEST(BookImport, WorkedExampleThroughTheDialogue) {
  const std::string text = "1. E2E4 a E7E5 G1F3 - ;\n2- B8C6 b ;\n2. B1C3 a ;\n";
  Dialogue d({{"book.txt", text}});
  // "x" is refused and asked again; an answer ended by a carriage return and line feed counts.
  std::vector<std::string> tokens = {"importbook", "book.txt", "x", "a\r", "b", "c", "d", "e", "f", "g", "c", "d\r",
                                     "n"};
  Lines expected = dialogueLines(0, 0);
  expected.insert(expected.begin() + 2, {invalidAnswer, promptFor('a')});
  EXPECT_EQ(joined({expected, growthLines(4, 5, 4, 5, {2, 1, 1, 1, 0, 0, 0})}), d.exchange(tokens));

  // The board is the start position again; the moves stand under the positions they were played in.
  EXPECT_EQ(Lines({shown, "e2 - e4 (value a)"}), d.exchange({"showbook"}));
  d.exchange({"force", "e2e4"});
  EXPECT_EQ(Lines({shown, "e7 - e5 (value d)"}), d.exchange({"showbook"}));
  d.exchange({"e7e5"});
  EXPECT_EQ(Lines({shown, "g1 - f3 (value c)", "b1 - c3 (value a)"}), d.exchange({"showbook"}));
  d.exchange({"g1f3"});
  EXPECT_EQ(Lines({shown, "b8 - c6 (value b)"}), d.exchange({"showbook"}));

  d.exchange({"writebook", "imported.bkt"});
  EXPECT_EQ(encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}},
                        {keysAfterMoves({"e2e4"}), {{"e7", "e5", 0, 'd'}}},
                        {keysAfterMoves({"e2e4", "e7e5"}), {{"g1", "f3", 0, 'c'}, {"b1", "c3", 0, 'a'}}},
                        {keysAfterMoves({"e2e4", "e7e5", "g1f3"}), {{"b8", "c6", 0, 'b'}}}}),
            d.engine.readFile("imported.bkt"));

  // Importing again without overwriting changes nothing; with "y" the values are the new ones.
  EXPECT_EQ(joined({dialogueLines(4, 5), growthLines(0, 0, 4, 5, {2, 1, 1, 1, 0, 0, 0})}),
            d.exchange(importTokens("book.txt", "abcdefgcdn")));
  EXPECT_EQ(joined({dialogueLines(4, 5), growthLines(0, 0, 4, 5, {0, 0, 0, 0, 0, 3, 2})}),
            d.exchange(importTokens("book.txt", "fgabcdefgy")));
  EXPECT_EQ(Lines{"Error: file does not exist!"}, d.exchange({"importbook", "absent.txt"}));
  EXPECT_EQ(0, d.quit());
}

TEST(BookImportRobust, DeepLinesShortLinesAndPromotions) {
  const std::string text =
      // 252 plies come back to the start position; the stack then holds three more moves.
      "1. " + knightRounds(63) + "E2E4 a E7E5 a D2D4 a D7D5 a ;\n"
      "1. D2D4 a ;\n"
      " 1 E2E4 a ;\n"
      "1. C2C4 b C7C5 b G1F3 b B8C6 b B1C3 b ;\r\n"
      "1. B2B3 b\n"
      "1. E2E4/Q c ;\n"
      "\n"
      "0. A2A4 a ;\n"
      "no number A2A4 a ;\n"
      "1. H2H4 a G7G5 a H4G5 a H7H6 a G5H6 a F8G7 a H6G7 a G8F6 a G7H8 a ;\n"
      "5. G7H8/N b ;\n"
      // Black's 2nd move after a longer line: back to ply 3, Black to move.
      "2- G8F6 c ;";
  Dialogue d({{"book.txt", text}});
  // Moves without a mark are played but not stored.
  EXPECT_EQ(joined({dialogueLines(0, 0), growthLines(15, 21, 15, 21, {13, 7, 1, 0, 0, 0, 0})}),
            d.exchange(importTokens("book.txt", "abcdefgc0n")));
  EXPECT_EQ(Lines({shown, "e2 - e4 (value a)", "d2 - d4 (value a)", "c2 - c4 (value b)", "b2 - b3 (value b)",
                   "h2 - h4 (value a)"}),
            d.exchange({"showbook"}));
  // The move beyond ply 255 was skipped.
  d.exchange({"force", "e2e4", "e7e5"});
  EXPECT_EQ(Lines({shown, "d2 - d4 (value a)"}), d.exchange({"showbook"}));
  d.exchange({"d2d4"});
  EXPECT_EQ(Lines{"No moves for this position in the opening book!"}, d.exchange({"showbook"}));
  d.exchange({"new", "force", "h2h4", "g7g5", "h4g5"});
  EXPECT_EQ(Lines({shown, "h7 - h6 (value a)", "g8 - f6 (value c)"}), d.exchange({"showbook"}));
  // A promotion without a letter keeps the queen; "/N" stores the knight.
  d.exchange({"writebook", "deep.bkt"});
  const std::string written = d.engine.readFile("deep.bkt");
  EXPECT_NE(std::string::npos, written.find(moveBytes({"g7", "h8", 0xE1, 'a'}) + moveBytes({"g7", "h8", 0x89, 'b'})));
  EXPECT_EQ(0, d.quit());
}

TEST(BookImportRobust, BadPromotionLetterEndsTheProcess) {
  const std::string text = "1. H2H4 a G7G5 a H4G5 a H7H6 a G5H6 a F8G7 a H6G7 a G8F6 a G7H8/K a ;\n";
  Session engine({{"book.txt", text}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  for (const std::string& token : importTokens("book.txt", "abcdefgcdn")) engine.send(token);
  EXPECT_EQ(1, engine.waitForExit());
  ASSERT_FALSE(engine.lines().empty());
  EXPECT_EQ("Error in importTextBook(): promotion error!", engine.lines().back());
  const std::string log = engine.readFile("tovikcom.log");
  EXPECT_NE(std::string::npos, log.find("Engine: \nError in importTextBook(): promotion error!\n"));
}

TEST(BookImportRobust, InputClosedDuringTheDialogueEndsTheEngine) {
  for (const char* answers : {"ab", "abcdefgcd"}) {
    SCOPED_TRACE(answers);
    Session engine({{"book.txt", "1. E2E4 a ;\n"}});
    ASSERT_TRUE(engine.waitForLine("-white to move"));
    for (const std::string& token : importTokens("book.txt", answers)) engine.send(token);
    engine.closeInput();
    EXPECT_EQ(0, engine.waitForExit());
    for (const std::string& line : engine.lines()) EXPECT_NE("Importing opening book...", line);
  }
}

TEST(BookImportRobust, LineThatTakesAKingIsPlayedThrough) {
  // The king's safety is not tested: Black leaves its king en prise, White takes it, and the line
  // goes on with Black's men on a board without a Black king.
  const std::string text =
      "1. E2E4 a F7F6 a D1H5 a A7A6 a H5E8 a B8C6 a E1E2 a C6D4 a E2D3 a D4C2 a D3C2 a ;\n1. D2D4 a ;\n";
  Dialogue d({{"book.txt", text}});
  EXPECT_EQ(joined({dialogueLines(0, 0), growthLines(11, 12, 11, 12, {12, 0, 0, 0, 0, 0, 0})}),
            d.exchange(importTokens("book.txt", "abcdefgcdn")));
  EXPECT_EQ(Lines({shown, "e2 - e4 (value a)", "d2 - d4 (value a)"}), d.exchange({"showbook"}));
  EXPECT_EQ(0, d.quit());
}
