// Output path and dialogue log: every engine text goes to the log, then to standard output.
// Both threads; one lock keeps formatting, logging and writing of one text together.
#include "engine/output.h"
#include "engine/console.h"
#include "tablebase/tablebase.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

char outputBuffer[outputBufferSize];

namespace {
// Recursive, because sendFormatted holds it while it hands outputBuffer on to logMessage.
std::recursive_mutex outputLock;
}

void printToConsole(const char* text) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void ConsoleThread::logMessage(const char* text, bool fromConsole) {
  std::lock_guard<std::recursive_mutex> guard(outputLock);
  if (logEnabled) {
    logFile << (fromConsole ? "Console: \n" : "Engine: \n") << text << '\n';
    logFile.flush();
  }
  if (!fromConsole) printToConsole(text);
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
  consoleThread.logStream().close();
  removeTableLinks();
  std::fflush(stdout);
  std::_Exit(exitCode);
}
