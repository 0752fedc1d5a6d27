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

// One keyword of the console: the argument it leaves pending (or none), what it calls, and what
// it does to a running search.
struct KeywordEntry {
  const char* keyword;
  void (*pend)(PendingArguments& pending);
  void (*action)();
  const char* duringSearch;
};

constexpr void (*noArgument)(PendingArguments&) = nullptr;
constexpr void (*noAction)() = nullptr;

// The keywords in their order of comparison; the first equal one wins.
const KeywordEntry keywordTable[] = {
    {"force", noArgument, receivedForce, "stops it, result discarded"},
    {"undo", noArgument, receivedUndo, "stops it, result discarded"},
    {"remove", noArgument, receivedRemove, "stops it, result discarded"},
    {"edit", [](PendingArguments& p) { p.editMode = 1; }, receivedEdit, "edit sequence ignored"},
    {"epd", [](PendingArguments& p) { p.expectEpd = 1; }, noAction, "argument refused"},
    {"importbook", [](PendingArguments& p) { p.expectImportBook = 1; }, noAction, "argument refused"},
    {"writebook", [](PendingArguments& p) { p.expectWriteBook = 1; }, noAction, "book command decides"},
    {"showbook", noArgument, receivedShowBook, "book command decides"},
    {"bookstats", noArgument, receivedBookStats, "book command decides"},
    {"addmove", [](PendingArguments& p) { p.expectAddMove = 1; }, noAction, "book command decides"},
    {"rmmove", [](PendingArguments& p) { p.expectRmMove = 1; }, noAction, "book command decides"},
    {"time", [](PendingArguments& p) { p.expectTime = 1; }, noAction, "none (read by the next search)"},
    {"sd", [](PendingArguments& p) { p.expectDepth = 1; }, noAction, "none (read by the next search)"},
    {"level", [](PendingArguments& p) { p.levelArgument = 1; }, receivedLevel, "none (read by the next search)"},
    {"xboard", noArgument, receivedXboard, "none"},
    {"fritz", noArgument, receivedFritz, "none"},
    {"easy", noArgument, receivedEasy, "none (read after it)"},
    {"hard", noArgument, receivedHard, "none (read after it)"},
    {"scl", noArgument, receivedScl, "none"},
    {"quit", noArgument, receivedQuit, "process ends at once"},
    {"new", noArgument, receivedNew, "stops it, result discarded"},
    {"go", noArgument, receivedGo, "ignored"},
    {"computer", noArgument, receivedComputer, "none"},
    {"ponder", noArgument, receivedPonder, "stops it, result discarded"},
    {"analyze", noArgument, receivedAnalyze, "stops it, analysis starts"},
    {"?", noArgument, receivedMoveNow, "stops it, best move played"},
    {"eval", noArgument, receivedEval, "ignored"},
    {"mirror", noArgument, receivedMirror, "ignored"},
    {"fischerandom", noArgument, receivedFischerRandom, "none"},
    {"exit", noArgument, leaveAnalyzeMode, "stops it, analysis ends"},
};

// Returns the keyword entry equal to command, the first in the table's order; null for none.
const KeywordEntry* findKeyword(const char* command) {
  for (const KeywordEntry& entry : keywordTable)
    if (std::strcmp(command, entry.keyword) == 0) return &entry;
  return nullptr;
}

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

namespace {

// A pending argument: its flag and what the next token then is.
struct PendingFlag {
  uint8_t PendingArguments::*flag;
  TokenRole role;
};

// The pending arguments before edit mode and after it, in the order in which they are tested,
// so that if two were pending at once the first would win.
const PendingFlag argumentsBeforeEdit[] = {
    {&PendingArguments::expectTime, TokenRole::clock},
    {&PendingArguments::expectDepth, TokenRole::depth},
};
const PendingFlag argumentsAfterEdit[] = {
    {&PendingArguments::expectEpd, TokenRole::epd},
    {&PendingArguments::expectImportBook, TokenRole::importBook},
    {&PendingArguments::expectWriteBook, TokenRole::writeBook},
    {&PendingArguments::expectAddMove, TokenRole::addMove},
    {&PendingArguments::expectRmMove, TokenRole::rmMove},
};

// Uses up the first pending argument of flags and stores its role; false when none is pending.
template <size_t count>
bool takePendingFlag(PendingArguments& pending, const PendingFlag (&flags)[count], TokenRole& role) {
  for (const PendingFlag& argument : flags) {
    if (pending.*argument.flag == 0) continue;
    pending.*argument.flag = 0;
    role = argument.role;
    return true;
  }
  return false;
}

}  // namespace

TokenRole takeTokenRole(PendingArguments& pending, const char* token) {
  if (pending.levelArgument > 0) {
    const int32_t argument = pending.levelArgument;
    if (++pending.levelArgument >= 4) pending.levelArgument = 0;
    return argument == 1 ? TokenRole::levelMoves
                         : argument == 2 ? TokenRole::levelMinutes : TokenRole::levelIncrement;
  }
  TokenRole role = TokenRole::command;
  if (takePendingFlag(pending, argumentsBeforeEdit, role)) return role;
  if (pending.editMode) {
    if (std::strcmp(token, ".") == 0) pending.editMode = 0;
    return TokenRole::edit;
  }
  if (takePendingFlag(pending, argumentsAfterEdit, role)) return role;
  const KeywordEntry* entry = findKeyword(token);
  if (entry != nullptr && entry->pend != nullptr) entry->pend(pending);
  return TokenRole::command;
}

// Handles one token of edit mode; an edit begun while a search ran leaves the board alone, and
// "." still ends it.
static void dispatchEditToken(const char* command) {
  if (std::strcmp(command, ".") == 0) {
    if (!editIgnored) receivedEditEnd();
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
}

// Routes one token read from the console: a pending argument to its setter, an edit-mode token,
// a keyword, a move, or the rest to the benchmark's test.
void ConsoleThread::dispatchCommand(char* token) {
  char command[tokenBufferSize];
  std::strncpy(command, token, sizeof command - 1);
  command[sizeof command - 1] = '\0';

  switch (takeTokenRole(pending, command)) {
    case TokenRole::levelMoves: setLevelMoves(parseInteger(command)); return;
    case TokenRole::levelMinutes: setLevelMinutes(parseLevelMinutes(command)); return;
    case TokenRole::levelIncrement: setLevelIncrement(parseLevelSeconds(command)); return;
    case TokenRole::clock: setEngineClock(parseInteger(token)); return;
    case TokenRole::depth: setSearchDepth(parseInteger(token)); return;
    case TokenRole::edit: dispatchEditToken(command); return;
    // No board is printed while a search runs: it would be read while the search changes it.
    case TokenRole::epd: if (receivedEpd(token)) printBoard(); return;
    case TokenRole::importBook: receivedImportBook(token); return;
    case TokenRole::writeBook: receivedWriteBook(token); return;
    case TokenRole::addMove: receivedAddMove(token); return;
    case TokenRole::rmMove: receivedRMMove(token); return;
    case TokenRole::command: break;
  }
  if (const KeywordEntry* entry = findKeyword(command)) {
    if (entry->action != nullptr) entry->action();
    return;
  }
  if (isCoordinateMove(command) || std::strcmp(command, "O-O") == 0 ||
      std::strcmp(command, "O-O-O") == 0) {
    receivedMove(command);
    return;
  }
  receivedBenchmark(token);
}
