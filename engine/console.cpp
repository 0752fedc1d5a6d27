// Thread base, the console object and its input loop. The input loop runs on the input thread;
// the console is read by a reader of its own, ahead of the input loop, so that "quit" is heard
// while the input thread waits.
#include "engine/console.h"
#include "engine/output.h"
#include "engine/startup.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The input gate: a token read while the main thread holds the input waits here, and the
// release wakes it at once (the opponent's move is on the engine's clock while it waits).
std::mutex gateLock;
std::condition_variable gateOpened;
// Set once the main loop first released the input: the hold of start-up, until the banner and
// the board are out, lasts milliseconds and is waited out even after "quit".
bool inputReleasedOnce = false;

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

// ---- Reading ahead ---------------------------------------------------------------------------
//
// The reader takes the console's tokens as they come and queues them for the input loop, which
// handles them in order. Reading ahead lets "quit" and the end of input be heard while the input
// thread waits (for the main thread's hold, for the table fill, for a stalled book write): the
// wait then gives up and the process ends at once. The reader stops after a token whose command
// holds all input (the book import's dialogue, which reads the console itself, and the
// benchmark), until the input loop has handled it. A book write that has begun needs no stop: the
// queued "quit" is handled only after it, on the same thread.

std::mutex queueLock;
std::condition_variable queueChanged;
std::deque<std::string> readTokens;
bool inputEnded = false;          // no token follows the queued ones
uint64_t tokensQueued = 0;        // by the reader, since start-up
uint64_t tokensHandled = 0;       // by the input loop, since start-up
std::atomic<uint8_t> quitWasHeard{0};
std::atomic<uint8_t> quitTokenHeard{0};   // the quit came as "quit", not as the end of input

// Tells whether the reader must wait for the input loop to handle this token before it reads on.
bool holdsReading(TokenRole role, const char* token) {
  return role == TokenRole::importBook || (role == TokenRole::command && std::strcmp(token, "benchmark") == 0);
}

// Marks "quit" (or the end of input) as heard and wakes the waits of the input thread that give
// up on it.
void hearQuit(bool asToken) {
  {
    std::lock_guard<std::mutex> guard(gateLock);
    quitTokenHeard.store(asToken ? 1 : 0);
    quitWasHeard.store(1);
  }
  gateOpened.notify_all();
  wakeTableFillWaiters();
}

// The reader: queues every token in the order read, with the dispatcher's own rules for what a
// token is, until "quit" or the end of input.
void readAhead() {
  static char token[tokenBufferSize];
  PendingArguments pending;   // as the dispatcher's will be once it has handled the queued tokens
  for (;;) {
    const bool haveToken = readToken(token);
    const TokenRole role = haveToken ? takeTokenRole(pending, token) : TokenRole::command;
    uint64_t position = 0;
    {
      std::lock_guard<std::mutex> guard(queueLock);
      if (haveToken) {
        readTokens.emplace_back(token);
        position = ++tokensQueued;
      } else {
        inputEnded = true;
      }
    }
    queueChanged.notify_all();
    if (!haveToken || (role == TokenRole::command && std::strcmp(token, "quit") == 0)) {
      hearQuit(haveToken);
      return;
    }
    if (holdsReading(role, token)) {
      std::unique_lock<std::mutex> guard(queueLock);
      queueChanged.wait(guard, [position] { return tokensHandled >= position; });
    }
  }
}

// Takes the next queued token into buffer, waiting for one; false at the end of input.
bool takeQueuedToken(char* buffer) {
  std::unique_lock<std::mutex> guard(queueLock);
  queueChanged.wait(guard, [] { return !readTokens.empty() || inputEnded; });
  if (readTokens.empty()) return false;
  std::strncpy(buffer, readTokens.front().c_str(), tokenBufferSize - 1);
  buffer[tokenBufferSize - 1] = '\0';
  readTokens.pop_front();
  return true;
}

// Counts the token taken last as handled; the reader may go on past it.
void noteTokenHandled() {
  {
    std::lock_guard<std::mutex> guard(queueLock);
    ++tokensHandled;
  }
  queueChanged.notify_all();
}

// Ends the process as "quit" does, logging the "quit" that ended it; the tokens still queued
// before it are dropped with the process.
[[noreturn]] void endOnQuitHeard() {
  if (quitTokenHeard.load()) consoleThread.logMessage("quit", true);
  exitEngine(0);
}

// Waits while the main thread holds the input, and marks the token as being handled once it may
// go on. The mark comes before the test: a main thread that holds the input and then finds no
// mark knows that no token slipped through the gate. A "quit" heard while the input is held
// (after start-up) ends the process here.
void passInputGate() {
  for (;;) {
    consoleThread.dispatching.store(1);
    if (!consoleThread.holdInput.load()) return;
    consoleThread.dispatching.store(0);
    std::unique_lock<std::mutex> guard(gateLock);
    gateOpened.wait(guard, [] {
      return consoleThread.holdInput.load() == 0 || (inputReleasedOnce && quitWasHeard.load() != 0);
    });
    if (consoleThread.holdInput.load() != 0) {
      guard.unlock();
      endOnQuitHeard();
    }
  }
}

// Ends the process at the end of input as "quit" does, once the hold of start-up is over: the
// banner and the board come out first, as they do before any token.
[[noreturn]] void endAtEndOfInput() {
  {
    std::unique_lock<std::mutex> guard(gateLock);
    gateOpened.wait(guard, [] { return inputReleasedOnce; });
  }
  exitEngine(0);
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
    if (hold == 0) inputReleasedOnce = true;
  }
  if (hold == 0) gateOpened.notify_all();
}

std::ofstream& ConsoleThread::logStream() { return logFile; }

void ConsoleThread::run() {
  // Detached, as this thread is: both read until the process ends.
  std::thread(readAhead).detach();
  static char token[tokenBufferSize];
  for (;;) {
    // End of input: no further command can come, so leave as "quit" does.
    if (!takeQueuedToken(token)) endAtEndOfInput();
    passInputGate();
    logMessage(token, true);
    dispatchCommand(token);
    dispatching.store(0);
    noteTokenHandled();
  }
}

void waitForInputIdle() {
  while (consoleThread.dispatching.load()) std::this_thread::sleep_for(idlePollInterval);
}

bool quitHeard() { return quitWasHeard.load() != 0; }
