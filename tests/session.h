// Scripted dialogue with the real engine binary (TOVIK_BINARY), started in a fresh temporary
// directory of its own that holds the given fixture files:
//
//   Session engine({{"settings.ini", "writeLogFile=0\n"}});
//   ASSERT_TRUE(engine.waitForLine("-white to move"));     // one whole output line
//   engine.send("xboard");                                  // one input line ("\n" is added)
//   ASSERT_TRUE(engine.waitForMatch("^feature myname="));   // ECMAScript regex, searched in a line
//   engine.send("sd 3");
//   engine.send("go");
//   ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu));   // work: bounded by its CPU time
//   engine.send("quit");
//   EXPECT_EQ(engine.waitForExit(), 0);                     // exit code; -1 after the time-out
//   EXPECT_EQ(engine.readFile("tovikcom.log"), expectedLog);
//
// Each wait looks only at the lines after the line that the previous wait matched, so a script
// of waits follows the dialogue forward; lines() holds every line read so far. The destructor
// kills an engine that is still running and removes the directory.
//
// Two kinds of wait. A wait for an answer that needs no work (a reply to "eval", the exit after
// "quit", a feature line) is bounded by the wall clock, timeoutMs, and only guards against a
// hang: it lasts up to minimumWaitMs at least, whatever timeoutMs says, since a sanitizer build
// on a fully loaded machine is many times slower than an idle release build. A wait for the
// engine's work (a benchmark, a search to a depth or a node count, a table fill) takes an
// EngineCpu instead and is bounded by the CPU time the engine process uses meanwhile, which a
// busy machine does not stretch: it fails once the engine has used that much CPU without the
// answer, and otherwise only at the test's ctest TIMEOUT, which also catches a hang that uses no
// CPU. To see that something does not come, readFor() a while and look at lines(); a reply that
// must come "at once" is bounded by promptReplySeconds.
//
// Every session's settings.ini begins with smallTableSettings (a file of that name is written
// when the test gives none; the test's own lines come after it and win): engines with small
// tables start at once and many of them fit in memory side by side, also under the sanitizers.
// A test of the tables themselves, or of node counts pinned with the engine's own table sizes,
// sets SessionOptions::engineTableSizes and gets its files exactly as given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

constexpr int minimumWaitMs = 60000;
// The most a reply that the engine gives at once may take on a loaded machine.
constexpr double promptReplySeconds = 5.0;

// The CPU seconds, user and system, that the engine may use for the work a wait waits for; the
// same in every tree, so generous enough for the slowest sanitizer build.
struct EngineCpu {
  double seconds;
};
// Ample for a search to a small depth, of some thousands of nodes or at a clock of seconds.
constexpr EngineCpu shortSearchCpu{60};

// The CPU time, user and system, that a process (all its threads) has used so far; -1 when
// /proc does not tell.
double processCpuSeconds(pid_t process);

// 3 MiB of transposition table and 2 MiB of pawn table instead of the engine's 80 MiB.
extern const char* const smallTableSettings;

struct SessionOptions {
  uint64_t addressSpaceLimit = 0;   // bytes of address space for the engine; 0 = no limit
  // Runs the engine as user and group 65534 (nobody) when the tests run as root, who ignores
  // file modes; its directory is then open to everyone.
  bool unprivileged = false;
  // The supplementary groups of the unprivileged engine (none when empty).
  std::vector<gid_t> supplementaryGroups = {};
  bool engineTableSizes = false;    // no smallTableSettings: the engine's own table sizes
  // Bytes a file the engine writes may reach (RLIMIT_FSIZE, with SIGXFSZ at its default action,
  // as an ordinary shell leaves it); 0 = no limit.
  uint64_t fileSizeLimit = 0;
  bool hangupIgnored = false;       // start the engine with SIGHUP ignored, as nohup does
  // Variables set in the engine's environment (LD_PRELOAD of a test's fault library, say).
  std::vector<std::pair<std::string, std::string>> environment;
  int inheritedDescriptor = -1;     // a descriptor of the test's that the engine gets as its 3
  // Descriptors the engine is started without, as "tovik 1>&-" starts it (3 too, which a test
  // runner may have left open). Its output is not read when 1 is among them, and its input goes
  // nowhere when 0 is.
  std::vector<int> closedDescriptors = {};
  // Runs the engine on the first processor the test may use, the same one for every session: the
  // engines of sessions started together take turns on it, and each is often interrupted.
  bool sharedProcessor = false;
  // A file of the engine's directory that takes its standard output instead of the test ("" =
  // the test reads it); no line can be waited for then, and the file is read after the end.
  std::string outputFile;
  // Files of the engine's directory made as named pipes instead (settings.ini, say): the engine's
  // start-up then waits in its read of one until the test opens it, writes it and closes it.
  std::vector<std::string> namedPipes = {};
};

class Session {
public:
  using File = std::pair<std::string, std::string>;   // name, content

  explicit Session(std::initializer_list<File> files = {}, const SessionOptions& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends one line (a line feed is added).
  void send(const std::string& line);
  // Sends text exactly as given.
  void sendRaw(const std::string& text);
  // Closes the engine's standard input.
  void closeInput();
  // Closes the reading end of the engine's standard output, as a crashed interface does; no
  // further output is read.
  void closeOutput();
  // Sends a signal to the engine process.
  void sendSignal(int signalNumber);

  // Waits until a later output line equals text; false on time-out or end of output.
  bool waitForLine(const std::string& text, int timeoutMs = minimumWaitMs);
  bool waitForLine(const std::string& text, EngineCpu work);
  // Waits until a later output line contains a match of pattern; false on time-out or end.
  bool waitForMatch(const std::string& pattern, int timeoutMs = minimumWaitMs);
  bool waitForMatch(const std::string& pattern, EngineCpu work);
  // Waits for the process to end and returns its exit code (128 + signal when killed by one);
  // after the time-out it kills the engine and returns -1. Output is read meanwhile.
  int waitForExit(int timeoutMs = minimumWaitMs);
  // Reads output for the given milliseconds, whatever comes; the lines go to lines().
  void readFor(int milliseconds);

  // Every complete output line so far, and the raw output (an unfinished last line included).
  const std::vector<std::string>& lines() const { return outputLines; }
  const std::string& output() const { return rawOutput; }
  // The content of a file in the engine's directory ("" when it cannot be read).
  std::string readFile(const std::string& name) const;
  // Tells whether a file exists in the engine's directory.
  bool fileExists(const std::string& name) const;
  const std::string& directory() const { return workDirectory; }
  // The engine's process id (for what /proc tells about it).
  pid_t processId() const { return child; }
  // The most memory the engine held resident, in bytes; known once waitForExit saw it end.
  uint64_t peakResidentBytes() const { return peakResident; }
  // The signal that ended the engine, 0 when it exited; known once waitForExit saw it end.
  int terminationSignal() const { return endingSignal; }
  // The CPU time, user and system, the engine has used so far, and in all once waitForExit saw
  // it end.
  double cpuSeconds() const;

private:
  struct WaitBound;   // what ends a wait without its answer
  bool readSome(int timeoutMs);
  WaitBound workBound(EngineCpu work) const;
  template <typename Matcher> bool waitFor(Matcher matches, const WaitBound& bound);

  std::string workDirectory;
  pid_t child = -1;
  int inputFd = -1;
  int outputFd = -1;
  bool outputEnded = false;
  bool reaped = false;
  int exitCode = -1;
  uint64_t peakResident = 0;
  int endingSignal = 0;
  double cpuUsed = 0;
  std::string rawOutput;
  std::string partialLine;
  std::vector<std::string> outputLines;
  size_t nextLine = 0;
};

// Returns the index of the first line at or after from that starts with prefix, or npos.
size_t findLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0);
