// Clock report: reads the engine's dialogue logs (tovikcom.log) of games played under a clock and
// prints, for every move the engine played, the time the interface charged it (from successive
// "time" commands) against the hard limit the engine's budget gave that move, and the largest
// overrun. A record of the dialogue in the same form with a time stamp on every header (the games
// tests write one per engine start) also gives each move's own time, from reading the move it
// answers to sending its own, and flags the engine's overruns: an own time beyond the hard limit
// by more than overrunAllowance, or beyond the clock the engine had. A ponder hit is held against
// the limit its ponder search planned at its start, with the clock the engine then had, and
// counted from that start. One thread; the budget comes from the engine's own budget function.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mainloop.h"

namespace {

constexpr double hardLimitFactor = 1.5;   // the think driver's limit over its plan
constexpr double easyMoveShare = 0.3;     // what the easy-move rule leaves of it
constexpr double panicFactor = 2.0;       // what the panic rule makes of it
// A first iteration stopped by the limit is searched once more for this long, within the cap.
constexpr double firstIterationRepeatSeconds = 0.1;
// An own time beyond the hard limit by more than this is the engine's overrun: a search stops
// within milliseconds of its limit, and sending the move takes a few more.
constexpr double overrunAllowance = 0.1;
constexpr double noStamp = -1.0;
// Centiseconds by which the engine's own clock at the start of a ponder may stand above the
// records' reckoning of it: it counts its move from handling the move it answered, a little after
// the record saw that move arrive.
constexpr int32_t ponderClockSlack = 5;
constexpr int exitOverrun = 2;

struct Level {
  int32_t moves = 0;
  double minutes = 5.0;
  double increment = 0.0;
};

// One move of the engine: its clock before the move, the number of plies played before it, and
// whether the search said it took more time ("Panic time...") or less ("Easy move...", unless
// withdrawn). A search that began as a ponder search counts what it said before the hit. With
// stamps: its own time and the hard limit that time is held against.
struct EngineMove {
  int32_t clockBefore;
  uint64_t pliesBefore;
  bool panic = false;
  bool easy = false;
  double own = noStamp;
  double ownLimit = 0.0;
};

struct Report {
  int32_t moves = 0;                 // charged by the interface
  double largestOverrun = -1.0e9;
  double largestUsed = 0.0;
  int32_t ownMoves = 0;              // with an own time, unfinished ones included
  int32_t largestOwnMove = 0;        // the move of the largest own time, and its figures
  double largestOwn = noStamp, largestOwnLimit = 0.0, largestOwnClock = 0.0;
  double largestExcess = -1.0e9;     // own time less hard limit
  int32_t overruns = 0;
  int32_t lastOwnMove = 0;           // the last move with an own time, and its figures
  double lastOwn = 0.0, lastOwnLimit = 0.0, lastOwnClock = 0.0;
  bool lastOwnUnfinished = false;
  std::vector<std::string> results;  // "result" of each game read
};

// One entry of a log: a text the engine read or sent, with the time stamp of its header.
struct Entry {
  bool fromConsole;
  double stamp;
  std::string text;
};

// Reads "m:ss" or "m" as minutes.
double minutesOfText(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::atof(text.c_str());
  return std::atof(text.substr(0, colon).c_str()) + std::atof(text.substr(colon + 1).c_str()) / 60.0;
}

// Tells whether a token is a coordinate move or a castling token of the interface.
bool isMoveToken(const std::string& token) {
  if (token == "O-O" || token == "O-O-O") return true;
  return token.size() >= 4 && token.size() <= 5 && token[0] >= 'a' && token[0] <= 'h' &&
         token[1] >= '1' && token[1] <= '8' && token[2] >= 'a' && token[2] <= 'h' &&
         token[3] >= '1' && token[3] <= '8';
}

// Reads a header line "Console: " or "Engine: ", with a time stamp after it in a stamped record;
// false for any other line.
bool readHeader(const std::string& line, bool& fromConsole, double& stamp) {
  size_t length;
  if (line.rfind("Console: ", 0) == 0) {
    fromConsole = true;
    length = 9;
  } else if (line.rfind("Engine: ", 0) == 0) {
    fromConsole = false;
    length = 8;
  } else {
    return false;
  }
  if (line.size() == length) {
    stamp = noStamp;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  stamp = std::strtod(line.c_str() + length, &end);
  return errno == 0 && *end == '\0' && stamp >= 0;
}

// Reads a log's entries, in the order of their stamps when every one has a stamp.
bool readEntries(const char* fileName, std::vector<Entry>& entries) {
  std::ifstream log(fileName);
  if (!log) return false;
  std::string line;
  bool fromConsole = false, stamped = true;
  double stamp = noStamp;
  while (std::getline(log, line)) {
    if (readHeader(line, fromConsole, stamp)) continue;
    entries.push_back(Entry{fromConsole, stamp, line});
    if (stamp < 0) stamped = false;
  }
  // Two copiers append to a record, each after passing its line on: the stamps give the order.
  if (stamped)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.stamp < b.stamp; });
  return true;
}

// The state of one walk through the logs of a match; the game number runs on across logs.
struct Walk {
  int32_t wantedGame = 0;   // 0: every game
  bool verbose = false;
  int32_t game = 1;         // counts the "result" commands read
  Report report;

  Level level;
  uint64_t plies = 0;
  int32_t clock = 0;
  bool moveOpen = false;    // an engine move waits for its charge
  EngineMove current{0, 0};
  bool panicSeen = false, easySeen = false;   // said by the search before its move
  std::string predictedReply;                  // the reply a ponder search is started on
  std::vector<std::string> levelArguments;
  std::string expecting;
  // The engine's own time: its move is due from the first move token after its last move (or
  // from "go"), unless the interface keeps it in force mode.
  bool forced = false;
  bool ownOpen = false;
  double ownStart = noStamp;
  double lastMoveRead = noStamp;   // the move token read since the engine's last move
  // The ponder search after the engine's last move: when it began, with what clock the engine
  // planned it (centiseconds, reckoned from the stamps), and whether the move read was its hit.
  double ponderStart = noStamp;
  double ponderClock = 0.0;
  bool ponderHit = false;
  bool ponderOn = false;            // "hard" was read, and no "easy" after it
  int32_t deepest = 0;             // the deepest iteration the search printed
  // A "result" command is read on to its code and its comment in braces.
  enum class ResultPart : uint8_t { none, code, comment, insideComment };
  ResultPart resultPart = ResultPart::none;
  int32_t resultGame = 0;          // the game that result ended

  bool counted() const { return wantedGame == 0 || game == wantedGame; }
  void resetForLog();
  bool readResult(const std::string& token);
  void console(const std::string& token, double stamp);
  void engine(const std::string& line, double stamp);
  void openOwn(double start);
  void closeOwn(EngineMove& move, double end, bool unfinished);
  void closeCharge(int32_t clockAfter);
  void dropCharge();
};

// Returns the engine's move number of a move with pliesBefore plies before it.
int32_t engineMoveNumber(uint64_t pliesBefore) { return static_cast<int32_t>(pliesBefore / 2) + 1; }

// Returns the budget and the hard limit the think driver sets for a move: its plan times 1.5,
// cut by the easy-move rule or doubled by the panic rule as the search said, within the cap.
double hardLimitOf(const EngineMove& move, const Level& level, TimeBudget& budget) {
  budget = computeTimeBudget(move.clockBefore, level.moves, level.minutes, level.increment, 0,
                             move.pliesBefore);
  double limit = budget.target * hardLimitFactor;
  if (move.easy) limit *= easyMoveShare;
  if (move.panic) limit *= panicFactor;
  return std::min(limit, budget.limitCap);
}

void Walk::resetForLog() {
  level = Level();
  plies = 0;
  clock = 0;
  moveOpen = false;
  panicSeen = easySeen = false;
  predictedReply.clear();
  levelArguments.clear();
  expecting.clear();
  forced = false;
  ownOpen = false;
  lastMoveRead = noStamp;
  ponderStart = noStamp;
  ponderHit = false;
  ponderOn = false;
  resultPart = ResultPart::none;
}

void Walk::openOwn(double start) {
  ownOpen = true;
  ownStart = start;
  deepest = 0;
}

// Gives a move of the engine its own time up to end and holds it against its hard limit and its
// clock; an unfinished move is one the game ended in (the interface flagged it, say).
void Walk::closeOwn(EngineMove& move, double end, bool unfinished) {
  ownOpen = false;
  lastMoveRead = noStamp;
  if (ownStart < 0 || end < 0 || !counted()) return;
  TimeBudget budget;
  double limit = hardLimitOf(move, level, budget);
  // A search that printed no second iteration may have repeated a stopped first one.
  if (deepest <= 1)
    limit = std::max(limit, std::min(limit + firstIterationRepeatSeconds, budget.limitCap));
  move.own = end - ownStart;
  // The move is due by the limit, unless the search was still a ponder search then.
  double due = ownStart + limit;
  if (ponderHit) {
    // The hit goes on with the plan of the ponder's start, which the clock the interface sends
    // with the hit need not give: a plan of a second or less is halved, so a centisecond there
    // can halve the limit or double it.
    EngineMove planned = move;
    double ponderLimit = 0.0;
    for (const int32_t slack : {0, ponderClockSlack}) {
      planned.clockBefore = static_cast<int32_t>(ponderClock) + slack;
      ponderLimit = std::max(ponderLimit, hardLimitOf(planned, level, budget));
    }
    limit = std::max(limit, ponderLimit);
    due = std::max(ponderStart + limit, ownStart);
  }
  move.ownLimit = limit;
  const double clockSeconds = move.clockBefore / 100.0;
  const double excess = end - due;
  const bool overrun = excess > overrunAllowance || move.own > clockSeconds;
  Report& r = report;
  r.ownMoves += 1;
  if (move.own > r.largestOwn) {
    r.largestOwn = move.own;
    r.largestOwnLimit = limit;
    r.largestOwnClock = clockSeconds;
    r.largestOwnMove = engineMoveNumber(move.pliesBefore);
  }
  if (excess > r.largestExcess) r.largestExcess = excess;
  r.lastOwnMove = engineMoveNumber(move.pliesBefore);
  r.lastOwn = move.own;
  r.lastOwnLimit = limit;
  r.lastOwnClock = clockSeconds;
  r.lastOwnUnfinished = unfinished;
  if (!overrun) return;
  r.overruns += 1;
  std::printf("overrun: move %d: own time %.2f s%s, hard limit %.2f s%s, clock %.2f s\n",
              r.lastOwnMove, move.own, unfinished ? " when the game ended" : "", limit,
              ponderHit ? " from the ponder's start" : "", clockSeconds);
}

// Charges the finished move with the clock the interface sent next and prints its row.
void Walk::closeCharge(int32_t clockAfter) {
  moveOpen = false;
  if (!counted()) return;
  TimeBudget budget;
  const double limit = hardLimitOf(current, level, budget);
  // A new session's time arrives with the move that ends the old one.
  const int32_t number = engineMoveNumber(current.pliesBefore);
  double earned = level.increment;
  if (level.moves > 0 && number % level.moves == 0) earned += level.minutes * 60.0;
  const double used = (current.clockBefore - clockAfter) / 100.0 + earned;
  const double overrun = used - limit;
  report.moves += 1;
  if (overrun > report.largestOverrun) report.largestOverrun = overrun;
  if (used > report.largestUsed) report.largestUsed = used;
  if (!verbose) return;
  std::printf("move %3d clock %7.2f s used %6.2f s limit %6.2f s overrun %+6.2f s", number,
              current.clockBefore / 100.0, used, limit, overrun);
  if (current.own >= 0) std::printf(" own %6.2f s (limit %.2f s)", current.own, current.ownLimit);
  std::printf("%s%s\n", current.easy ? " easy" : "", current.panic ? " panic" : "");
}

// Lists a move the interface sent no further clock for, with its own time when known.
void Walk::dropCharge() {
  if (moveOpen && verbose && counted() && current.own >= 0)
    std::printf("move %3d clock %7.2f s used      - own %6.2f s (limit %.2f s)\n",
                engineMoveNumber(current.pliesBefore), current.clockBefore / 100.0, current.own,
                current.ownLimit);
  moveOpen = false;
}

// Adds a token of a "result" command to its text; false for a token that belongs to none.
bool Walk::readResult(const std::string& token) {
  const ResultPart part = resultPart;
  resultPart = ResultPart::none;
  if (part == ResultPart::none) return false;
  const bool code = token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
  if (part == ResultPart::code && !code) return false;
  if (part == ResultPart::comment && token[0] != '{') return false;
  if (wantedGame == 0 || resultGame == wantedGame) report.results.back() += " " + token;
  if (part == ResultPart::code) resultPart = ResultPart::comment;
  else if (token.back() != '}') resultPart = ResultPart::insideComment;
  return true;
}

// Takes one token the engine read, at the time stamp of its line.
void Walk::console(const std::string& token, double stamp) {
  if (readResult(token)) return;
  if (!levelArguments.empty() || expecting == "level") {
    levelArguments.push_back(token);
    expecting.clear();
    if (levelArguments.size() == 4) {
      level.moves = std::atoi(levelArguments[1].c_str());
      level.minutes = minutesOfText(levelArguments[2]);
      level.increment = std::atof(levelArguments[3].c_str());
      levelArguments.clear();
    }
    return;
  }
  if (expecting == "time") {
    clock = std::atoi(token.c_str());
    if (moveOpen) closeCharge(clock);
    expecting.clear();
    return;
  }
  expecting.clear();
  if (token == "level") {
    levelArguments.push_back(token);
  } else if (token == "time") {
    expecting = "time";
  } else if (token == "new") {
    dropCharge();
    plies = 0;
    panicSeen = easySeen = false;
    forced = false;
    ownOpen = false;
    lastMoveRead = noStamp;
  } else if (token == "hard" || token == "easy") {
    ponderOn = token == "hard";
  } else if (token == "force") {
    if (ownOpen) {
      EngineMove move{clock, plies, panicSeen, easySeen};
      closeOwn(move, stamp, true);
    }
    forced = true;
  } else if (token == "go") {
    forced = false;
    if (!ownOpen) openOwn(lastMoveRead >= 0 ? lastMoveRead : stamp);
  } else if (token == "result") {
    // The game ends here; a move the engine was still searching ends with it.
    if (ownOpen) {
      EngineMove move{clock, plies, panicSeen, easySeen};
      closeOwn(move, stamp, true);
    }
    dropCharge();
    resultGame = game;
    if (counted()) report.results.push_back("game " + std::to_string(game) + ": result");
    game += 1;
    resultPart = ResultPart::code;
  } else if (isMoveToken(token)) {
    plies += 1;
    ponderHit = ponderOn && token == predictedReply && ponderStart >= 0 && stamp >= 0;
    // Another reply than the predicted one ends the ponder search and what it said.
    if (token != predictedReply) panicSeen = easySeen = false;
    predictedReply.clear();
    lastMoveRead = stamp;
    if (!forced && !ownOpen) openOwn(stamp);
  }
}

// Takes one line the engine sent, at its time stamp.
void Walk::engine(const std::string& line, double stamp) {
  if (line.rfind("move ", 0) == 0) {
    dropCharge();
    current = EngineMove{clock, plies, panicSeen, easySeen};
    // The engine plans its ponder search with its clock less the time of this move, and its
    // increment back.
    const bool reckoned = ownOpen && ownStart >= 0 && stamp >= 0;
    const double nextClock = clock - 100.0 * (reckoned ? stamp - ownStart : 0.0) + 100.0 * level.increment;
    if (ownOpen) closeOwn(current, stamp, false);
    ponderClock = nextClock;
    ponderStart = reckoned ? stamp : noStamp;
    ponderHit = false;
    panicSeen = easySeen = false;
    plies += 1;
    moveOpen = true;
    lastMoveRead = noStamp;
  } else if (line == "Panic time...") {
    panicSeen = true;
  } else if (line == "Easy move...") {
    easySeen = true;
  } else if (line == "...not as easy as I thought!") {
    easySeen = false;
  } else if (line.find(" ponderMove=") != std::string::npos) {
    predictedReply = line.substr(line.find('=') + 1);
  } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
    // A thinking line: depth, score, time, nodes, variation.
    char* end = nullptr;
    const long depth = std::strtol(line.c_str(), &end, 10);
    if (*end == ' ' && depth > deepest) deepest = static_cast<int32_t>(depth);
  }
}

// Walks one log: the tokens the engine read and the texts it sent, in order.
void readLog(const char* fileName, Walk& walk) {
  std::vector<Entry> entries;
  if (!readEntries(fileName, entries)) {
    std::fprintf(stderr, "cannot read %s\n", fileName);
    return;
  }
  walk.resetForLog();
  for (const Entry& entry : entries) {
    if (!entry.fromConsole) {
      walk.engine(entry.text, entry.stamp);
      continue;
    }
    // The engine's log holds one token per entry, a stamped record the interface's whole line.
    std::istringstream tokens(entry.text);
    std::string token;
    while (tokens >> token) walk.console(token, entry.stamp);
  }
  walk.dropCharge();
}

}  // namespace

int main(int argc, char** argv) {
  Walk walk;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      walk.verbose = true;
    } else if (std::strcmp(argv[i], "--game") == 0 && i + 1 < argc) {
      walk.wantedGame = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: clockreport [-v] [--game N] LOG...\n");
      return 1;
    }
  }
  for (; i < argc; ++i) readLog(argv[i], walk);
  const Report& r = walk.report;
  if (r.moves + r.ownMoves == 0) {
    std::printf("no clocked moves found\n");
    return 1;
  }
  for (const std::string& result : r.results) std::printf("%s\n", result.c_str());
  if (r.moves > 0)
    std::printf("%d moves; largest time charged %.2f s; largest overrun of the hard limit %+.2f s\n",
                r.moves, r.largestUsed, r.largestOverrun);
  if (r.ownMoves == 0) return 0;
  // The move a game ended on or after: what decides a loss on time.
  if (walk.wantedGame > 0)
    std::printf("last move %d: own time %.2f s%s, hard limit %.2f s, clock %.2f s\n", r.lastOwnMove,
                r.lastOwn, r.lastOwnUnfinished ? " when the game ended" : "", r.lastOwnLimit,
                r.lastOwnClock);
  std::printf("own time from reading the move to sending the reply: largest %.2f s (move %d, hard "
              "limit %.2f s, clock %.2f s); largest excess over the hard limit %+.2f s; engine "
              "overruns %d of %d moves\n",
              r.largestOwn, r.largestOwnMove, r.largestOwnLimit, r.largestOwnClock, r.largestExcess,
              r.overruns, r.ownMoves);
  return r.overruns > 0 ? exitOverrun : 0;
}
