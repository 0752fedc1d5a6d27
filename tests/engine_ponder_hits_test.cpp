// Ponder hits through the real binary beside busy loops on every core: how far the move comes
// after the hard limit the engine's own rules give it, measured from the ponder's start. Slow
// (label slow): run it on purpose, on a machine as busy as it likes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/mainloop.h"
#include "tests/session.h"

namespace {

// A game against Phalanx up to 37. Qf7, where the engine ponders on 37... Qh6: its search
// there cuts its time as an easy move, fails low with panic time and withdraws the easy move.
const char* const gameBeforeTheHit =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5c6 d7c6 d2d3 f8d6 e1g1 g8e7 c1e3 f7f6 c2c4 b7b6 b1c3 e8g8 "
    "c3a4 c6c5 a4c3 e7c6 f3h4 c6d4 g1h1 c8e6 d1d2 d8e8 f2f4 e8h5 h4f3 e6g4 e3d4 c5d4 c3d5 a8b8 "
    "f4f5 a6a5 d2c2 c7c6 d5b6 b8b6 c4c5 d6c5 c2c5 b6b2 c5c6 g4h3 c6d5 g8h8 f3e1 h5e2 f1g1 e2d2 "
    "d5c5 f8g8 a2a3 h3g4 a3a4 g4e2 c5c4 e2d1 c4c7 g8f8 h2h3 d1e2 c7d6 f8a8 d6d5 a8b8 a1a3 e2g4 "
    "d5f7";
const char* const predictedReply = "d2h6";
constexpr int32_t clockCentiseconds = 1000;   // far from where the plan of a second is halved
constexpr uint64_t pliesAtTheHit = 74;
constexpr double hardLimitShare = 1.5, easyMoveShare = 0.3;
constexpr int hits = 200;

// Busy loops on twice the cores, ended with the test.
struct BusyLoops {
  std::vector<pid_t> children;
  explicit BusyLoops(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        for (volatile unsigned long n = 0;; n = n + 1) {
        }
      }
      if (child > 0) children.push_back(child);
    }
  }
  ~BusyLoops() {
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
};

// Returns the engine's hard limit after the time rules it reported, from its plan at the start.
double hardLimitAfter(const std::vector<std::string>& lines, size_t from) {
  const TimeBudget budget = computeTimeBudget(clockCentiseconds, 0, 1, 0, 0, pliesAtTheHit);
  const auto capped = [&budget](double limit) { return std::min(limit, budget.limitCap); };
  double limit = capped(budget.target * hardLimitShare);
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i] == "Easy move...") limit *= easyMoveShare;
    if (lines[i] == "Panic time...") limit = capped(limit * 2.0);
    if (lines[i] == "...not as easy as I thought!") limit = capped(limit / easyMoveShare);
  }
  return limit;
}

}  // namespace

TEST(PonderHitsSlow, TheMoveAfterAHitComesWithinTheHardLimitBesideBusyLoops) {
  const BusyLoops busy(2 * std::max(1u, std::thread::hardware_concurrency()));
  double largest = -1.0e9;
  std::vector<std::string> worstLines;
  for (int round = 0; round < hits; ++round) {
    Session engine;
    ASSERT_TRUE(engine.waitForLine("-white to move"));
    const std::string clock = std::to_string(clockCentiseconds);
    engine.sendRaw("xboard\nnew\nlevel 0 1 0\npost\nforce\n" + std::string(gameBeforeTheHit) +
                   "\ntime " + clock + "\notim " + clock + "\neval\n");
    // Its answer comes once every move before it is on the board.
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is"));
    const size_t from = engine.lines().size();
    // The ponder starts once the engine has read this: measured from here, a late start counts
    // against the engine.
    engine.send("ponder\n" + std::string(predictedReply));
    const auto ponderStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.waitForMatch("^1 ", shortSearchCpu)) << engine.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(9));
    engine.sendRaw("time " + clock + "\notim " + clock + "\n" + predictedReply + "\n");
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    const double moveAt =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - ponderStart).count();
    const double overrun = moveAt - hardLimitAfter(engine.lines(), from);
    if (overrun > largest) {
      largest = overrun;
      worstLines.assign(engine.lines().begin() + static_cast<std::ptrdiff_t>(from), engine.lines().end());
    }
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
  std::printf("%d ponder hits: largest overrun of the hard limit %+.3f s, after these lines:\n", hits,
              largest);
  for (const std::string& line : worstLines) std::printf("  %s\n", line.c_str());
  RecordProperty("largestOverrunMs", static_cast<int>(largest * 1000.0));
  // What every move leaves on the clock for a search that stops a little after its limit.
  EXPECT_LE(largest, 0.25);
}
