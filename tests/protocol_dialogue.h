// Scripted protocol dialogues: a running engine, a marker command after each group of tokens,
// and the board printout the engine gives for a placement. Test process only.
#pragma once

#include <string>
#include <vector>

#include "tests/session.h"

using Lines = std::vector<std::string>;

// The two feature lines of "xboard".
extern const Lines featureLines;

// What closes a group of tokens: "eval" (needs both kings) or "xboard" twice (any position).
enum class Marker { eval, features };

class Dialogue {
public:
  // Starts the engine and waits until its start-up board is out.
  Dialogue();
  // Starts the engine in a directory that holds the given fixture files.
  explicit Dialogue(std::initializer_list<Session::File> files, const SessionOptions& options = {});
  // Sends the tokens, one per line, then the marker; returns the lines the tokens produced.
  Lines exchange(const std::vector<std::string>& tokens, Marker marker = Marker::eval);
  // Sends "quit" and returns the exit code.
  int quit();

  Session engine;

private:
  size_t consumed = 0;
};

// Returns the printout of a placement (ranks 8 to 1, as in a position text) with its side line.
Lines boardLines(const std::string& placement, bool whiteToMove);
// Returns the lists one after the other.
Lines joined(const std::vector<Lines>& parts);

extern const char* const startPlacement;
