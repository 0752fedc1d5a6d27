// Perft: counts the legal leaf positions below a FEN by make, king test and unmake at every node,
// checks them against EPD lines "FEN ;D1 n ;D2 n ...", and prints keys after a move list. One thread.
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/state.h"

namespace {

// One move list per ply, so the list a caller is still looping over is never overwritten by its
// child: perft at depth d from ply 0 uses lists 0 to d-1, which is why depths above maxPerftDepth
// are refused.
constexpr int maxPerftDepth = 20;
MoveList perftLists[maxPerftDepth + 1];

struct Options {
  int maxDepth = maxPerftDepth;
  uint64_t maxNodes = UINT64_MAX;  // skip expected counts above this
  bool force960 = false;
  bool quiet = false;
};

// Tells whether the side that just moved left its own king attacked.
inline bool moverInCheck() {
  // A side to move of 1 means white to move (runKeys reads it so), so black has just moved and its
  // king is tested against white's attacks, and the reverse.
  return position.sideToMove == 1 ? attackedByWhite(position.blackKingSquare)
                                  : attackedByBlack(position.whiteKingSquare);
}

// Counts the legal leaf positions depth plies below the current position.
uint64_t perft(int depth, int ply) {
  // Moves come from the generator unfiltered; each is made, rejected if it left the mover's king
  // attacked, and unmade. At depth 1 a legal move counts as one leaf without generating below it.
  if (depth == 0) return 1;
  MoveList& list = perftLists[ply];
  generateMoves(list);
  uint64_t nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    const MoveRecord& move = list.moves[i];
    makeMove(move);
    if (!moverInCheck()) nodes += depth == 1 ? 1 : perft(depth - 1, ply + 1);
    unmakeMove(move);
  }
  return nodes;
}

// Returns the square named by two characters such as "e3", or -1.
int squareOfText(const char* text) {
  // Squares use a 16-wide board, rank times 16 plus file: "e3" gives 2 * 16 + 4 = 36. Only the
  // first two characters are read, so the caller must supply at least two.
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return (text[1] - '1') * 16 + (text[0] - 'a');
}

// Writes a move in coordinate form (e2e4, e7e8q) into text.
void moveText(const MoveRecord& move, char* text) {
  // Inverse of squareOfText: the low four bits give the file, the high bits the rank, so square 20
  // prints as "e2".
  text[0] = static_cast<char>('a' + (move.from & 15));
  text[1] = static_cast<char>('1' + (move.from >> 4));
  text[2] = static_cast<char>('a' + (move.to & 15));
  text[3] = static_cast<char>('1' + (move.to >> 4));
  int length = 4;
  // The masked promotion bits pick the letter; any other value adds none.
  switch (move.promotion & 0x7C) {
    case 0x60: text[length++] = 'q'; break;
    case 0x20: text[length++] = 'r'; break;
    case 0x40: text[length++] = 'b'; break;
    case 0x08: text[length++] = 'n'; break;
    default: break;
  }
  // A castling move gets " O-O" or " O-O-O" after the squares, so the text is at most 12
  // characters with its terminator.
  if (move.castling == 1) {
    std::strcpy(text + length, " O-O");
    length += 4;
  } else if (move.castling == 2) {
    std::strcpy(text + length, " O-O-O");
    length += 6;
  }
  text[length] = '\0';
}

// Finds the rook for one castling letter on the first rank of the given colour; 127 when none.
int castlingRookOf(char letter, bool white) {
  // Black letters are raised to upper case. K and Q scan from the board's edge toward the king, so
  // the first rook found is the outermost. A file letter A to H names the rook's file directly:
  // white 'C' tests square 2.
  const int firstRank = white ? 0 : 112;
  const uint8_t rook = white ? whiteRook : blackRook;
  const int king = white ? position.whiteKingSquare : position.blackKingSquare;
  // A king off its own first rank cannot hold castling rights, so every letter for that colour
  // fails.
  if (king == noSquare || (king & 0x70) != firstRank) return noSquare;
  const char upper = static_cast<char>(white ? letter : letter - 'a' + 'A');
  const uint8_t* board = position.board + boardOffset;
  if (upper == 'K') {  // outermost rook on the king side
    for (int s = firstRank + 7; s > king; --s)
      if (board[s] == rook) return s;
    return noSquare;
  }
  if (upper == 'Q') {  // outermost rook on the queen side
    for (int s = firstRank; s < king; ++s)
      if (board[s] == rook) return s;
    return noSquare;
  }
  const int s = firstRank + (upper - 'A');
  return board[s] == rook && s != king ? s : noSquare;
}

// Sets up a six-field FEN: placement and side through the engine, then castling, en passant, clock.
bool setUpFen(const std::string& fen, const Options& options, std::string& error) {
  // Missing trailing fields keep their defaults, since a failed extraction stops the chain.
  std::istringstream fields(fen);
  std::string placement, side, castling = "-", enPassant = "-", clock = "0";
  fields >> placement >> side >> castling >> enPassant >> clock;
  if (placement.empty() || (side != "w" && side != "b")) {
    error = "bad placement or side";
    return false;
  }
  const std::string text = placement + side;
  if (loadEPD(text.c_str()) != 1) {
    error = "the engine refused the placement";
    return false;
  }
  // Slots are indexed by colour and wing: white 0 and 1, black 2 and 3, the higher index for a
  // rook on a higher file than its king. A later letter for the same slot overwrites the earlier
  // one; rights not named stay at noSquare.
  uint8_t rooks[4] = {noSquare, noSquare, noSquare, noSquare};
  bool fischerRandom = options.force960;
  if (castling != "-") {
    for (char letter : castling) {
      const bool white = letter >= 'A' && letter <= 'Z';
      const char upper = static_cast<char>(white ? letter : letter - 'a' + 'A');
      if (upper != 'K' && upper != 'Q' && (upper < 'A' || upper > 'H')) {
        error = "bad castling field";
        return false;
      }
      const int rook = castlingRookOf(letter, white);
      if (rook == noSquare) {
        error = "castling right without its king and rook";
        return false;
      }
      const int king = white ? position.whiteKingSquare : position.blackKingSquare;
      const int wing = (white ? 0 : 2) + (rook > king ? 1 : 0);
      rooks[wing] = static_cast<uint8_t>(rook);
      // File letters, or a king off the e-file or a rook off the a- and h-files, switch on
      // chess960. "KQkq" in the start position leaves it off unless --960 was given.
      if (upper != 'K' && upper != 'Q') fischerRandom = true;
      if ((king & 15) != 4 || ((rook & 15) != 0 && (rook & 15) != 7)) fischerRandom = true;
    }
  }
  for (int i = 0; i < 4; ++i) position.castlingRooks[i] = rooks[i];
  chess960 = fischerRandom ? 1 : 0;
  if (enPassant == "-") {
    position.enPassantSquare = noEnPassant;
  } else {
    // Any two-character square name is accepted, whatever stands on it.
    const int square = enPassant.size() == 2 ? squareOfText(enPassant.c_str()) : -1;
    if (square < 0) {
      error = "bad en-passant field";
      return false;
    }
    position.enPassantSquare = static_cast<uint8_t>(square);
  }
  // Text without digits reads as 0; values are clamped to 0..255 to fit the byte.
  const long halfMoves = std::strtol(clock.c_str(), nullptr, 10);
  position.halfMoveClock = static_cast<uint8_t>(halfMoves < 0 ? 0 : (halfMoves > 255 ? 255 : halfMoves));
  resetUndoStack();
  return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Checks every EPD line of a stream; returns the number of mismatches and bad lines.
int runSuite(std::istream& in, const Options& options) {
  int failures = 0, lineNumber = 0, checked = 0;
  uint64_t totalNodes = 0;
  double totalSeconds = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Strips the carriage return of CRLF files, so the last count still parses. Blank lines and
    // '#' lines are skipped without counting as failures.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t firstText = line.find_first_not_of(" \t");
    if (firstText == std::string::npos || line[firstText] == '#') continue;
    // A line with no ';' is all FEN: its position is set up but no count is checked.
    const size_t fenEnd = line.find(';');
    const std::string fen = line.substr(0, fenEnd);
    std::string error;
    if (!setUpFen(fen, options, error)) {
      std::printf("line %d: %s: %s\n", lineNumber, error.c_str(), fen.c_str());
      ++failures;
      continue;
    }
    // at always points at the ';' before the entry being read. For "FEN ;D1 20 ;D2 400" the
    // entries are " D1 20" and " D2 400".
    size_t at = fenEnd;
    while (at != std::string::npos) {
      const size_t next = line.find(';', at + 1);
      const std::string entry = line.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
      at = next;
      int depth = 0;
      unsigned long long expected = 0;
      // A bad entry, including the empty one after a trailing ';', counts one failure and abandons
      // the rest of the line. Entries before it have already been checked.
      if (std::sscanf(entry.c_str(), " D%d %llu", &depth, &expected) != 2 || depth < 1 || depth > maxPerftDepth) {
        std::printf("line %d: bad entry \"%s\"\n", lineNumber, entry.c_str());
        ++failures;
        break;
      }
      // Entries over either limit are skipped and not counted as checked.
      if (depth > options.maxDepth || expected > options.maxNodes) continue;
      const auto start = std::chrono::steady_clock::now();
      const uint64_t nodes = perft(depth, 0);
      totalSeconds += secondsSince(start);
      totalNodes += nodes;
      ++checked;
      if (nodes != expected) {
        std::printf("MISMATCH line %d depth %d: expected %llu, counted %" PRIu64 ": %s\n", lineNumber, depth,
                    expected, nodes, fen.c_str());
        ++failures;
      } else if (!options.quiet) {
        std::printf("ok line %d depth %d: %" PRIu64 "\n", lineNumber, depth, nodes);
      }
    }
  }
  // With no counts timed, the rate prints as 0 rather than dividing by zero.
  const double rate = totalSeconds > 0 ? totalNodes / totalSeconds : 0;
  std::printf("%d counts checked, %d failed; %" PRIu64 " nodes in %.3f s, %.0f nodes/s\n", checked, failures,
              totalNodes, totalSeconds, rate);
  // Mismatches and bad lines together; main turns any nonzero total into exit status 1.
  return failures;
}

// Prints the count below each root move and the total.
int runDivide(const std::string& fen, int depth, const Options& options) {
  std::string error;
  if (!setUpFen(fen, options, error)) {
    std::printf("%s: %s\n", error.c_str(), fen.c_str());
    return 1;
  }
  // The root list is ply 0 and the children start at ply 1, so the loop's list survives the
  // recursion. At depth 1, perft(0, 1) gives each legal move a count of 1.
  MoveList& list = perftLists[0];
  generateMoves(list);
  uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < list.count; ++i) {
    const MoveRecord move = list.moves[i];
    makeMove(move);
    if (!moverInCheck()) {
      const uint64_t nodes = perft(depth - 1, 1);
      char text[16];
      moveText(move, text);
      std::printf("%s: %" PRIu64 "\n", text, nodes);
      total += nodes;
    }
    unmakeMove(move);
  }
  const double seconds = secondsSince(start);
  std::printf("total %" PRIu64 " in %.3f s, %.0f nodes/s\n", total, seconds, seconds > 0 ? total / seconds : 0);
  return 0;
}

// Plays coordinate moves from a FEN and prints keyLow, keyHigh and pawnKey after each step.
int runKeys(const std::string& fen, const std::vector<std::string>& moves, const Options& options) {
  std::string error;
  if (!setUpFen(fen, options, error)) {
    std::printf("%s: %s\n", error.c_str(), fen.c_str());
    return 1;
  }
  std::printf("start keyLow %08" PRIx32 " keyHigh %08" PRIx32 " pawnKey %08" PRIx32 "\n", position.keyLow,
              position.keyHigh, position.pawnKey);
  for (const std::string& text : moves) {
    const int from = text.size() >= 4 ? squareOfText(text.c_str()) : -1;
    const int to = text.size() >= 4 ? squareOfText(text.c_str() + 2) : -1;
    MoveRecord move{};
    move.from = noMove;
    // Tries castling values 0, 1 and 2 in turn, stopping at the first for which findGeneratedMove
    // leaves move.from other than noMove.
    for (int castling = 0; from >= 0 && to >= 0 && castling <= 2 && move.from == noMove; ++castling)
      findGeneratedMove(from, to, castling, move);
    if (move.from == noMove) {
      std::printf("no such move: %s\n", text.c_str());
      return 1;
    }
    // The fifth letter picks the promotion piece in the mover's colour. Any other letter passes
    // code 0.
    if (text.size() >= 5) {
      const bool white = position.sideToMove == 1;
      uint8_t code = 0;
      switch (text[4]) {
        case 'q': code = white ? whiteQueen : blackQueen; break;
        case 'r': code = white ? whiteRook : blackRook; break;
        case 'b': code = white ? whiteBishop : blackBishop; break;
        case 'n': code = white ? whiteKnight : blackKnight; break;
        default: break;
      }
      applyPromotionCode(move, code);
    }
    makeMove(move);
    std::printf("%s keyLow %08" PRIx32 " keyHigh %08" PRIx32 " pawnKey %08" PRIx32 "\n", text.c_str(),
                position.keyLow, position.keyHigh, position.pawnKey);
  }
  return 0;
}

void printUsage() {
  std::printf(
      "usage: perft [options] [FILE|-]        check the EPD lines \"FEN ;D1 n ;D2 n ...\" (stdin without FILE)\n"
      "       perft --divide DEPTH --fen FEN  count below each root move\n"
      "       perft --keys --fen FEN [MOVE...] print keyLow, keyHigh and pawnKey after each move (e2e4, e7e8q)\n"
      "options: --max-depth N   check no deeper than N plies\n"
      "         --max-nodes N   skip counts larger than N\n"
      "         --960           treat every position as Fischer random chess\n"
      "         --quiet         print only mismatches and the summary\n");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string fen, file;
  int divideDepth = 0;
  bool keys = false;
  std::vector<std::string> moves;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value; without one, it prints usage and exits with
    // status 2.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        printUsage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--max-depth") {
      options.maxDepth = std::atoi(value());
    } else if (arg == "--max-nodes") {
      options.maxNodes = std::strtoull(value(), nullptr, 10);
    } else if (arg == "--960") {
      options.force960 = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--divide") {
      divideDepth = std::atoi(value());
    } else if (arg == "--keys") {
      keys = true;
    } else if (arg == "--fen") {
      fen = value();
    } else if (arg == "--help" || arg == "-h") {
      printUsage();
      return 0;
    } else if (!fen.empty() && keys) {
      moves.push_back(arg);
    } else if (file.empty()) {
      file = arg;
    } else {
      printUsage();
      return 2;
    }
  }
  initTables();
  // "startpos" is shorthand for the standard start position with full castling rights.
  if (fen == "startpos") fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  // --keys wins over --divide when both are given. A divide depth of zero or less falls through to
  // the suite.
  if (keys || divideDepth > 0) {
    if (fen.empty() || divideDepth > maxPerftDepth) {
      printUsage();
      return 2;
    }
    return keys ? runKeys(fen, moves, options) : runDivide(fen, divideDepth, options);
  }
  if (options.maxDepth > maxPerftDepth) options.maxDepth = maxPerftDepth;
  // Status 0 when every count matched, 1 on any failure, 2 for usage or an unreadable file.
  if (file.empty() || file == "-") return runSuite(std::cin, options) == 0 ? 0 : 1;
  std::ifstream in(file);
  if (!in) {
    std::printf("cannot open %s\n", file.c_str());
    return 2;
  }
  return runSuite(in, options) == 0 ? 0 : 1;
}
