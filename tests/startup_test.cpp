// Start-up, console input, output path and dialogue log, through the real binary.
#include <gtest/gtest.h>

#include "tests/session.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> startBoard = {
    "rnbqkbnr", "pppppppp", "xXxXxXxX", "XxXxXxXx", "xXxXxXxX",
    "XxXxXxXx", "PPPPPPPP", "RNBQKBNR", "",         "-white to move"};

// Returns the board text as the log holds it: one entry, the printout and its line end.
std::string boardLogEntry() {
  std::string entry = "Engine: \n";
  for (const std::string& line : startBoard) entry += line + "\n";
  return entry + "\n";
}

// Checks the first stdout lines of a start without book; returns the banner line.
std::string expectStartLines(const Session& engine) {
  const std::vector<std::string>& lines = engine.lines();
  EXPECT_GE(lines.size(), 14u) << engine.output();
  if (lines.size() < 14) return "";
  EXPECT_EQ(lines[0], "No opening book found...");
  EXPECT_NE(lines[1].find("2.83"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("2005"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "");
  for (size_t i = 0; i < startBoard.size(); ++i) EXPECT_EQ(lines[3 + i], startBoard[i]) << i;
  EXPECT_EQ(lines[13], "");   // the output path's line end after the printout
  return lines[1];
}

std::string consoleEntry(const std::string& token) { return "Console: \n" + token + "\n"; }

}  // namespace

TEST(Startup, PrintsBannerAndBoardAndLogsTheDialogueExactly) {
  Session engine({{"tovikcom.log", "stale lines of an earlier run\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  // Blanks, tabs and line ends all separate tokens; a token is logged, never echoed.
  engine.sendRaw("level  40\t5\r\n\n0 \v\fquit\n");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(engine.waitForExit(), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            promptReplySeconds);

  const std::string banner = expectStartLines(engine);
  EXPECT_EQ(engine.lines().size(), 14u) << engine.output();
  EXPECT_EQ(engine.readFile("tovikcom.log"),
            "Engine: \nNo opening book found...\n"
            "Engine: \n" + banner + "\n"
            "Engine: \n\n" +
                boardLogEntry() + consoleEntry("level") + consoleEntry("40") + consoleEntry("5") +
                consoleEntry("0") + consoleEntry("quit"));
}

TEST(Startup, WriteLogFileZeroLeavesAnEmptyLogAndTheConsoleUnchanged) {
  Session engine({{"settings.ini", "writeLogFile=0\r\n"}, {"tovikcom.log", "stale\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
  expectStartLines(engine);
  EXPECT_TRUE(engine.fileExists("tovikcom.log"));
  EXPECT_EQ(engine.readFile("tovikcom.log"), "");
}

// Input that arrives before the board, the end of input included, waits until the board is out.
TEST(Startup, InputBeforeTheBoardIsHandledAfterIt) {
  struct Case {
    const char* name;
    const char* input;
    const char* loggedTokens;
  };
  const Case cases[] = {
      {"tokens then quit", "first second\nquit\n", "Console: \nfirst\nConsole: \nsecond\nConsole: \nquit\n"},
      {"end of input at once", "", ""},
      {"last token without line end", "last", "Console: \nlast\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session engine;
    engine.sendRaw(c.input);
    engine.closeInput();
    EXPECT_EQ(engine.waitForExit(), 0);
    const std::string banner = expectStartLines(engine);
    EXPECT_EQ(engine.lines().size(), 14u) << engine.output();
    const std::string log = engine.readFile("tovikcom.log");
    const std::string startEntries = "Engine: \nNo opening book found...\nEngine: \n" + banner +
                                     "\nEngine: \n\n" + boardLogEntry();
    EXPECT_EQ(log, startEntries + c.loggedTokens);
  }
}

TEST(StartupRobust, OverlongTokenIsCutAndItsRestSkipped) {
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.sendRaw(std::string(1023, 'a') + std::string(3000, 'b') + "\tquit\n");
  EXPECT_EQ(engine.waitForExit(), 0);
  const std::string log = engine.readFile("tovikcom.log");
  EXPECT_NE(log.find(boardLogEntry() + consoleEntry(std::string(1023, 'a')) + consoleEntry("quit")),
            std::string::npos)
      << log.substr(log.size() > 200 ? log.size() - 200 : 0);
}

// A table that does not fit the memory stops start-up with one line naming it, exit code 1.
TEST(StartupNoSanitize, TableTooLargeForMemoryEndsStartUpWithMessage) {
  SessionOptions options;
  options.addressSpaceLimit = 4ull << 30;
  Session engine({{"settings.ini", "nHashTables=-1\n"}}, options);   // 2^31 slots, 24 GiB
  EXPECT_EQ(engine.waitForExit(), 1);
  ASSERT_EQ(engine.lines().size(), 2u) << engine.output();
  EXPECT_EQ(engine.lines()[0], "No opening book found...");
  EXPECT_EQ(engine.lines()[1],
            "Not enough memory for the transposition table: 2147483648 entries, 25769803776 bytes");
  EXPECT_EQ(engine.readFile("tovikcom.log"),
            "Engine: \nNo opening book found...\nEngine: \n" + engine.lines()[1] + "\n");
}
