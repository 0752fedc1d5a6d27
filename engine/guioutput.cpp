// Output path and dialogue log: every engine text goes to the log, then to standard output.
// Both threads; one lock keeps formatting, logging and writing of one text together.
#include "engine/output.h"
#include "engine/console.h"
#include "book/book.h"
#include "tablebase/tablebase.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

char outputBuffer[outputBufferSize];

namespace {
// Recursive, because sendFormatted holds it while it hands outputBuffer on to logMessage.
std::recursive_mutex outputLock;

// What every end of the process but a signal does first: the log closed whole, the leftovers
// removed.
void closeLogAndLeftovers() {
  consoleThread.logStream().close();
  removeProcessLeftovers();
}

// The interface has closed the engine's output (it ended or crashed): nobody hears the engine
// any more. It ends as an ending signal ends it, the leftovers removed first, and dies by SIGPIPE
// as a program whose reader has gone does. The output lock is held.
[[noreturn]] void endOnClosedOutput() {
  closeLogAndLeftovers();
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);   // should the signal be blocked after all
}

}  // namespace

void removeProcessLeftovers() {
  abandonBookWrites();
  endTableLinks();
}

void printToConsole(const char* text) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  if (std::fflush(stdout) != 0 && errno == EPIPE) endOnClosedOutput();
}

void ConsoleThread::logMessage(const char* text, bool fromConsole) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  if (logEnabled) {
    logFile << (fromConsole ? "Console: \n" : "Engine: \n") << text << '\n';
    logFile.flush();
  }
  if (!fromConsole) printToConsole(text);
}

bool holdOutputWhile(const std::function<bool()>& write) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  std::fflush(stdout);
  return write();
}

void sendToGui(const char* text) {
  consoleThread.logMessage(text, false);
}

void sendFormatted(const char* format, ...) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(outputBuffer, sizeof outputBuffer, format, arguments);
  va_end(arguments);
  consoleThread.logMessage(outputBuffer, false);
}

void exitEngine(int exitCode) {
  outputLock.lock();   // never released: the process ends while it is held
  closeLogAndLeftovers();
  std::fflush(stdout);
  std::_Exit(exitCode);
}
