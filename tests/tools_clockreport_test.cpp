// The clock report over time-stamped dialogue records, as the games tests write them: each move's
// own time, from reading the move it answers to sending its own, held against the hard limit and
// the clock, game by game over the records of two engine starts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

const char* const twoStarts =
    TOVIK_TEST_DATA "/clockreport-start1.log " TOVIK_TEST_DATA "/clockreport-start2.log";

// Runs clockreport, which is built beside the engine, on one game of the fixture records;
// returns its exit code (-1 when it did not exit) and puts what it printed into output.
int runClockReport(int game, std::string& output, const std::string& records = twoStarts) {
  std::string tool = TOVIK_BINARY;
  tool = tool.substr(0, tool.rfind('/') + 1) + "clockreport";
  const std::string command =
      "'" + tool + "' --game " + std::to_string(game) + " " + records + " 2>&1";
  output.clear();
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The four games run on clocks at or below the floor the budget keeps, where the hard limit is
// near 0, so that the allowance of 0.1 s and the clock decide. Game 2's record holds the engine's
// move before the move it answers, as two copiers appending at once may leave it: the stamps
// give the order. Games 3 and 4 end while the engine searches, as a flag ends them.
TEST(ClockReportOwnTime, OverrunsOfTheEngineApartFromLossesChargedByTheInterface) {
  struct Case {
    int game;
    int exitCode;   // 2: the engine overran
    const char* result;
    const char* verdict;
  };
  const Case cases[] = {
      // Within the allowance over its limit and within its clock, the second move after the
      // opponent's move.
      {1, 0, "game 1: result 1/2-1/2 {Draw agreed}", "engine overruns 0 of 2 moves"},
      // 0.17 s on a clock of 0.20 s: beyond its limit by more than the allowance.
      {2, 2, "game 2: result 1-0 {Black resigns}", "overrun: move 1: own time 0.17 s, hard limit"},
      // Still searching after 0.07 s on a clock of 0.05 s: beyond its clock, though within the
      // allowance over its limit.
      {3, 2, "game 3: result 0-1 {White loses on time}",
       "overrun: move 1: own time 0.07 s when the game ended"},
      // Charged 0.90 s for a move of 0.05 s and flagged 0.03 s into the next: the interface's.
      {4, 0, "game 4: result 0-1 {White loses on time}",
       "last move 2: own time 0.03 s when the game ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("game " + std::to_string(c.game));
    std::string output;
    EXPECT_EQ(runClockReport(c.game, output), c.exitCode) << output;
    EXPECT_NE(output.find(c.result), std::string::npos) << output;
    EXPECT_NE(output.find(c.verdict), std::string::npos) << output;
  }
}

// A ponder hit goes on with the plan its ponder search made at its start, from the clock the
// engine then had, and its limit counts from that start. Game 1: the engine's clock then (53.90
// s) plans just over a second, not halved (limit 1.50 s), while the interface's clock at the hit
// (53.84 s) would halve it (0.75 s): the move 1.15 s after the hit is in time. Game 2: the hit
// comes 0.25 s into a ponder with a limit of 0.42 s, and the move 0.40 s after the hit is late.
// Game 3: without "hard" no ponder search runs, and the same move is counted from the hit.
TEST(ClockReportOwnTime, PonderHitsAreHeldAgainstThePlanOfThePondersStart) {
  struct Case {
    int game;
    int exitCode;
    const char* verdict;
  };
  const Case cases[] = {
      {1, 0, "engine overruns 0 of 2 moves"},
      {2, 2, "overrun: move 2: own time 0.40 s, hard limit 0.42 s from the ponder's start"},
      {3, 0, "engine overruns 0 of 2 moves"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("game " + std::to_string(c.game));
    std::string output;
    EXPECT_EQ(runClockReport(c.game, output, TOVIK_TEST_DATA "/clockreport-ponderhit.log"), c.exitCode)
        << output;
    EXPECT_NE(output.find(c.verdict), std::string::npos) << output;
  }
}

}  // namespace
