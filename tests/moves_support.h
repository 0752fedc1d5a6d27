// Helpers shared by the board tests: the reset before each test, set-up from a placement text with
// castling rooks and en-passant square, list reordering, move texts, the key change a move gives,
// and a field-by-field position comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/signals.h"
#include "engine/state.h"

namespace moves_test {

// Returns the square of a name such as "e4".
inline int sq(const char* name) { return (name[1] - '1') * 16 + (name[0] - 'a'); }

// Returns "e2e4", with a promotion letter (q r b n) and "/1" or "/2" for castling.
inline std::string moveName(const MoveRecord& move) {
  std::string text;
  text += static_cast<char>('a' + (move.from & 15));
  text += static_cast<char>('1' + (move.from >> 4));
  text += static_cast<char>('a' + (move.to & 15));
  text += static_cast<char>('1' + (move.to >> 4));
  switch (move.promotion & 0x7C) {
    case 0x60: text += 'q'; break;
    case 0x20: text += 'r'; break;
    case 0x40: text += 'b'; break;
    case 0x08: text += 'n'; break;
    default: break;
  }
  if (move.castling != 0) text += move.castling == 1 ? "/1" : "/2";
  return text;
}

// Returns the records of a list, in slot order, as one space-separated text.
inline std::string listText(const MoveList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) {
    if (i > 0) text += ' ';
    text += moveName(list.moves[i]);
  }
  return text;
}

// Returns the key change that the rules give for a move, for one key table.
inline uint32_t keyChange(const uint32_t (&table)[256][128], const MoveRecord& move, uint8_t mover, bool white) {
  uint32_t change = 1u ^ table[mover][move.from] ^ table[mover][move.to];
  if (move.promotion != 0) change ^= table[move.promotion][move.to];
  if (move.captured != emptySquare) change ^= table[move.captured][move.to];
  if (move.castling == 1) change ^= white ? 4u : 0x10u;
  if (move.castling == 2) change ^= white ? 8u : 0x20u;
  return change;
}

// Resets the engine state the set-ups read, as start-up does, and sets up the start position.
inline void resetBoardState() {
  thinking = 0;
  chess960 = 0;
  computerOpponent = 0;
  initTables();
  setupInitialPosition();
}

// Sets up placement plus side through the engine; castling rooks as "a1 h1 a8 h8" entries
// ("-" for none) replace the derived ones when given, and ep names the en-passant square.
inline void setUp(const std::string& placementAndSide, const char* castling = nullptr, const char* ep = nullptr) {
  ASSERT_EQ(loadEPD(placementAndSide.c_str()), 1) << placementAndSide;
  if (castling != nullptr) {
    const char* at = castling;
    for (int entry = 0; entry < 4; ++entry) {
      while (*at == ' ') ++at;
      if (*at == '-' || *at == '\0') {
        position.castlingRooks[entry] = noSquare;
        if (*at == '-') ++at;
      } else {
        position.castlingRooks[entry] = static_cast<uint8_t>(sq(at));
        at += 2;
      }
    }
  }
  if (ep != nullptr) position.enPassantSquare = static_cast<uint8_t>(sq(ep));
  resetUndoStack();
}

// Rewrites the order of a piece list; the squares must be the ones it holds.
inline void setListOrder(int32_t* list, int32_t count, const std::vector<const char*>& names) {
  ASSERT_EQ(static_cast<int32_t>(names.size()), count);
  std::vector<int32_t> wanted, held(list, list + count);
  for (const char* name : names) wanted.push_back(sq(name));
  std::vector<int32_t> a = wanted, b = held;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  ASSERT_EQ(a, b);
  std::copy(wanted.begin(), wanted.end(), list);
}

// Returns the text of the records that leave from one square.
inline std::string movesFrom(const MoveList& list, int from) {
  std::string text;
  for (int i = 0; i < list.count; ++i)
    if (list.moves[i].from == from) text += (text.empty() ? "" : " ") + moveName(list.moves[i]);
  return text;
}

// Returns the sorted first count slots of a list (and the 127 fill behind them).
inline std::vector<int32_t> sortedList(const int32_t* list, int32_t count, int slots) {
  std::vector<int32_t> squares(list, list + count);
  std::sort(squares.begin(), squares.end());
  for (int slot = count; slot < slots; ++slot) squares.push_back(list[slot]);
  return squares;
}

// Compares two position records field by field; list order is ignored.
inline std::string positionDifference(const Position& a, const Position& b) {
  if (std::memcmp(a.board, b.board, sizeof a.board) != 0) return "board";
  if (a.pawnKey != b.pawnKey) return "pawnKey";
  if (a.whiteKingSquare != b.whiteKingSquare || a.blackKingSquare != b.blackKingSquare) return "king squares";
  if (a.whiteMen != b.whiteMen || a.blackMen != b.blackMen) return "men";
  if (a.whiteMaterial != b.whiteMaterial || a.blackMaterial != b.blackMaterial) return "material";
  if (std::memcmp(a.whiteCounts, b.whiteCounts, sizeof a.whiteCounts) != 0 ||
      std::memcmp(a.blackCounts, b.blackCounts, sizeof a.blackCounts) != 0)
    return "counts";
  if (std::memcmp(a.whitePawnsOnFile, b.whitePawnsOnFile, sizeof a.whitePawnsOnFile) != 0 ||
      std::memcmp(a.blackPawnsOnFile, b.blackPawnsOnFile, sizeof a.blackPawnsOnFile) != 0)
    return "pawns on files";
  Position& x = const_cast<Position&>(a);
  Position& y = const_cast<Position&>(b);
  for (int kind = 0; kind < kindCount; ++kind)
    for (bool white : {true, false}) {
      const int32_t count = (white ? a.whiteCounts : a.blackCounts)[kind];
      if (sortedList(pieceListOf(x, kind, white), count, listSlots(kind)) !=
          sortedList(pieceListOf(y, kind, white), count, listSlots(kind)))
        return "piece list";
    }
  if (std::memcmp(a.whiteAttackMap, b.whiteAttackMap, sizeof a.whiteAttackMap) != 0 ||
      std::memcmp(a.blackAttackMap, b.blackAttackMap, sizeof a.blackAttackMap) != 0)
    return "attack maps";
  if (a.keyLow != b.keyLow || a.keyHigh != b.keyHigh) return "keys";
  if (a.sideToMove != b.sideToMove) return "side to move";
  if (std::memcmp(a.castlingRooks, b.castlingRooks, sizeof a.castlingRooks) != 0) return "castling rooks";
  if (a.enPassantSquare != b.enPassantSquare) return "en-passant square";
  if (a.halfMoveClock != b.halfMoveClock) return "clock";
  return "";
}

// Tells whether the side that has just moved left its king attacked.
inline bool moverInCheck() {
  return position.sideToMove == 1 ? attackedByWhite(position.blackKingSquare)
                                  : attackedByBlack(position.whiteKingSquare);
}

// Counts legal leaf positions (make, king test, unmake).
inline uint64_t perft(int depth) {
  if (depth == 0) return 1;
  MoveList list;
  generateMoves(list);
  uint64_t nodes = 0;
  for (int i = 0; i < list.count; ++i) {
    makeMove(list.moves[i]);
    if (!moverInCheck()) nodes += perft(depth - 1);
    unmakeMove(list.moves[i]);
  }
  return nodes;
}

}  // namespace moves_test
