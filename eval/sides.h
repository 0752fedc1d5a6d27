// Colour views of the position for the evaluation terms: a term is written once for White and
// read through Side<false> for Black (ranks counted from Black's side, colours exchanged), and
// the threat entries of the hanging-piece bonus. Used by the evaluating thread only.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "engine/settings.h"
#include "eval/eval.h"

// Returns the board with square s at index s (off-board neighbours read as 0).
inline const uint8_t* boardSquares() { return position.board + boardOffset; }

// Adds a term, computed in 64 bits, to the running score.
inline void addScore(EvalScratch& scratch, int64_t term) {
  scratch.score = narrowTo32(static_cast<int64_t>(scratch.score) + term);
}

template <bool white>
struct Side {
  static constexpr int sign = white ? 1 : -1;
  static constexpr int up = white ? 16 : -16;             // one rank forward
  static constexpr int table = white ? whiteTable : blackTable;
  static constexpr uint8_t pawn = white ? whitePawn : blackPawn;
  static constexpr uint8_t knight = white ? whiteKnight : blackKnight;
  static constexpr uint8_t bishop = white ? whiteBishop : blackBishop;
  static constexpr uint8_t rook = white ? whiteRook : blackRook;
  static constexpr uint8_t enemyPawn = white ? blackPawn : whitePawn;
  static constexpr int queenSideRight = white ? 0 : 2;    // entries of castlingRooks
  static constexpr int kingSideRight = white ? 1 : 3;

  // The square named from White's side, as this side sees it (rank mirrored for Black).
  static constexpr int square(int whiteSquare) { return white ? whiteSquare : whiteSquare ^ 0x70; }
  // Rank counted from this side's first rank.
  static constexpr int rank(int s) { return white ? rankOf(s) : 7 - rankOf(s); }

  static const int32_t* rooks() { return white ? position.whiteRooks : position.blackRooks; }
  static const int32_t* knights() { return white ? position.whiteKnights : position.blackKnights; }
  static const int32_t* bishops() { return white ? position.whiteBishops : position.blackBishops; }
  static const int32_t* queens() { return white ? position.whiteQueens : position.blackQueens; }
  static const int32_t* counts() { return white ? position.whiteCounts : position.blackCounts; }
  static const int32_t* pawnsOnFile() { return white ? position.whitePawnsOnFile : position.blackPawnsOnFile; }
  static int32_t kingSquare() { return white ? position.whiteKingSquare : position.blackKingSquare; }
  static int32_t men() { return white ? position.whiteMen : position.blackMen; }
  // Attack map of this side's pawns and knights, and the enemy's.
  static const uint8_t* attacks() {
    return (white ? position.whiteAttackMap : position.blackAttackMap) + boardOffset;
  }
  static const uint8_t* enemyAttacks() {
    return (white ? position.blackAttackMap : position.whiteAttackMap) + boardOffset;
  }
  static uint8_t squareColours(const PawnEntry& slot) {
    return white ? slot.whiteSquareColours : slot.blackSquareColours;
  }

  // Enters the enemy's gain for taking this side's man on s, attacked as the enemy map says:
  // knightGain counts only when knights alone may enter (rooks, queen).
  static void enterThreat(EvalScratch& scratch, int s, int32_t pawnGain, int32_t knightGain,
                          bool knightsEnter) {
    const uint8_t attackers = enemyAttacks()[s];
    if (attackers == 0) return;
    int32_t gain = pawnGain;
    if (attackers < 16) {
      if (!knightsEnter) return;
      gain = knightGain;
    }
    int32_t* gains = white ? scratch.whiteGains : scratch.blackGains;
    int32_t& count = white ? scratch.whiteGainCount : scratch.blackGainCount;
    if (count < maxHangingEntries) gains[count++] = gain;
  }
  // Enters the knights in list slots 0 and 1.
  static void enterKnightThreats(EvalScratch& scratch) {
    for (int slot = 0; slot < 2; ++slot)
      if (knights()[slot] != noSquare) enterThreat(scratch, knights()[slot], knightValue - pawnValue, 0, false);
  }
  // Enters the queen in list slot 0, when there is one.
  static void enterQueenThreat(EvalScratch& scratch) {
    if (queens()[0] != noSquare)
      enterThreat(scratch, queens()[0], queenValue - pawnValue, queenValue - knightValue, true);
  }
  // Enters the king: any pawn or knight attack on it is a huge gain.
  static void enterKingThreat(EvalScratch& scratch) {
    enterThreat(scratch, kingSquare(), kingGain, kingGain, true);
  }
  static constexpr int32_t kingGain = 10000;
};

using White = Side<true>;
using Black = Side<false>;

// Tells whether a square of the board is dark (file + rank even; a1 is dark).
constexpr bool isDarkSquare(int s) { return ((fileOf(s) + rankOf(s)) & 1) == 0; }
