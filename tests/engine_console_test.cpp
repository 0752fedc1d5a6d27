// Garbage on the console (random bytes, over-long tokens, floods of unknown tokens and of moves)
// never crashes or hangs the engine, and the log holds the whole dialogue in order.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/protocol_dialogue.h"

namespace {

const Lines startBoard = boardLines(startPlacement, true);

// Tokens that end any pending argument and any edit mode that garbage may have started.
const std::vector<std::string> settleTokens = {"zz", "zz", "zz", "zz", ".", "zz", "zz", "zz", "zz"};

// Splits a log into its entries: (true for "Console: ", the text).
std::vector<std::pair<bool, std::string>> logEntries(const std::string& log) {
  std::vector<std::pair<bool, std::string>> entries;
  size_t at = 0;
  while (at < log.size()) {
    const size_t lineEnd = log.find('\n', at);
    const std::string header = log.substr(at, lineEnd - at);
    if (header != "Console: " && header != "Engine: ") {
      ADD_FAILURE() << "not an entry header at " << at << ": " << header;
      return entries;
    }
    // The text runs up to the line end before the next header (or the end of the log).
    size_t next = lineEnd + 1;
    size_t textEnd = std::string::npos;
    for (size_t scan = next; scan <= log.size();) {
      if (scan == log.size() || log.compare(scan, 10, "Console: \n") == 0 ||
          log.compare(scan, 9, "Engine: \n") == 0) {
        textEnd = scan - 1;
        break;
      }
      const size_t nl = log.find('\n', scan);
      scan = nl == std::string::npos ? log.size() : nl + 1;
    }
    entries.emplace_back(header == "Console: ", log.substr(next, textEnd - next));
    at = textEnd + 1;
  }
  return entries;
}

}  // namespace

TEST(RobustnessProtocol, GarbageInputNeverCrashesOrHangs) {
  Dialogue d;
  ASSERT_EQ(Lines{}, d.exchange({"force"}));

  // Random bytes, whitespace and NUL included, from a fixed seed.
  std::mt19937 random(20051);
  std::string bytes(64 * 1024, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xff);
  d.engine.sendRaw(bytes + "\n");
  d.exchange(settleTokens);

  // Over-long tokens of every kind: plain, move-like, castling-like, numbers, arguments.
  const std::string longText(5000, 'a');
  const std::string longNumber(5000, '9');
  std::string longPlacement;
  while (longPlacement.size() < 5000) longPlacement += "8/";
  d.exchange({longText, "e2e4" + std::string(5000, 'q'), "undo", "O-O" + std::string(5000, '-'),
              "level", longNumber, "-" + longNumber, longNumber, "time", longNumber, "sd",
              longNumber, "epd", longPlacement, "epd", std::string(startPlacement) + "w" + longText,
              "edit", "K" + longText, "Ke1" + longText, ".", "%s%n" + longText});
  d.exchange(settleTokens);

  // A flood of unknown tokens.
  std::string flood;
  for (int i = 0; i < 20000; ++i) flood += "unknown" + std::to_string(i) + (i % 7 ? " " : "\n");
  d.engine.sendRaw(flood);

  EXPECT_EQ(joined({startBoard, startBoard}), d.exchange({"new", "force", "undo"}));
  EXPECT_EQ(0, d.quit());
}

TEST(RobustnessProtocol, EndlessGameIsRefusedBeforeTheUndoStackRunsOut) {
  Dialogue d;
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  // 12,004 plies: the record takes 12,000, and the first move beyond is refused (the three after
  // it are not moves of the side to move and are ignored).
  std::vector<std::string> dance = {"force"};
  for (int i = 0; i < 3001; ++i) {
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) dance.push_back(move);
  }
  EXPECT_EQ(Lines{"Illegal move (game too long): g1f3"}, d.exchange(dance));
  // The engine asked to move claims a draw instead of staying silent.
  EXPECT_EQ(Lines{"1/2-1/2 {Game too long}"}, d.exchange({"go"}));
  // Taking moves back makes room again (the knight's move back home is accepted), and a new
  // game starts afresh. In force mode, so that no search of the engine's own move starts.
  EXPECT_EQ(Lines{}, d.exchange({"force", "remove", "f3g1", "new", "force", "e2e4"}));
  ASSERT_EQ(featureLines, d.exchange({"xboard"}));
  EXPECT_EQ(startBoard, d.exchange({"undo"}));
  EXPECT_EQ(0, d.quit());
}

TEST(ProtocolLog, HoldsEveryTokenAndEveryTextInOrder) {
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  const std::vector<std::string> tokens = {"xboard", "%s%n", "epd", "k7/8/8/8/8/8/8/K7b",
                                           "eval", "xboard", "force", "a8a7", "quit"};
  for (const std::string& token : tokens) engine.send(token);
  ASSERT_EQ(0, engine.waitForExit());

  const auto entries = logEntries(engine.readFile("tovikcom.log"));
  std::vector<std::string> logged;
  std::string engineTexts;
  std::string kinds;
  for (const auto& [fromConsole, text] : entries) {
    if (fromConsole) logged.push_back(text);
    else engineTexts += text + "\n";
    kinds += fromConsole ? 'C' : 'E';
  }
  // Every token, every engine text (standard output is exactly their sequence), and each
  // answer right after the token that asked for it.
  EXPECT_EQ(tokens, logged);
  EXPECT_EQ(engine.output(), engineTexts);
  EXPECT_EQ("EEEECECCCECECECCEEC", kinds);
  ASSERT_EQ(19u, entries.size());
  EXPECT_EQ("feature myname=\"Tovik 2.83\" sigint=0\nfeature variants=\"normal,fischerandom\"",
            entries[5].second);
  // The printout is one text: the eight ranks, an empty line and the side line, each ended.
  const Lines board = boardLines("k7/8/8/8/8/8/8/K7", false);
  std::string boardText;
  for (size_t i = 0; i + 1 < board.size(); ++i) boardText += board[i] + "\n";
  EXPECT_EQ(boardText, entries[9].second);
  EXPECT_EQ("1/2-1/2 {Draw by insufficient material}", entries[16].second);
  EXPECT_EQ(0u, entries[11].second.rfind("Evaluation is ", 0));
}
