// Attack tests on the current position and the pseudo-legality test of a bare from/to move;
// read-only, called by the search and the command handlers of either thread.
#include "board/board.h"

namespace {

// Returns the first value that is not an empty square along a ray from s (0 at the border).
inline uint8_t firstOnRay(const uint8_t* board, int s, int step) {
  int t = s + step;
  while (board[t] == emptySquare) t += step;
  return board[t];
}

// Marks the square differences of a king step (and 0), at d + 119; in 0x88 numbering a difference
// fixes its file and rank steps, so one lookup replaces two distance tests.
struct KingReach {
  bool touches[2 * directionOffset + 1];
};
constexpr KingReach kingReach = [] {
  KingReach table{};
  for (int fileStep = -1; fileStep <= 1; ++fileStep)
    for (int rankStep = -1; rankStep <= 1; ++rankStep) table.touches[fileStep + 16 * rankStep + directionOffset] = true;
  return table;
}();

// Tells whether a king on kingSquare stands on s or next to it; a missing king (127) never does.
inline bool kingTouches(int kingSquare, int s) {
  return (kingSquare & 0x88) == 0 && kingReach.touches[kingSquare - s + directionOffset];
}


}  // namespace

// Tells whether a White man attacks square s.
bool attackedByWhite(int s) {
  if (s & 0x88) return false;  // no square, e.g. a missing king's 127
  const uint8_t* board = position.board + boardOffset;
  if (position.whiteAttackMap[s + boardOffset] != 0) return true;
  if (kingTouches(position.whiteKingSquare, s)) return true;
  constexpr uint8_t diagonal = whiteBishop, line = whiteRook;
  auto hits = [](uint8_t c, uint8_t mask) { return (c | mask) == c; };
  if (hits(firstOnRay(board, s, -17), diagonal)) return true;
  if (hits(firstOnRay(board, s, -16), line)) return true;
  if (hits(firstOnRay(board, s, -15), diagonal)) return true;
  if (hits(firstOnRay(board, s, -1), line)) return true;
  if (hits(firstOnRay(board, s, 1), line)) return true;
  if (s >= a8) return false;
  if (hits(firstOnRay(board, s, 15), diagonal)) return true;
  if (hits(firstOnRay(board, s, 16), line)) return true;
  return hits(firstOnRay(board, s, 17), diagonal);
}

// Tells whether a Black man attacks square s.
bool attackedByBlack(int s) {
  if (s & 0x88) return false;
  const uint8_t* board = position.board + boardOffset;
  if (position.blackAttackMap[s + boardOffset] != 0) return true;
  if (kingTouches(position.blackKingSquare, s)) return true;
  constexpr uint8_t diagonal = blackBishop, line = blackRook;
  auto hits = [](uint8_t c, uint8_t mask) { return (c | mask) == c; };
  if (hits(firstOnRay(board, s, 15), diagonal)) return true;
  if (hits(firstOnRay(board, s, 16), line)) return true;
  if (hits(firstOnRay(board, s, 17), diagonal)) return true;
  if (hits(firstOnRay(board, s, -1), line)) return true;
  if (hits(firstOnRay(board, s, 1), line)) return true;
  if (s <= h1) return false;
  if (hits(firstOnRay(board, s, -17), diagonal)) return true;
  if (hits(firstOnRay(board, s, -16), line)) return true;
  return hits(firstOnRay(board, s, -15), diagonal);
}

// Tells whether the side to move could play from -> to here (no king test, no castling).
bool isPseudoLegal(int from, int to) {
  if (from == noMove) return false;
  if ((from | to) & ~0x77) return false;  // stored moves from outside may hold any byte
  const uint8_t* board = position.board + boardOffset;
  const bool white = position.sideToMove == 1;
  const uint8_t own = white ? 0x81 : 0x82;
  const uint8_t target = board[to];
  if ((target & own) == own) return false;
  const uint8_t code = board[from];
  if ((code & own) != own) return false;  // empty, border or the other side's man
  const int fileGap = fileDistance(from, to);
  const int rankGap = rankDistance(from, to);
  const int d = to - from;
  switch (code & 0x7C) {
    case 0x04: {  // pawn
      const uint8_t enemy = white ? 0x82 : 0x81;
      const int forward = white ? 16 : -16;
      if (d == forward) return target == emptySquare;
      if (d == 2 * forward) {
        const bool homeRank = white ? from <= h2 : from >= a7;
        return homeRank && target == emptySquare && board[from + forward] == emptySquare;
      }
      if (d == forward - 1 || d == forward + 1)
        return (target & enemy) == enemy || to == position.enPassantSquare;
      return false;
    }
    case 0x08: return (fileGap == 2 && rankGap == 1) || (fileGap == 1 && rankGap == 2);
    case 0x40: return to != from && fileGap == rankGap && pathIsEmpty(board, from, to);
    case 0x20: return to != from && (fileGap == 0 || rankGap == 0) && pathIsEmpty(board, from, to);
    case 0x60:
      return to != from && (fileGap == rankGap || fileGap == 0 || rankGap == 0) && pathIsEmpty(board, from, to);
    case 0x10: return to != from && fileGap <= 1 && rankGap <= 1;
    default: return false;
  }
}
