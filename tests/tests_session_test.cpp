// The test Session's reading of the engine's CPU time, which bounds the waits for its work.
#include <gtest/gtest.h>

#include "tests/scratch.h"
#include "tests/session.h"

#include <csignal>
#include <string>

namespace {

// Returns the state letter of a process from /proc ('T' once a stop signal has taken effect).
char processState(pid_t process) {
  const std::string stat = readTextFile("/proc/" + std::to_string(process) + "/stat");
  const size_t nameEnd = stat.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < stat.size() ? stat[nameEnd + 2] : '?';
}

}  // namespace

// An idle engine's CPU time stays still; a searching one's grows, and a wait for its work ends
// without the answer once it has used the wait's CPU seconds, not sooner. Read from a stopped
// engine, the time is the kernel's own account, the one the end of the process reports.
TEST(SessionCpuTime, GrowsOnlyWithWorkAndMatchesTheAccountAtTheEnd) {
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  const double idle = engine.cpuSeconds();
  ASSERT_GE(idle, 0.0);
  engine.readFor(1000);
  EXPECT_LT(engine.cpuSeconds() - idle, 0.5);

  engine.send("sd 60");
  engine.send("go");
  const double searching = engine.cpuSeconds();
  EXPECT_FALSE(engine.waitForLine("no such line", EngineCpu{1.0}));
  EXPECT_GE(engine.cpuSeconds() - searching, 1.0);

  engine.sendSignal(SIGSTOP);
  while (processState(engine.processId()) != 'T') engine.readFor(10);
  const double stopped = engine.cpuSeconds();
  engine.sendSignal(SIGKILL);
  EXPECT_EQ(128 + SIGKILL, engine.waitForExit());
  EXPECT_NEAR(stopped, engine.cpuSeconds(), 0.02);
  EXPECT_GE(stopped - searching, 1.0);
}
