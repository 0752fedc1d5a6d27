// Clock report: reads the engine's dialogue logs (tovikcom.log) of games played under a clock and
// prints, for every move the engine played, the time the interface charged it (from successive
// "time" commands) against the hard limit the engine's budget gave that move, and the largest
// overrun. One thread; the budget comes from the engine's own budget function.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "engine/mainloop.h"

namespace {

constexpr double hardLimitFactor = 1.5;   // the think driver's limit over its plan

struct Level {
  int32_t moves = 0;
  double minutes = 5.0;
  double increment = 0.0;
};

// One move of the engine: its clock before the move, the number of plies played before it, and
// whether the search said it took more time ("Panic time...") or less ("Easy move...", unless
// withdrawn). A search that began as a ponder search counts what it said before the hit.
struct EngineMove {
  int32_t clockBefore;
  uint64_t pliesBefore;
  bool panic = false;
  bool easy = false;
};

struct Report {
  int32_t moves = 0;
  double largestOverrun = -1.0e9;
  double largestUsed = 0.0;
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

// Charges the finished move with the clock the interface sent next and prints its row.
void closeMove(const EngineMove& move, int32_t clockAfter, const Level& level, Report& report,
               bool verbose) {
  const TimeBudget budget = computeTimeBudget(move.clockBefore, level.moves, level.minutes,
                                              level.increment, 0, move.pliesBefore);
  double limit = budget.target * hardLimitFactor;
  if (move.easy) limit *= 0.3;
  if (move.panic) limit *= 2.0;
  // A new session's time arrives with the move that ends the old one.
  const int32_t engineMoveNumber = static_cast<int32_t>(move.pliesBefore / 2) + 1;
  double earned = level.increment;
  if (level.moves > 0 && engineMoveNumber % level.moves == 0) earned += level.minutes * 60.0;
  const double used = (move.clockBefore - clockAfter) / 100.0 + earned;
  const double overrun = used - limit;
  report.moves += 1;
  if (overrun > report.largestOverrun) report.largestOverrun = overrun;
  if (used > report.largestUsed) report.largestUsed = used;
  if (verbose)
    std::printf("move %3d clock %7.2f s used %6.2f s limit %6.2f s overrun %+6.2f s%s%s\n",
                engineMoveNumber, move.clockBefore / 100.0, used, limit, overrun,
                move.easy ? " easy" : "", move.panic ? " panic" : "");
}

// Walks one log: the tokens the engine read and the texts it sent, line by line.
void readLog(const char* fileName, Report& report, bool verbose) {
  std::ifstream log(fileName);
  if (!log) {
    std::fprintf(stderr, "cannot read %s\n", fileName);
    return;
  }
  Level level;
  std::string line, expecting;
  bool fromConsole = false;
  uint64_t plies = 0;
  int32_t clock = 0;
  bool moveOpen = false;
  EngineMove current{0, 0};
  bool panicSeen = false, easySeen = false;   // said by the search before its move
  std::string predictedReply;                  // the reply a ponder search is started on
  std::vector<std::string> levelArguments;
  while (std::getline(log, line)) {
    if (line == "Console: ") {
      fromConsole = true;
      continue;
    }
    if (line == "Engine: ") {
      fromConsole = false;
      continue;
    }
    if (fromConsole) {
      const std::string& token = line;
      if (!levelArguments.empty() || expecting == "level") {
        levelArguments.push_back(token);
        expecting.clear();
        if (levelArguments.size() == 4) {
          level.moves = std::atoi(levelArguments[1].c_str());
          level.minutes = minutesOfText(levelArguments[2]);
          level.increment = std::atof(levelArguments[3].c_str());
          levelArguments.clear();
        }
        continue;
      }
      if (expecting == "time") {
        clock = std::atoi(token.c_str());
        if (moveOpen) {
          closeMove(current, clock, level, report, verbose);
          moveOpen = false;
        }
        expecting.clear();
        continue;
      }
      expecting.clear();
      if (token == "level") {
        levelArguments.push_back(token);
      } else if (token == "time") {
        expecting = "time";
      } else if (token == "new") {
        plies = 0;
        moveOpen = false;
        panicSeen = easySeen = false;
      } else if (isMoveToken(token)) {
        plies += 1;
        // Another reply than the predicted one ends the ponder search and what it said.
        if (token != predictedReply) panicSeen = easySeen = false;
        predictedReply.clear();
      }
      continue;
    }
    if (line.rfind("move ", 0) == 0) {
      current = EngineMove{clock, plies, panicSeen, easySeen};
      panicSeen = easySeen = false;
      plies += 1;
      moveOpen = true;
    } else if (line == "Panic time...") {
      panicSeen = true;
    } else if (line == "Easy move...") {
      easySeen = true;
    } else if (line == "...not as easy as I thought!") {
      easySeen = false;
    } else if (line.find(" ponderMove=") != std::string::npos) {
      predictedReply = line.substr(line.find('=') + 1);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  Report report;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
      continue;
    }
    readLog(argv[i], report, verbose);
  }
  if (report.moves == 0) {
    std::printf("no clocked moves found\n");
    return 1;
  }
  std::printf("%d moves; largest time charged %.2f s; largest overrun of the hard limit %+.2f s\n",
              report.moves, report.largestUsed, report.largestOverrun);
  return 0;
}
