// Thread base, the console object and its input loop. The input loop runs on the input thread.
#include "engine/console.h"
#include "engine/output.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// The input gate: a token read while the main thread holds the input waits here, and the
// release wakes it at once (the opponent's move is on the engine's clock while it waits).
std::mutex gateLock;
std::condition_variable gateOpened;

}  // namespace

ConsoleThread consoleThread;

namespace {

// Tells whether c separates tokens: blank, tab, line feed, carriage return, vertical tab, form feed.
bool isTokenSeparator(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the next token into buffer (at most tokenBufferSize - 1 characters, the rest of an
// over-long token skipped); the separator after it stays unread. False at end of input.
bool readToken(char* buffer) {
  int c = std::getchar();
  while (c != EOF && isTokenSeparator(c)) c = std::getchar();
  if (c == EOF) return false;
  int length = 0;
  while (c != EOF && !isTokenSeparator(c)) {
    if (length < tokenBufferSize - 1) buffer[length++] = static_cast<char>(c);
    c = std::getchar();
  }
  if (c != EOF) std::ungetc(c, stdin);
  buffer[length] = '\0';
  return true;
}

// Waits while the main thread holds the input, and marks the token as being handled once it may
// go on. The mark comes before the test: a main thread that holds the input and then finds no
// mark knows that no token slipped through the gate.
void passInputGate() {
  for (;;) {
    consoleThread.dispatching.store(1);
    if (!consoleThread.holdInput.load()) return;
    consoleThread.dispatching.store(0);
    std::unique_lock<std::mutex> guard(gateLock);
    gateOpened.wait(guard, [] { return consoleThread.holdInput.load() == 0; });
  }
}

constexpr auto idlePollInterval = std::chrono::milliseconds(1);

}  // namespace

Thread::Thread() : finished(0) {}

void Thread::start() {
  // Detached: the thread lives as long as the process, and a joinable thread object left
  // behind at exit would end the process abnormally.
  std::thread(threadEntry, static_cast<void*>(this)).detach();
}

void Thread::threadEntry(void* object) {
  static_cast<Thread*>(object)->runOnce();
}

void Thread::runOnce() {
  if (finished) return;
  run();
  finished = 1;
}

ConsoleThread::ConsoleThread() : logEnabled(1), holdInput(1) {}

void ConsoleThread::openLog() { logFile.open("tovikcom.log", std::ios::out | std::ios::trunc); }

void ConsoleThread::setLogEnabled(uint8_t enabled) { logEnabled = enabled; }

void ConsoleThread::setHoldInput(uint8_t hold) {
  {
    // Stored under the gate's lock, so that a token about to wait cannot miss the release.
    std::lock_guard<std::mutex> guard(gateLock);
    holdInput.store(hold);
  }
  if (hold == 0) gateOpened.notify_all();
}

std::ofstream& ConsoleThread::logStream() { return logFile; }

void ConsoleThread::run() {
  static char token[tokenBufferSize];
  for (;;) {
    bool haveToken = readToken(token);
    passInputGate();
    // End of input: no further command can come, so leave as "quit" does.
    if (!haveToken) exitEngine(0);
    logMessage(token, true);
    dispatchCommand(token);
    dispatching.store(0);
  }
}

void waitForInputIdle() {
  while (consoleThread.dispatching.load()) std::this_thread::sleep_for(idlePollInterval);
}
