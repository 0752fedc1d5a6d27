// Pondering and stopping under pressure: rounds of hits, misses and stopping commands sent at
// varying moments, through the real binary (also run in the thread-sanitizer tree).
#include <gtest/gtest.h>

#include "tests/session.h"

#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the move of the newest "tellics whisper ponderMove=" line ("" when it names none).
std::string lastPonderMove(const Session& engine) {
  const std::string prefix = "tellics whisper ponderMove=";
  const auto& lines = engine.lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->compare(0, prefix.size(), prefix) == 0) return it->substr(prefix.size());
  return "";
}

// Waits for the engine's next move and its ponder line; false when either does not come.
bool waitForEngineMove(Session& engine) {
  return engine.waitForMatch("^move ", shortSearchCpu) && engine.waitForMatch("^tellics whisper ponderMove=");
}

TEST(MainLoopStress, PonderingAndStoppingInterleaved) {
  Session engine;
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.send("xboard");
  engine.send("hard");
  std::mt19937 random(20051);
  auto pauseUpTo = [&](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (ms + 1)));
  };
  const char* const stoppers[] = {"?", "undo", "force", "new", "remove", "easy", "go"};

  for (int round = 0; round < 24; ++round) {
    engine.send("new");
    engine.send("sd 3");
    engine.send("go");
    ASSERT_TRUE(waitForEngineMove(engine)) << "round " << round << "\n" << engine.output();

    // The opponent's reply while the engine ponders: the predicted move, or another one.
    const std::string predicted = lastPonderMove(engine);
    pauseUpTo(40);
    const bool hit = !predicted.empty() && random() % 2 == 0;
    engine.send(hit ? predicted : (predicted == "g8f6" ? "b8c6" : "g8f6"));
    ASSERT_TRUE(waitForEngineMove(engine)) << "round " << round << (hit ? " hit" : " miss");

    // A command that stops the ponder search, sent at any moment of it.
    pauseUpTo(60);
    const char* stopper = stoppers[random() % (sizeof stoppers / sizeof stoppers[0])];
    engine.send(stopper);
    if (std::string(stopper) == "easy") engine.send("hard");
    // Whatever still runs ends here; every third round also stops a search at once after "go".
    engine.send("force");
    if (round % 3 == 0) engine.sendRaw("go\nforce\n");
    engine.send("eval");   // answered only once no search runs
    ASSERT_TRUE(engine.waitForMatch("^Evaluation is", 10000))
        << "round " << round << " " << stopper << "\n" << engine.output();
  }
  engine.send("quit");
  EXPECT_EQ(engine.waitForExit(10000), 0);
}

}  // namespace
