// Output path and log: every engine text goes through it; both threads.
#pragma once

#include <functional>

constexpr int outputBufferSize = 4096;
extern char outputBuffer[outputBufferSize];

// Sends one fixed engine text through the log and standard output; both threads.
void sendToGui(const char* text);
// Formats into outputBuffer and sends it as one step that the other thread cannot enter.
void sendFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes one text and a line end to standard output and flushes it.
void printToConsole(const char* text);
// Runs write with the output held, standard output flushed first, so that no engine text comes
// out while it writes there itself; returns what write returns. Both threads.
bool holdOutputWhile(const std::function<bool()>& write);
// Removes what only the running process justifies: the table-link folder and the temporary of a
// book write under way; neither is made again. Every end of the process calls it; any thread.
void removeProcessLeftovers();
// Closes the log, flushes standard output and ends the process at once with exitCode; the
// output lock is held, so no text is cut in half. Static destructors do not run.
[[noreturn]] void exitEngine(int exitCode);
