// Thread base, the console object and its input loop, and the think event. The input loop
// runs on the input thread; the event is signalled by both threads and waited on by the main one.
#include "engine/engine.h"

#include <chrono>
#include <cstdio>
#include <thread>

ConsoleThread consoleThread;
ThinkEvent thinkEvent;

namespace {

constexpr auto holdPollInterval = std::chrono::milliseconds(50);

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

// Waits while the main thread holds the input.
void waitForInputRelease() {
  while (consoleThread.holdInput.load()) std::this_thread::sleep_for(holdPollInterval);
}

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

ConsoleThread::ConsoleThread() : logEnabled(1), holdInput(1) {
  logFile.open("tovikcom.log", std::ios::out | std::ios::trunc);
}

void ConsoleThread::setLogEnabled(uint8_t enabled) { logEnabled = enabled; }

void ConsoleThread::setHoldInput(uint8_t hold) { holdInput.store(hold); }

std::ofstream& ConsoleThread::logStream() { return logFile; }

void ConsoleThread::run() {
  static char token[tokenBufferSize];
  for (;;) {
    bool haveToken = readToken(token);
    waitForInputRelease();
    // End of input: no further command can come, so leave as "quit" does.
    if (!haveToken) exitEngine(0);
    logMessage(token, true);
    dispatchCommand(token);
  }
}

void createThinkEvent() { resetThinkEvent(); }

void signalThinkEvent() {
  {
    std::lock_guard<std::mutex> guard(thinkEvent.lock);
    thinkEvent.signalled = true;
  }
  thinkEvent.wake.notify_one();
}

void resetThinkEvent() {
  std::lock_guard<std::mutex> guard(thinkEvent.lock);
  thinkEvent.signalled = false;
}

void waitForThinkEvent() {
  std::unique_lock<std::mutex> guard(thinkEvent.lock);
  thinkEvent.wake.wait(guard, [] { return thinkEvent.signalled; });
  thinkEvent.signalled = false;
}
