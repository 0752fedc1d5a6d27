// The main loop through the real binary: clocked replies, pondering with hits and misses, and
// commands that stop a search or a ponder search.
#include <gtest/gtest.h>

#include "tests/session.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;

const Lines startBoard = {"rnbqkbnr", "pppppppp", "xXxXxXxX", "XxXxXxXx", "xXxXxXxX",
                          "XxXxXxXx", "PPPPPPPP", "RNBQKBNR", "",         "-white to move"};

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Starts an engine and waits for its start-up board.
void waitForStart(Session& engine) { ASSERT_TRUE(engine.waitForLine("-white to move")); }

// Sends each token as a line of its own.
void sendAll(Session& engine, const std::vector<std::string>& tokens) {
  for (const std::string& token : tokens) engine.send(token);
}

// Returns the index of the last line starting with prefix, or -1.
int lastLineStartingWith(const Session& engine, const std::string& prefix) {
  const Lines& lines = engine.lines();
  for (int i = static_cast<int>(lines.size()) - 1; i >= 0; --i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
  return -1;
}

// Returns the ten lines of the board printed from line index first on.
Lines boardAt(const Session& engine, int first) {
  const Lines& lines = engine.lines();
  if (first < 0 || first + 10 > static_cast<int>(lines.size())) return {};
  return Lines(lines.begin() + first, lines.begin() + first + 10);
}

// Returns the board lines that end at the side line of index sideLine.
Lines boardEndingAt(const Session& engine, int sideLine) { return boardAt(engine, sideLine - 9); }

// Tells whether any line after index from starts with prefix.
bool anyLineAfter(const Session& engine, int from, const std::string& prefix) {
  const Lines& lines = engine.lines();
  for (size_t i = static_cast<size_t>(from) + 1; i < lines.size(); ++i)
    if (lines[i].compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// In console mode: the predicted reply, the second move of the last variation before the move.
std::string predictedReplyBefore(const Session& engine, int moveLine) {
  const Lines& lines = engine.lines();
  for (int i = moveLine - 1; i >= 0; --i) {
    if (lines[i].compare(0, 13, "Hauptvariante") != 0) continue;
    const size_t colon = lines[i].find(": ");
    if (colon == std::string::npos || lines[i].size() < colon + 11) return "";
    return lines[i].substr(colon + 7, 4);
  }
  return "";
}

// A Black reply to White's first move that differs from the predicted one.
std::string otherFirstReply(const std::string& predicted) {
  return predicted == "g8f6" ? "b8c6" : "g8f6";
}

// The engine has played White's first move in console mode and now ponders on the predicted
// reply; returns the board after the move and the predicted reply.
struct PonderStart {
  Lines boardAfterMove;
  std::string predicted;
};

PonderStart startConsolePondering(Session& engine, const std::vector<std::string>& setup) {
  PonderStart result;
  waitForStart(engine);
  sendAll(engine, setup);
  engine.send("go");
  if (!engine.waitForMatch("^move ", shortSearchCpu)) return result;
  const int moveLine = lastLineStartingWith(engine, "move ");
  if (!engine.waitForLine("-black to move")) return result;
  result.boardAfterMove = boardAt(engine, moveLine + 1);
  result.predicted = predictedReplyBefore(engine, moveLine);
  // The ponder search prints its own variations.
  if (!engine.waitForMatch("^Hauptvariante", shortSearchCpu)) result.predicted.clear();
  return result;
}

// ---- Clocked replies -------------------------------------------------------------------------

struct ClockCase {
  const char* name;
  std::vector<std::string> tokens;
  double hardLimitSeconds;   // the planned time times 1.5
};

// The clock is read from the engine's own thinking lines (times in centiseconds): a line can
// come only just after the hard limit, which the search reads every few dozen nodes; but a busy
// machine can hold the engine off the processor for a while at any moment: hence the slack.
TEST(MainLoopClock, RepliesWithinTheBudgetOfTheLevel) {
  constexpr double pollSlack = 3.0;
  const ClockCase cases[] = {
      // 9.375 s planned.
      {"40 moves in 5 minutes", {"level 40 5 0", "time 30000"}, 14.06},
      // About 0.045 s planned with the fine clock poll.
      {"5 s left of 2 minutes", {"level 0 2 0", "time 500"}, 0.0675},
      // No time at all: the first iteration still gives a move. A later one may still start
      // while the clock shows the start's millisecond (the elapsed-time rule's rounding can
      // leave a tiny negative difference), but none once a reading has moved on.
      {"no base time", {"level 0 0 0"}, 0.0},
  };
  const std::regex thinkingLine("^([0-9]+) -?[0-9]+ ([0-9]+) -?[0-9]+ ");
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session engine;
    waitForStart(engine);
    engine.send("xboard");
    // A first search touches the tables; how long that takes is tested on its own. No ponder
    // search follows it, whose lines would mix with those of the search under test.
    sendAll(engine, {"easy", "sd 1", "go"});
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu));
    engine.send("new");
    sendAll(engine, c.tokens);
    const size_t before = engine.lines().size();
    const auto started = Clock::now();
    engine.send("go");
    ASSERT_TRUE(engine.waitForMatch("^move [a-h][1-8][a-h][1-8]", shortSearchCpu)) << engine.output();
    // A stuck clock shows here; the bound is wide since a loaded machine delays the pipes.
    EXPECT_LT(secondsSince(started), c.hardLimitSeconds + 10.0);
    int lastDepth = 0;
    for (size_t i = before; i < engine.lines().size(); ++i) {
      std::smatch fields;
      if (!std::regex_search(engine.lines()[i], fields, thinkingLine)) continue;
      lastDepth = std::stoi(fields[1].str());
      EXPECT_LE(std::stoi(fields[2].str()), (c.hardLimitSeconds + pollSlack) * 100) << engine.lines()[i];
    }
    EXPECT_GE(lastDepth, 1) << engine.output();
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
  }
}

struct ShortClockCase {
  const char* name;
  const char* position;            // the epd argument
  std::vector<std::string> moves;  // the answers that play or parry the mate
};

// Plays one move of a game in one minute from position with the given clock (centiseconds) in
// a fresh engine; returns the deepest depth among its thinking lines and the move played.
std::pair<int, std::string> playWithShortClock(const char* position, const char* clock) {
  Session engine;
  waitForStart(engine);
  engine.send("xboard");
  // A first search touches the tables, which would eat into the milliseconds under test.
  sendAll(engine, {"sd 1", "go"});
  if (!engine.waitForMatch("^move ", shortSearchCpu)) return {0, ""};
  sendAll(engine, {"new", "force", std::string("epd ") + position, "level 0 1 0", "post",
                   std::string("time ") + clock, "otim 6000"});
  const size_t before = engine.lines().size();
  engine.send("go");
  if (!engine.waitForMatch("^move [a-h][1-8][a-h][1-8]", shortSearchCpu)) return {0, ""};
  const std::regex thinkingLine("^([0-9]+) -?[0-9]+ [0-9]+ [0-9]+ ");
  int deepest = 0;
  for (size_t i = before; i < engine.lines().size(); ++i) {
    std::smatch fields;
    if (std::regex_search(engine.lines()[i], fields, thinkingLine))
      deepest = std::max(deepest, std::stoi(fields[1].str()));
  }
  const std::string played = engine.lines()[lastLineStartingWith(engine, "move ")].substr(5, 4);
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
  return {deepest, played};
}

// Seconds left of a game in one minute: the hard limit still lets the search see a mate in one,
// for the side that mates and for the side that must parry it (depth 1 plays neither; the mate
// shows once the reply is searched). The search gets milliseconds: one that gets them reaches
// depth 5 or more in these small positions, one stopped at its first clock reading (64 nodes)
// stays at depth 3 or below. A try that stays below depth 5 was starved by a busy machine and
// is repeated in a fresh engine (whose tables know nothing of the try before); a cap of 0 fails
// every try.
TEST(MainLoopClock, SecondsLeftInSuddenDeathStillSeeAMateInOne) {
  constexpr int tries = 8;
  constexpr int searchedDepth = 5;
  const ShortClockCase positions[] = {
      {"c1c8 mates", "k7/pp6/8/8/8/8/5PPP/2R3K1w", {"c1c8"}},
      // A flight square for the king, a guard of b8 or a king that steps off the back rank.
      {"b1b8 would mate",
       "r5k1/5ppp/8/8/8/8/5PPP/1R4K1b",
       {"f7f6", "f7f5", "g7g6", "g7g5", "h7h6", "h7h5", "g8f8", "a8c8", "a8d8", "a8e8", "a8f8"}},
  };
  for (const ShortClockCase& c : positions) {
    for (const char* clock : {"370", "200", "100"}) {
      SCOPED_TRACE(std::string(c.name) + ", time " + clock);
      std::pair<int, std::string> result;
      for (int attempt = 0; attempt < tries && result.first < searchedDepth; ++attempt)
        result = playWithShortClock(c.position, clock);
      EXPECT_GE(result.first, searchedDepth) << tries << " tries, the last to depth " << result.first;
      if (result.first < searchedDepth) continue;
      EXPECT_NE(std::find(c.moves.begin(), c.moves.end(), result.second), c.moves.end())
          << result.second << " at depth " << result.first;
    }
  }
}

// ---- Pondering ---------------------------------------------------------------------------------

TEST(MainLoopPonder, UndoWhilePonderingShowsTheBoardWithoutThePredictedReply) {
  Session engine;
  const PonderStart start = startConsolePondering(engine, {"hard", "sd 3"});
  ASSERT_FALSE(start.predicted.empty()) << engine.output();
  const int before = static_cast<int>(engine.lines().size());
  engine.send("undo");
  // First the ponder search ends and its reply is taken back, then undo takes the move back.
  ASSERT_TRUE(engine.waitForLine("-black to move"));
  const int afterPonder = lastLineStartingWith(engine, "-black to move");
  EXPECT_GE(afterPonder, before);
  EXPECT_EQ(boardEndingAt(engine, afterPonder), start.boardAfterMove);
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  EXPECT_EQ(boardEndingAt(engine, lastLineStartingWith(engine, "-white to move")), startBoard);
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is"));
  EXPECT_FALSE(anyLineAfter(engine, before, "move "));
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

TEST(MainLoopPonder, EasyPlaysNoPredictedReply) {
  Session engine;
  waitForStart(engine);
  sendAll(engine, {"hard", "easy", "sd 3", "go"});
  ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu));
  const int moveLine = lastLineStartingWith(engine, "move ");
  engine.send("eval");   // answered only while no search runs
  ASSERT_TRUE(engine.waitForMatch("^Evaluation is"));
  EXPECT_FALSE(anyLineAfter(engine, moveLine, "Hauptvariante"));
  engine.send("undo");
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  EXPECT_EQ(boardEndingAt(engine, lastLineStartingWith(engine, "-white to move")), startBoard);
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

// When the predicted reply mates the engine there is nothing to ponder on: the reply stays off
// the board, so "undo" takes back the engine's own move.
TEST(MainLoopPonder, NoPonderingOnAReplyThatMatesTheEngine) {
  Session engine;
  waitForStart(engine);
  // White can only push the a-pawn; then Qg2 mates.
  sendAll(engine, {"hard", "epd", "8/8/8/8/8/6q1/P4k2/7Kw", "sd 3", "go"});
  ASSERT_TRUE(engine.waitForMatch("^move a2a[34]", shortSearchCpu)) << engine.output();
  const int moveLine = lastLineStartingWith(engine, "move ");
  ASSERT_TRUE(engine.waitForLine("-black to move"));
  engine.send("undo");
  ASSERT_TRUE(engine.waitForMatch("^-(white|black) to move"));
  const int side = lastLineStartingWith(engine, "-");
  EXPECT_EQ(engine.lines()[side], "-white to move") << engine.output();
  EXPECT_EQ(engine.lines()[side - 3], "PXxXxkxX") << engine.lines()[side - 3];
  EXPECT_FALSE(anyLineAfter(engine, moveLine, "Hauptvariante"));
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

// A ponder search that has already searched as deep as a normal one plays at once on a hit.
TEST(MainLoopPonder, HitAfterTheSearchWouldHaveEndedPlaysAtOnce) {
  Session engine;
  const PonderStart start = startConsolePondering(engine, {"hard", "sd 3"});
  ASSERT_FALSE(start.predicted.empty()) << engine.output();
  // Once depth 3 is reached the ponder search only repeats it.
  ASSERT_TRUE(engine.waitForMatch("^Hauptvariante \\(T=3/", shortSearchCpu)) << engine.output();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int before = static_cast<int>(engine.lines().size());
  const auto sent = Clock::now();
  engine.send(start.predicted);
  ASSERT_TRUE(engine.waitForMatch("^move ")) << engine.output();
  EXPECT_LT(secondsSince(sent), promptReplySeconds);
  // White's second move: the hit was made once, by the ponder step, and no board was printed
  // for it, so the next side line is the one after the engine's move.
  ASSERT_TRUE(engine.waitForMatch("^-(white|black) to move"));
  EXPECT_EQ(engine.lines()[lastLineStartingWith(engine, "-")], "-black to move");
  EXPECT_FALSE(anyLineAfter(engine, before - 1, "-white to move"));
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

// Under the clock a hit early in the ponder search turns it into the engine's own search,
// which then keeps to its time rules instead of playing at once.
TEST(MainLoopPonder, EarlyHitContinuesUnderTheClock) {
  Session engine;
  // About 18.8 s planned per move: the next iteration starts until 8.2 s have passed (2.4 s
  // after an easy-move cut), so the first move gets past depth 1 and a hit sent as the ponder
  // search prints its first variation is early even in a sanitizer build on a loaded machine,
  // while a search that stops on the hit plays within milliseconds; a busy machine only makes
  // the search that goes on take longer.
  const PonderStart start = startConsolePondering(engine, {"hard", "level 40 10 0", "time 60000"});
  ASSERT_FALSE(start.predicted.empty()) << engine.output();
  const auto sent = Clock::now();
  engine.send(start.predicted);
  ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
  EXPECT_GT(secondsSince(sent), 0.15);
  ASSERT_TRUE(engine.waitForMatch("^-(white|black) to move"));
  EXPECT_EQ(engine.lines()[lastLineStartingWith(engine, "-")], "-black to move");
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

TEST(MainLoopPonder, MissTakesThePredictionBackAndSearchesTheRealMove) {
  Session engine;
  const PonderStart start = startConsolePondering(engine, {"hard", "sd 3"});
  ASSERT_FALSE(start.predicted.empty()) << engine.output();
  const std::string reply = otherFirstReply(start.predicted);
  const size_t sentAt = engine.lines().size();
  engine.send(reply);
  // The board without the predicted reply, then the engine's answer to the real one (which may
  // already have been read with it).
  ASSERT_TRUE(engine.waitForLine("-black to move"));
  const size_t takenBack = findLine(engine.lines(), "-black to move", sentAt);
  ASSERT_NE(takenBack, std::string::npos);
  EXPECT_EQ(boardEndingAt(engine, static_cast<int>(takenBack)), start.boardAfterMove);
  ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu));
  const int moveLine = lastLineStartingWith(engine, "move ");
  ASSERT_TRUE(engine.waitForLine("-black to move"));
  const Lines after = boardAt(engine, moveLine + 1);
  ASSERT_EQ(after.size(), 10u);
  // The real reply stands on the board: its from-square is empty and its to-square holds a knight.
  const int fromRank = 8 - (reply[1] - '0'), toRank = 8 - (reply[3] - '0');
  const char fromMan = after[fromRank][reply[0] - 'a'];
  EXPECT_TRUE(fromMan == 'x' || fromMan == 'X') << after[fromRank];
  EXPECT_EQ(after[toRank][reply[2] - 'a'], 'n') << after[toRank];
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

// ---- Stopping ------------------------------------------------------------------------------------

TEST(MainLoopStop, MoveNowPlaysAtOnceInASearchAndNothingWhilePondering) {
  {
    Session engine;
    waitForStart(engine);
    sendAll(engine, {"sd 60", "go"});
    ASSERT_TRUE(engine.waitForMatch("^Hauptvariante", shortSearchCpu));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto sent = Clock::now();
    engine.send("?");
    EXPECT_TRUE(engine.waitForMatch("^move [a-h][1-8][a-h][1-8]"));
    EXPECT_LT(secondsSince(sent), promptReplySeconds);
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
  }
  {
    Session engine;
    const PonderStart start = startConsolePondering(engine, {"hard", "sd 3"});
    ASSERT_FALSE(start.predicted.empty()) << engine.output();
    const int before = static_cast<int>(engine.lines().size());
    engine.send("?");
    ASSERT_TRUE(engine.waitForLine("-black to move"));
    EXPECT_EQ(boardEndingAt(engine, lastLineStartingWith(engine, "-black to move")),
              start.boardAfterMove);
    engine.send("eval");
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is"));
    EXPECT_FALSE(anyLineAfter(engine, before, "move "));
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
  }
}

struct StopCase {
  const char* command;
  bool pondering;
  Lines expectedBoards;   // side lines of the boards printed, in order
};

// force, new, undo and quit during a search of the engine's own move and during pondering: the
// search ends without a move, a prediction is taken back, and the next command finds no search.
TEST(MainLoopStop, GameCommandsEndASearchWithoutAMove) {
  const StopCase cases[] = {
      {"force", false, {}},
      {"new", false, {"-white to move"}},
      {"undo", false, {"-white to move"}},
      {"quit", false, {}},
      {"force", true, {"-black to move"}},
      {"new", true, {"-black to move", "-white to move"}},
      {"undo", true, {"-black to move", "-white to move"}},
      {"quit", true, {}},
  };
  for (const StopCase& c : cases) {
    const std::string name = std::string(c.command) + (c.pondering ? " while pondering" : "");
    Session engine;
    PonderStart start;
    if (c.pondering) {
      start = startConsolePondering(engine, {"hard", "sd 3"});
      ASSERT_FALSE(start.predicted.empty()) << name << engine.output();
    } else {
      waitForStart(engine);
      sendAll(engine, {"sd 60", "go"});
      ASSERT_TRUE(engine.waitForMatch("^Hauptvariante", shortSearchCpu)) << name;
    }
    const int before = static_cast<int>(engine.lines().size());
    const auto sent = Clock::now();
    engine.send(c.command);
    if (std::string(c.command) == "quit") {
      EXPECT_EQ(engine.waitForExit(), 0) << name;
      EXPECT_LT(secondsSince(sent), promptReplySeconds) << name;
      continue;
    }
    engine.send("eval");
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is", 3000)) << name;
    Lines sides;
    for (size_t i = static_cast<size_t>(before); i < engine.lines().size(); ++i)
      if (engine.lines()[i].compare(0, 1, "-") == 0) sides.push_back(engine.lines()[i]);
    EXPECT_EQ(sides, c.expectedBoards) << name;
    if (c.pondering) {
      const int first = lastLineStartingWith(engine, "-black to move");
      EXPECT_EQ(boardEndingAt(engine, first), start.boardAfterMove) << name;
    }
    EXPECT_FALSE(anyLineAfter(engine, before, "move ")) << name;
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0) << name;
  }
}

struct AnalyzeCase {
  const char* name;
  std::vector<std::string> setup;
  std::vector<std::string> running;   // lines that show the search to be stopped under way
};

// "analyze" while a search runs: it stops the search before it looks at the position, which the
// search is changing (a thread-sanitizer build ends the engine with 66 otherwise); the search
// plays nothing and the analysis starts again at depth 1; "exit" ends it.
TEST(MainLoopStop, AnalyzeStopsTheRunningSearchFirst) {
  const AnalyzeCase cases[] = {
      {"own search",
       {"xboard", "protover 2", "new", "epd 4k3/8/8/8/8/8/8/4K2Rw", "sd 60", "go"},
       {"^3 "}},
      {"pondering", {"xboard", "new", "hard", "sd 3", "go"}, {"^move ", "^3 "}},
      {"analysis", {"xboard", "new", "force", "epd 4k3/8/8/8/8/8/8/4K2Rw", "analyze"}, {"^3 "}},
  };
  for (const AnalyzeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Session engine;
    waitForStart(engine);
    sendAll(engine, c.setup);
    for (const std::string& line : c.running) ASSERT_TRUE(engine.waitForMatch(line, shortSearchCpu)) << engine.output();
    const int sentAt = static_cast<int>(engine.lines().size());
    engine.send("analyze");
    EXPECT_TRUE(engine.waitForMatch("^1 ", shortSearchCpu)) << engine.output();
    engine.send("exit");
    engine.send("eval");   // answered only once no search runs
    EXPECT_TRUE(engine.waitForMatch("^Evaluation is")) << engine.output();
    EXPECT_FALSE(anyLineAfter(engine, sentAt, "move ")) << engine.output();
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
  }
}

// "go" and at once "force": force stops the search that go started and nothing is played.
TEST(MainLoopStop, ForceRightAfterGoDiscardsTheSearch) {
  Session engine;
  waitForStart(engine);
  engine.sendRaw("sd 60\ngo\nforce\neval\n");
  ASSERT_TRUE(engine.waitForMatch("^Evaluation is", 5000));
  EXPECT_FALSE(anyLineAfter(engine, 0, "move "));
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
}

TEST(MainLoopStop, QuitDuringASearchAlwaysExitsZero) {
  for (int run = 0; run < 20; ++run) {
    Session engine;
    waitForStart(engine);
    // Every other run quits while pondering instead.
    if (run % 2 == 0) {
      sendAll(engine, {"sd 60", "go"});
    } else {
      sendAll(engine, {"xboard", "hard", "sd 3", "go"});
      ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << run;
    }
    ASSERT_TRUE(engine.waitForMatch("^(Hauptvariante|[0-9]+ )", shortSearchCpu)) << run;
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(3000), 0) << "run " << run;
  }
}

// Sixty-four men: the first iteration alone outlasts any bound, busy in capture trees.
TEST(MainLoopStopRobust, FullBoardAnswersMoveNowAndQuitAtOnce) {
  const char* const fullBoard =
      "epd nRRQqrBN/BbBrqQkN/rBqbBRnb/nBNQrqnR/KbqBQqrr/BRRNbNbb/NrbRNnBq/nNRRQqBbb";
  const std::regex thinkingLine("^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ([a-h][1-8][a-h][1-8])");
  // "?" as soon as the search runs, and "?" once it has printed its first variation.
  for (const bool afterFirstLine : {false, true}) {
    SCOPED_TRACE(afterFirstLine ? "after the first line" : "at once");
    Session engine({{"settings.ini", "nHashTables=4096\nnPawnTables=4096\n"}});
    waitForStart(engine);
    sendAll(engine, {"xboard", "protover 2", "new", "force", fullBoard, "sd 3", "go"});
    if (afterFirstLine) {
      ASSERT_TRUE(engine.waitForMatch("^1 ", shortSearchCpu)) << engine.output();
    }
    const auto sent = Clock::now();
    engine.send("?");
    ASSERT_TRUE(engine.waitForMatch("^move [a-h][1-8][a-h][1-8]")) << engine.output();
    EXPECT_LT(secondsSince(sent), promptReplySeconds);
    // The move is the first of the last variation printed, or with none printed any legal one.
    const int moveLine = lastLineStartingWith(engine, "move ");
    bool variationPrinted = false;
    for (int i = moveLine - 1; i >= 0 && !variationPrinted; --i) {
      std::smatch fields;
      if (!std::regex_search(engine.lines()[i], fields, thinkingLine)) continue;
      EXPECT_EQ(engine.lines()[moveLine].substr(5, 4), fields[1].str());
      variationPrinted = true;
    }
    EXPECT_TRUE(variationPrinted || !afterFirstLine) << engine.output();
    engine.send("force");
    const auto quitSent = Clock::now();
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0);
    EXPECT_LT(secondsSince(quitSent), promptReplySeconds);
  }
}

// ---- Resignation ---------------------------------------------------------------------------------

struct ResignCase {
  const char* name;
  const char* settings;
  bool xboard;
  const char* expected;   // nullptr: no resignation line
};

TEST(MainLoopResign, ResignsAtOrBelowTheResignValue) {
  const ResignCase cases[] = {
      {"console", "resignValue=500\n", false, "I resign. Congratulations!"},
      {"xboard", "resignValue=500\n", true, "resign"},
      {"resignValue 0 never resigns", "resignValue=0\n", false, nullptr},
  };
  for (const ResignCase& c : cases) {
    Session engine({{"settings.ini", c.settings}});
    waitForStart(engine);
    if (c.xboard) engine.send("xboard");
    // Black alone against queen and rook: far more than five pawns down.
    sendAll(engine, {"epd", "4k3/8/8/8/8/8/8/QR2K3b", "sd 3", "go"});
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << c.name;
    const int moveLine = lastLineStartingWith(engine, "move ");
    engine.send("eval");
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is")) << c.name;
    bool resigned = false;
    for (size_t i = static_cast<size_t>(moveLine); i < engine.lines().size(); ++i)
      if (c.expected != nullptr && engine.lines()[i] == c.expected) resigned = true;
    if (c.expected != nullptr) {
      EXPECT_TRUE(resigned) << c.name << "\n" << engine.output();
    } else {
      EXPECT_FALSE(anyLineAfter(engine, moveLine, "I resign")) << c.name;
      EXPECT_FALSE(anyLineAfter(engine, moveLine, "resign")) << c.name;
    }
    engine.send("quit");
    EXPECT_EQ(engine.waitForExit(), 0) << c.name;
  }
}

}  // namespace
