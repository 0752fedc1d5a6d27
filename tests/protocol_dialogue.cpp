// Scripted protocol dialogues: groups of tokens closed by a marker command, and expected board
// printouts. Test process only.
#include "tests/protocol_dialogue.h"

#include <gtest/gtest.h>

const Lines featureLines = {"feature myname=\"Tovik 2.83\" sigint=0",
                            "feature variants=\"normal,fischerandom\""};

const char* const startPlacement = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";

Dialogue::Dialogue() : Dialogue(std::initializer_list<Session::File>{}) {}

Dialogue::Dialogue(std::initializer_list<Session::File> files, const SessionOptions& options)
    : engine(files, options) {
  EXPECT_TRUE(engine.waitForLine("-white to move"));
  exchange({});
}

Lines Dialogue::exchange(const std::vector<std::string>& tokens, Marker marker) {
  const std::string markerToken = marker == Marker::eval ? "eval" : "xboard";
  std::vector<std::string> all = tokens;
  all.push_back(markerToken);
  if (marker == Marker::features) all.push_back(markerToken);
  size_t markerLines = marker == Marker::eval ? 1 : 4;

  // Every marker token in the group answers with its line, so wait for all of them.
  int answers = 0;
  std::string text;
  for (const std::string& token : all) {
    text += token + "\n";
    if (token == markerToken) ++answers;
  }
  engine.sendRaw(text);
  for (int i = 0; i < answers; ++i) {
    const bool seen = marker == Marker::eval
                          ? engine.waitForMatch("^Evaluation is -?[0-9]+$", 20000)
                          : engine.waitForLine(featureLines[1], 20000);
    if (!seen) {
      ADD_FAILURE() << "no marker answer; output so far:\n" << engine.output();
      return {};
    }
  }
  // Nothing follows the marker, so its lines are the last ones read.
  const Lines& lines = engine.lines();
  const size_t end = lines.size();
  Lines produced(lines.begin() + static_cast<std::ptrdiff_t>(consumed),
                 lines.begin() + static_cast<std::ptrdiff_t>(end - markerLines));
  consumed = end;
  return produced;
}

int Dialogue::quit() {
  engine.send("quit");
  return engine.waitForExit();
}

Lines boardLines(const std::string& placement, bool whiteToMove) {
  char squares[8][8];
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      for (int n = c - '0'; n > 0; --n, ++file) squares[rank][file] = (rank + file) % 2 == 0 ? 'X' : 'x';
    } else {
      squares[rank][file++] = c;
    }
  }
  Lines lines;
  for (int r = 7; r >= 0; --r) lines.emplace_back(squares[r], 8);
  lines.push_back("");
  lines.push_back(whiteToMove ? "-white to move" : "-black to move");
  lines.push_back("");   // the line end of the output path after the printout's own
  return lines;
}

Lines joined(const std::vector<Lines>& parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
