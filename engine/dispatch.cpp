// Command dispatcher: decides for every token whether it is a pending argument, an edit-mode
// token, a keyword, a move or something to ignore, and calls its handler. Input thread only.
#include "book/bookcommands.h"
#include "engine/benchmark.h"
#include "engine/console.h"
#include "engine/handlers.h"
#include "engine/moveinput.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/stopping.h"

#include "board/board.h"

#include <cstring>

namespace {

// One keyword of the console: what it calls and what it does to a running search.
struct KeywordEntry {
  const char* keyword;
  void (*action)(ConsoleThread& console);
  const char* duringSearch;
};

// The keywords in their order of comparison; the first equal one wins.
const KeywordEntry keywordTable[] = {
    {"force", [](ConsoleThread&) { receivedForce(); }, "stops it, result discarded"},
    {"undo", [](ConsoleThread&) { receivedUndo(); }, "stops it, result discarded"},
    {"remove", [](ConsoleThread&) { receivedRemove(); }, "stops it, result discarded"},
    {"edit", [](ConsoleThread& c) { c.editMode = 1; receivedEdit(); }, "edit sequence ignored"},
    {"epd", [](ConsoleThread& c) { c.expectEpd = 1; }, "argument refused"},
    {"importbook", [](ConsoleThread& c) { c.expectImportBook = 1; }, "argument refused"},
    {"writebook", [](ConsoleThread& c) { c.expectWriteBook = 1; }, "book command decides"},
    {"showbook", [](ConsoleThread&) { receivedShowBook(); }, "book command decides"},
    {"bookstats", [](ConsoleThread&) { receivedBookStats(); }, "book command decides"},
    {"addmove", [](ConsoleThread& c) { c.expectAddMove = 1; }, "book command decides"},
    {"rmmove", [](ConsoleThread& c) { c.expectRmMove = 1; }, "book command decides"},
    {"time", [](ConsoleThread& c) { c.expectTime = 1; }, "none (read by the next search)"},
    {"sd", [](ConsoleThread& c) { c.expectDepth = 1; }, "none (read by the next search)"},
    {"level", [](ConsoleThread& c) { c.levelArgument = 1; receivedLevel(); }, "none (read by the next search)"},
    {"xboard", [](ConsoleThread&) { receivedXboard(); }, "none"},
    {"fritz", [](ConsoleThread&) { receivedFritz(); }, "none"},
    {"easy", [](ConsoleThread&) { receivedEasy(); }, "none (read after it)"},
    {"hard", [](ConsoleThread&) { receivedHard(); }, "none (read after it)"},
    {"scl", [](ConsoleThread&) { receivedScl(); }, "none"},
    {"quit", [](ConsoleThread&) { receivedQuit(); }, "process ends at once"},
    {"new", [](ConsoleThread&) { receivedNew(); }, "stops it, result discarded"},
    {"go", [](ConsoleThread&) { receivedGo(); }, "ignored"},
    {"computer", [](ConsoleThread&) { receivedComputer(); }, "none"},
    {"ponder", [](ConsoleThread&) { receivedPonder(); }, "stops it, result discarded"},
    {"analyze", [](ConsoleThread&) { receivedAnalyze(); }, "stops it, analysis starts"},
    {"?", [](ConsoleThread&) { receivedMoveNow(); }, "stops it, best move played"},
    {"eval", [](ConsoleThread&) { receivedEval(); }, "ignored"},
    {"mirror", [](ConsoleThread&) { receivedMirror(); }, "ignored"},
    {"fischerandom", [](ConsoleThread&) { receivedFischerRandom(); }, "none"},
    {"exit", [](ConsoleThread&) { leaveAnalyzeMode(); }, "stops it, analysis ends"},
};

// Tells whether the first four characters are a coordinate move such as e2e4 (lower case).
bool isCoordinateMove(const char* text) {
  return text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8' &&
         text[2] >= 'a' && text[2] <= 'h' && text[3] >= '1' && text[3] <= '8';
}

// Reads a decimal number as parseInteger reads an integer, with an optional fraction after a
// point ("0.3"); the whole part saturates at the 32-bit range, so the result stays finite.
double parseDecimal(const char* text, const char** end) {
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  double whole = 0.0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (whole < 2147483648.0) whole = whole * 10.0 + (*text - '0');
  }
  if (whole > 2147483647.0) whole = negative ? 2147483648.0 : 2147483647.0;
  double fraction = 0.0, scale = 1.0;
  if (*text == '.') {
    for (++text; *text >= '0' && *text <= '9'; ++text) {
      // Digits beyond a double's precision change nothing.
      if (scale > 1e-15) {
        scale *= 0.1;
        fraction += (*text - '0') * scale;
      }
    }
  }
  *end = text;
  const double value = whole + fraction;
  return negative ? -value : value;
}

// Reads the base time of "level" in minutes: "5", "1.5", or minutes and seconds as "0:30".
double parseLevelMinutes(const char* text) {
  const char* end = text;
  double minutes = parseDecimal(text, &end);
  if (*end == ':') {
    const double seconds = parseDecimal(end + 1, &end) / 60.0;
    minutes += text[0] == '-' ? -seconds : seconds;   // "-1:30" is -1.5
  }
  return minutes;
}

// Reads the increment of "level" in seconds: "0", "12" or "0.3".
double parseLevelSeconds(const char* text) {
  const char* end = text;
  return parseDecimal(text, &end);
}

}  // namespace

// Routes one token read from the console, by the fixed order of the rules below.
void ConsoleThread::dispatchCommand(char* token) {
  char command[tokenBufferSize];
  std::strncpy(command, token, sizeof command - 1);
  command[sizeof command - 1] = '\0';

  if (levelArgument > 0) {
    if (levelArgument == 1) setLevelMoves(parseInteger(command));
    else if (levelArgument == 2) setLevelMinutes(parseLevelMinutes(command));
    else setLevelIncrement(parseLevelSeconds(command));
    if (++levelArgument >= 4) levelArgument = 0;
    return;
  }
  if (expectTime) {
    setEngineClock(parseInteger(token));
    expectTime = 0;
    return;
  }
  if (expectDepth) {
    setSearchDepth(parseInteger(token));
    expectDepth = 0;
    return;
  }
  if (editMode) {
    // An edit begun while a search ran leaves the board alone; "." still ends it.
    if (std::strcmp(command, ".") == 0) {
      if (!editIgnored) receivedEditEnd();
      editMode = 0;
      editIgnored = 0;
    } else if (editIgnored || thinking.load()) {
      // the men of this sequence belong to no board, and a running search owns the board
    } else if (std::strcmp(command, "c") == 0) {
      receivedEditColor();
    } else if (std::strcmp(command, "#") == 0) {
      clearBoard();
    } else {
      placePiece(command);
    }
    return;
  }
  if (expectEpd) {
    expectEpd = 0;
    // No board is printed while a search runs: it would be read while the search changes it.
    if (receivedEpd(token)) printBoard();
    return;
  }
  if (expectImportBook) {
    expectImportBook = 0;
    receivedImportBook(token);
    return;
  }
  if (expectWriteBook) {
    expectWriteBook = 0;
    receivedWriteBook(token);
    return;
  }
  if (expectAddMove) {
    expectAddMove = 0;
    receivedAddMove(token);
    return;
  }
  if (expectRmMove) {
    expectRmMove = 0;
    receivedRMMove(token);
    return;
  }
  for (const KeywordEntry& entry : keywordTable) {
    if (std::strcmp(command, entry.keyword) == 0) {
      entry.action(*this);
      return;
    }
  }
  if (isCoordinateMove(command) || std::strcmp(command, "O-O") == 0 ||
      std::strcmp(command, "O-O-O") == 0) {
    receivedMove(command);
    return;
  }
  receivedBenchmark(token);
}
