// Start-up, console input, output path and dialogue log, through the real binary.
#include <gtest/gtest.h>

#include "tests/session.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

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

// Waits until the log shows that the input loop has handled token (its entry comes before the
// command runs); false when it does not within a minute.
bool waitUntilLogged(const Session& engine, const std::string& token) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (engine.readFile("tovikcom.log").find(consoleEntry(token)) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Returns what descriptor fd of a process refers to, as /proc names it ("" when unknown).
std::string descriptorTarget(pid_t pid, int fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

// Returns the access mode (O_RDONLY, O_WRONLY or O_RDWR) descriptor fd of a process was opened
// with, as /proc tells it; -1 when unknown.
int descriptorAccessMode(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string key, flags;
  while (info >> key) {
    if (key == "flags:" && info >> flags) return static_cast<int>(std::stoul(flags, nullptr, 8)) & O_ACCMODE;
  }
  return -1;
}

// Opens the named pipe settings.ini of an engine's directory for writing as soon as the engine has
// opened it for reading, which start-up does after it has seen to its standard descriptors; the
// engine then waits in its read until the pipe is closed. Returns the descriptor, -1 when the
// engine does not open the pipe within the wait.
int openSettingsPipeOnceRead(const Session& engine) {
  const std::string path = engine.directory() + "/settings.ini";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(minimumWaitMs);
  for (;;) {
    // Without a reader the open fails with ENXIO instead of waiting.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

TEST(Startup, PrintsBannerAndBoardAndLogsTheDialogueExactly) {
  Session engine({{"tovikcom.log", "stale lines of an earlier run\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  // Blanks, tabs and line ends all separate tokens; a token is logged, never echoed.
  engine.sendRaw("level  40\t5\r\n\n0 \v\fquit\n");
  EXPECT_EQ(engine.waitForExit(), 0);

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
// The hold lasts only while the banner and the board are printed, and an engine on a processor of
// its own is through it before it has read its input. So each row runs in many engines started
// together on one shared processor: taking turns on it, a good part of them (a fifth under the
// sanitizers, more without) are interrupted within the hold with their input already read.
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
  constexpr int processes = 30;
  SessionOptions shared;
  shared.sharedProcessor = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::deque<Session> engines;   // a Session cannot be moved
    for (int run = 0; run < processes; ++run) {
      engines.emplace_back(std::initializer_list<Session::File>{}, shared);
      engines.back().sendRaw(c.input);
      engines.back().closeInput();
    }
    for (Session& engine : engines) {
      EXPECT_EQ(engine.waitForExit(), 0);
      const std::string banner = expectStartLines(engine);
      EXPECT_EQ(engine.lines().size(), 14u) << engine.output();
      const std::string log = engine.readFile("tovikcom.log");
      const std::string startEntries = "Engine: \nNo opening book found...\nEngine: \n" + banner +
                                       "\nEngine: \n\n" + boardLogEntry();
      EXPECT_EQ(log, startEntries + c.loggedTokens);
      if (HasFailure()) return;   // one engine that slipped tells it all
    }
  }
}

// A standard descriptor that the engine was started without is the null device, opened before any
// file, for reading as input and for writing as output: the log never takes its place, so it
// holds each engine text once (not a second time as standard output) and nothing meant for
// standard error. The log is the one of an engine started with all three; without input the
// engine ends at once, in order. The descriptors are looked at while start-up waits in its read
// of settings.ini, a named pipe here: after they were seen to, and before an engine without
// input could end.
TEST(Startup, ClosedStandardDescriptorsAreTheNullDeviceNotTheLog) {
  const Session::File settings{"settings.ini", "nHashTables=65536\nnPawnTables=4096\n"};
  const std::string dialogue = "xboard\neval\n";   // then "quit"
  std::string expectedLog;
  {
    Session engine({settings});
    engine.sendRaw(dialogue + "quit\n");
    ASSERT_EQ(engine.waitForExit(), 0) << engine.output();
    expectedLog = engine.readFile("tovikcom.log");
  }
  ASSERT_NE(expectedLog.find("Engine: \nEvaluation is "), std::string::npos) << expectedLog;
  const std::string startEntries = expectedLog.substr(0, expectedLog.find(consoleEntry("xboard")));

  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"standard output", {1}},
      {"standard error", {2}},
      {"standard output and error", {1, 2}},
      {"standard input", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.closedDescriptors = c.closed;
    options.namedPipes = {"settings.ini"};
    Session engine({}, options);
    const int settingsPipe = openSettingsPipeOnceRead(engine);
    ASSERT_GE(settingsPipe, 0) << "the engine did not read settings.ini: " << std::strerror(errno);
    for (int fd : c.closed) {
      EXPECT_EQ(descriptorTarget(engine.processId(), fd), "/dev/null") << fd;
      EXPECT_EQ(descriptorAccessMode(engine.processId(), fd), fd == 0 ? O_RDONLY : O_WRONLY) << fd;
    }
    const std::string settingsText = smallTableSettings + settings.second;
    EXPECT_EQ(write(settingsPipe, settingsText.data(), settingsText.size()),
              static_cast<ssize_t>(settingsText.size()));
    close(settingsPipe);
    const bool inputClosed = c.closed[0] == 0;
    if (!inputClosed) engine.sendRaw(dialogue + "quit\n");
    EXPECT_EQ(engine.waitForExit(), 0);
    if (inputClosed) {
      expectStartLines(engine);
      EXPECT_EQ(engine.lines().size(), 14u) << engine.output();
    }
    EXPECT_EQ(engine.readFile("tovikcom.log"), inputClosed ? startEntries : expectedLog);
  }
}

// The features say sigint=0; an interface that sends the signal anyway (xboard does when the
// features come late) finds the engine answering, idle and while it searches.
TEST(Startup, InterruptSignalIsIgnoredIdleAndWhileSearching) {
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.sendSignal(SIGINT);
  engine.send("xboard");
  ASSERT_TRUE(engine.waitForLine("feature myname=\"Tovik 2.83\" sigint=0")) << engine.output();
  engine.send("sd 40");
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ", shortSearchCpu)) << engine.output();
  engine.sendSignal(SIGINT);
  engine.send("?");
  ASSERT_TRUE(engine.waitForMatch("^move ")) << engine.output();
  engine.sendSignal(SIGINT);
  engine.send("eval");
  ASSERT_TRUE(engine.waitForMatch("^Evaluation is -?[0-9]+$")) << engine.output();
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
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

namespace {

// Returns the elapsed time of the console depth-1 variation of the search that starts after
// line from, and sets from to the line after its "move"; -1 when there is none.
double depthOneTime(const std::vector<std::string>& lines, size_t& from) {
  double seconds = -1;
  for (; from < lines.size(); ++from) {
    if (lines[from].rfind("move ", 0) == 0) {
      ++from;
      break;
    }
    if (lines[from].rfind("Hauptvariante (T=1/", 0) == 0 && from + 3 < lines.size() &&
        lines[from + 3].rfind("Verstrichene Zeit: ", 0) == 0)
      seconds = std::stod(lines[from + 3].substr(19));
  }
  return seconds;
}

}  // namespace

// Searches twice to depth 1 in a session at the start position in console mode, ends it, and
// returns the depth-1 times of the two searches, the engine's own (-1 where none was printed).
// The first search waits for the fill of the tables.
static std::pair<double, double> twoDepthOneSearches(Session& engine) {
  constexpr EngineCpu searchCpu{600};
  engine.send("sd 1");
  engine.send("go");
  EXPECT_TRUE(engine.waitForLine("-black to move", searchCpu)) << engine.output();
  engine.send("go");
  EXPECT_TRUE(engine.waitForLine("-white to move", searchCpu)) << engine.output();
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(), 0);
  size_t from = 0;
  const double first = depthOneTime(engine.lines(), from);
  const double second = depthOneTime(engine.lines(), from);
  EXPECT_GE(first, 0) << engine.output();
  EXPECT_GE(second, 0) << engine.output();
  return {first, second};
}

// Returns the depth-1 times of a fresh process's first and second search, the engine's own.
std::pair<double, double> firstAndSecondDepthOneTimes() {
  SessionOptions ownTables;   // the engine's own table sizes are the ones whose filling counts
  ownTables.engineTableSizes = true;
  Session engine({}, ownTables);
  EXPECT_TRUE(engine.waitForLine("-white to move"));
  return twoDepthOneSearches(engine);
}

// The tables are filled before the first search starts, so it does not pay for touching them. Both
// times are the engine's own; a busy machine can still pause one search by chance, so up to
// three fresh processes are tried: a first search that pays for the tables is late every time.
TEST(Startup, FirstSearchReachesDepthOneAsFastAsTheSecond) {
  std::string seen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto [first, second] = firstAndSecondDepthOneTimes();
    if (first <= second + 0.1) return;
    seen += std::to_string(first) + " s against " + std::to_string(second) + " s; ";
  }
  ADD_FAILURE() << "the first search was late in every process: " << seen;
}

// Tables that together exceed the machine's memory are refused before either is touched; the
// line names the table that does not fit beside the ones before it.
TEST(Startup, TablesBeyondThePhysicalMemoryEndStartUpWithMessage) {
  const uint64_t memory =
      static_cast<uint64_t>(sysconf(_SC_PHYS_PAGES)) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  constexpr uint64_t hashEntry = 12, pawnEntry = 64;
  struct Case {
    const char* settings;
    uint64_t hashEntries, pawnEntries;
  };
  const Case cases[] = {
      {"nHashTables=1\nnPawnTables=-1\n", 1, 1ull << 31},            // pawn table alone too big
      {"nHashTables=1073741824\nnPawnTables=268435456\n", 1ull << 30, 1ull << 28},   // together
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    const uint64_t hashBytes = c.hashEntries * hashEntry, pawnBytes = c.pawnEntries * pawnEntry;
    if (hashBytes + pawnBytes <= memory) continue;   // a machine with room for them: nothing to refuse
    const bool hashTooBig = hashBytes > memory;
    const std::string expected =
        std::string("Not enough memory for the ") + (hashTooBig ? "transposition table: " : "pawn table: ") +
        std::to_string(hashTooBig ? c.hashEntries : c.pawnEntries) + " entries, " +
        std::to_string(hashTooBig ? hashBytes : pawnBytes) + " bytes";
    Session engine({{"settings.ini", c.settings}});
    EXPECT_EQ(engine.waitForExit(), 1);
    ASSERT_EQ(engine.lines().size(), 2u) << engine.output();
    EXPECT_EQ(engine.lines()[1], expected);
  }
}

namespace {

// Returns the resident memory of a process in bytes, as the kernel counts it; 0 when unknown.
uint64_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      uint64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}

// The engine's CPU time for the fill of big tables (a few seconds on an idle machine).
constexpr EngineCpu bigFillCpu{600};

}  // namespace

// Big tables are filled beside the input thread. The engine's resident memory grows only as the
// fill touches the tables, so memory far below their size when the features have arrived says
// that they came before the fill ended; "eval", which reads the pawn table, answers only once
// both are filled; and the first search still reaches depth 1 as fast as the second. A busy
// machine can let the fill finish before the features by chance, so up to three fresh processes
// are tried; the rules that hold in every process are checked in each.
TEST(StartupNoSanitize, BigTablesAreFilledWhileTheInterfaceIsAnswered) {
  constexpr uint64_t hashEntries = 67108864, pawnEntries = 16777216;
  constexpr uint64_t tablesBytes = hashEntries * 12 + pawnEntries * 64;
  std::string seen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Session engine({{"settings.ini", "nHashTables=67108864\nnPawnTables=16777216\n"}});
    engine.send("xboard");
    ASSERT_TRUE(engine.waitForMatch("^feature myname=")) << engine.output();
    const uint64_t atFeatures = residentBytes(engine.processId());
    engine.send("xboard");   // console mode again, for the console's thinking lines
    engine.send("eval");
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is ", bigFillCpu)) << engine.output();
    EXPECT_GE(residentBytes(engine.processId()), tablesBytes);
    const auto [first, second] = twoDepthOneSearches(engine);
    if (first < 0 || second < 0) return;   // already failed inside
    if (atFeatures < tablesBytes / 2 && first <= second + 0.1) return;
    seen += std::to_string(atFeatures) + " bytes resident at the features, depth 1 after " +
            std::to_string(first) + " s against " + std::to_string(second) + " s; ";
  }
  ADD_FAILURE() << "in every process the fill had ended before the features, or the first "
                   "search was late: " << seen;
}

// "quit" sent right after start, behind a command that waits for the fill of big tables (the
// search that "go" starts, the pawn table that "eval" reads), ends the process at once: the
// engine never held the tables resident, which the fill would have made it. A busy machine can
// let the fill run far ahead of the input thread by chance, so up to three fresh processes are
// tried.
TEST(StartupNoSanitize, QuitIsHeardWhileTheTablesAreFilled) {
  constexpr uint64_t tablesBytes = uint64_t{67108864} * 12 + uint64_t{16777216} * 64;
  const std::vector<std::vector<std::string>> dialogues = {
      {"xboard", "protover 2", "new", "level 0 1 0", "time 6000", "go", "quit"},
      {"xboard", "protover 2", "new", "eval", "quit"},
      // A book write behind a search's start waits at the gate like any command; the "quit"
      // behind it is heard there too (the running search would refuse the write anyway).
      {"xboard", "level 0 1 0", "time 6000", "go", "addmove", "e2e4a", "writebook", "w.bkt", "quit"},
  };
  for (const std::vector<std::string>& dialogue : dialogues) {
    SCOPED_TRACE(dialogue[dialogue.size() - 2]);
    std::string seen;
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
      Session engine({{"settings.ini", "nHashTables=67108864\nnPawnTables=16777216\n"}});
      std::string input;
      for (const std::string& line : dialogue) input += line + "\n";
      engine.sendRaw(input);
      ASSERT_EQ(engine.waitForExit(), 0) << engine.output();
      EXPECT_EQ(findLine(engine.lines(), "Evaluation is"), std::string::npos);
      // The log is closed whole, its last entry the "quit" that ended the process.
      const std::string log = engine.readFile("tovikcom.log");
      EXPECT_GE(log.size(), 15u);
      EXPECT_EQ(log.substr(log.size() - 15), "Console: \nquit\n") << log;
      heard = engine.peakResidentBytes() < tablesBytes / 2;
      seen += std::to_string(engine.peakResidentBytes()) + " bytes; ";
    }
    EXPECT_TRUE(heard) << "the process held the filled tables before it ended: " << seen;
  }
}

// A start request that waits for the fill of big tables is planned with the clock less that
// wait. 0.4 s on the clock, 1 s a move and a control after every move: once the wait has taken
// 0.15 s, nothing is left above the 0.25 s that every move keeps, and the search ends at its
// first readings of the hard limit (every 64 search nodes), a few dozen nodes beyond depth 1's
// 24; planned with the whole 0.4 s it takes some 0.07 s, thousands of nodes. The wait is
// certified from outside: from the moment the log shows "go" (the engine's clock starts as it
// is handled) to the last moment the resident memory shows the fill unfinished. A fill too
// short to certify tells nothing, so up to three fresh processes are tried.
TEST(StartupNoSanitize, FirstMoveIsPlannedWithTheClockLessTheWaitForTheFill) {
  using Clock = std::chrono::steady_clock;
  constexpr uint64_t tablesBytes = 67108864ull * 12 + 16777216ull * 64;
  constexpr double certainWait = 0.2;   // the 0.15 s that leave the clock at its floor, and more
  constexpr int firstReadingsNodes = 256;
  std::string seen;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Session engine({{"settings.ini", "nHashTables=67108864\nnPawnTables=16777216\n"}});
    ASSERT_TRUE(engine.waitForLine("-white to move")) << engine.output();
    engine.send("xboard");
    engine.send("level 1 0 1");
    engine.send("time 40");
    engine.send("go");
    ASSERT_TRUE(waitUntilLogged(engine, "go")) << engine.output();
    const Clock::time_point logged = Clock::now();
    // Only a fill that never ends stops this wait; the move after it comes at once.
    const double fillCpuLimit = engine.cpuSeconds() + bigFillCpu.seconds;
    Clock::time_point unfinished = logged;
    for (;;) {
      const Clock::time_point reading = Clock::now();
      const uint64_t resident = residentBytes(engine.processId());   // 0: the engine has gone
      if (resident == 0 || resident >= tablesBytes || engine.cpuSeconds() > fillCpuLimit) break;
      unfinished = reading;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double wait = std::chrono::duration<double>(unfinished - logged).count();
    ASSERT_TRUE(engine.waitForMatch("^move ")) << engine.output();
    const size_t at = findLine(engine.lines(), "tellics whisper T=");
    ASSERT_NE(std::string::npos, at) << engine.output();
    const std::string& summary = engine.lines()[at];
    int nodes = 0;
    ASSERT_EQ(1, std::sscanf(summary.c_str(), "tellics whisper T=%*d eval=%*d time=%*ds nodes=%d", &nodes))
        << summary;
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
    if (wait < certainWait) {
      seen += std::to_string(wait) + " s; ";
      continue;
    }
    EXPECT_LE(nodes, firstReadingsNodes) << "after a wait of " << wait << " s: " << summary;
    return;
  }
  GTEST_SKIP() << "the fill ended too soon after \"go\" to tell, waits certified: " << seen;
}

namespace {

constexpr const char* bigTables = "nHashTables=67108864\nnPawnTables=16777216\n";
constexpr uint64_t bigTablesBytes = uint64_t{67108864} * 12 + uint64_t{16777216} * 64;
// 96 + 64 MiB: the smallest big tables, just above a quick fill's 128 MiB, filled in a moment.
constexpr const char* justBigTables = "nHashTables=8388608\nnPawnTables=1048576\n";

}  // namespace

// "quit", or the end of input, that comes while the input thread already waits ends the wait:
// the wait for the fill that "eval" needs, and the gate that holds a command while the search
// that "go" asked for cannot start before the fill. The end is judged by the engine's peak
// memory: a wait that was not woken lasts until the fill is over and the tables are resident.
// The command's log entry tells that it runs; a fill that a busy machine let finish before the
// "quit" tells nothing, so up to three fresh processes are tried.
TEST(StartupNoSanitize, QuitEndsAWaitThatHasBegun) {
  struct Case {
    const char* name;
    std::vector<std::string> before;   // sent at start; the last one is the command that waits
    const char* logged;                // the entry after which the input thread is waiting
    int pauseMs;                       // then this long before the end comes
    bool closeInput;                   // the end of input instead of "quit"
  };
  const Case cases[] = {
      {"eval waits for the fill, then quit", {"eval"}, "eval", 0, false},
      {"eval waits for the fill, then the end of input", {"eval"}, "eval", 0, true},
      // The move leaves the engine to move: the next command waits at the gate for the search.
      {"a command waits at the gate, then quit", {"e2e4", "post"}, "e2e4", 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string seen;
    bool ended = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
      Session engine({{"settings.ini", bigTables}});
      for (const std::string& line : c.before) engine.send(line);
      ASSERT_TRUE(waitUntilLogged(engine, c.logged)) << engine.output();
      std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
      if (c.closeInput) engine.closeInput();
      else engine.send("quit");
      ASSERT_EQ(engine.waitForExit(), 0) << engine.output();
      ended = engine.peakResidentBytes() < bigTablesBytes / 2;
      seen += std::to_string(engine.peakResidentBytes()) + " bytes; ";
    }
    EXPECT_TRUE(ended) << "the process held the filled tables before it ended: " << seen;
  }
}

// Only the benchmark and the book import's dialogue hold all input: a "quit" piped right behind
// "benchmark" is read after it, so the benchmark waits for the fill of big tables and runs whole.
TEST(StartupNoSanitize, BenchmarkRunsWholeBeforeTheQuitBehindIt) {
  Session engine({{"settings.ini", std::string(justBigTables) + "quickPlay=2\n"}});
  engine.sendRaw("benchmark\nquit\n");
  ASSERT_EQ(engine.waitForExit(), 0) << engine.output();
  EXPECT_NE(findLine(engine.lines(), "Knoten gesamt: "), std::string::npos) << engine.output();
}

// A fill of 128 MiB in all takes milliseconds and is waited out even after "quit": a piped
// "eval" just before "quit" is answered in every process.
TEST(StartupNoSanitize, QuickFillIsWaitedOutForAPipedEval) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Session engine({{"settings.ini", "nHashTables=8388608\nnPawnTables=524288\n"}});   // 96 + 32 MiB
    engine.sendRaw("eval\nquit\n");
    ASSERT_EQ(engine.waitForExit(), 0) << engine.output();
    EXPECT_NE(findLine(engine.lines(), "Evaluation is "), std::string::npos) << engine.output();
  }
}
