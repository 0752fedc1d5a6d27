// The two sides as the pawn terms see them: one set of rules written for White serves Black
// through these accessors (ranks counted from the side's own back rank). Evaluation only.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"

// Declared ahead so that WhitePawnSide can name BlackPawnSide as its Enemy before that struct is
// defined.
struct BlackPawnSide;

// White's view of the pawn rules: ranks are board ranks, forward is up the board, and every
// accessor reads the white fields of the position or of a pawn slot.
struct WhitePawnSide {
  using Enemy = BlackPawnSide;
  static constexpr int sign = 1;
  // A rank spans 16 square numbers, so adding forward moves one rank toward the enemy back rank.
  static constexpr int forward = 16;
  static constexpr uint8_t pawn = whitePawn;
  static constexpr uint8_t enemyPawn = blackPawn;
  // raceMoves compares the masked code with all of manBits, so a code matches only when both bits
  // are set.
  static constexpr uint8_t manBits = 0x81;          // a man (0x80) of this colour (bit 0)

  // Rank 0 is the side's own back rank, so a white pawn on the third rank has relative rank 2.
  static int relativeRank(int square) { return rankOf(square); }
  // Tells whether square a stands behind square b on one file.
  static bool isBehind(int a, int b) { return a < b; }
  static const int32_t* pawns() { return position.whitePawns; }
  // Index 0 of the counts holds pawns; rookCount reads index 3.
  static int32_t pawnCount() { return position.whiteCounts[0]; }
  static const int32_t* pawnsOnFile() { return position.whitePawnsOnFile; }
  static const int32_t* rooks() { return position.whiteRooks; }
  static int32_t rookCount() { return position.whiteCounts[3]; }
  static int32_t men() { return position.whiteMen; }
  static int32_t kingSquare() { return position.whiteKingSquare; }
  static bool toMove() { return position.sideToMove == 1; }
  // Offset by boardOffset so it can be indexed by board square; callers read a value of at least
  // 16 as pawn cover.
  static const uint8_t* ownMap() { return position.whiteAttackMap + boardOffset; }
  static const uint8_t* enemyMap() { return position.blackAttackMap + boardOffset; }
  // One square per file; the rebuild writes through this overload, and later terms read through
  // the const one.
  static uint8_t* rearmost(PawnEntry& slot) { return slot.whiteRearmost; }
  static const uint8_t* rearmost(const PawnEntry& slot) { return slot.whiteRearmost; }
  static uint8_t* passers(PawnEntry& slot) { return slot.whitePassers; }
  static const uint8_t* passers(const PawnEntry& slot) { return slot.whitePassers; }
  // Returned by reference so enterPasser can append a passer and bump the count.
  static uint8_t& passerCount(PawnEntry& slot) { return slot.whitePasserCount; }
  static uint8_t passerCount(const PawnEntry& slot) { return slot.whitePasserCount; }
  // Packed: the low nibble counts pawns on squares where file plus rank is even, the high nibble
  // the rest.
  static uint8_t& squareColours(PawnEntry& slot) { return slot.whiteSquareColours; }
  static uint8_t& stormKingSide(PawnEntry& slot) { return slot.whiteStormKingSide; }
  static uint8_t& stormQueenSide(PawnEntry& slot) { return slot.whiteStormQueenSide; }
};

// The mirror of WhitePawnSide: forward is -16 and relative ranks count down from rank 7.
struct BlackPawnSide {
  using Enemy = WhitePawnSide;
  static constexpr int sign = -1;
  static constexpr int forward = -16;
  static constexpr uint8_t pawn = blackPawn;
  static constexpr uint8_t enemyPawn = whitePawn;
  static constexpr uint8_t manBits = 0x82;

  // A black pawn on board rank 6 has relative rank 1.
  static int relativeRank(int square) { return 7 - rankOf(square); }
  // Higher square numbers lie nearer Black's back rank, so the comparison is the reverse of
  // White's.
  static bool isBehind(int a, int b) { return a > b; }
  static const int32_t* pawns() { return position.blackPawns; }
  static int32_t pawnCount() { return position.blackCounts[0]; }
  static const int32_t* pawnsOnFile() { return position.blackPawnsOnFile; }
  static const int32_t* rooks() { return position.blackRooks; }
  static int32_t rookCount() { return position.blackCounts[3]; }
  static int32_t men() { return position.blackMen; }
  static int32_t kingSquare() { return position.blackKingSquare; }
  // sideToMove holds 0 when Black is to move and 1 for White.
  static bool toMove() { return position.sideToMove == 0; }
  static const uint8_t* ownMap() { return position.blackAttackMap + boardOffset; }
  static const uint8_t* enemyMap() { return position.whiteAttackMap + boardOffset; }
  static uint8_t* rearmost(PawnEntry& slot) { return slot.blackRearmost; }
  static const uint8_t* rearmost(const PawnEntry& slot) { return slot.blackRearmost; }
  static uint8_t* passers(PawnEntry& slot) { return slot.blackPassers; }
  static const uint8_t* passers(const PawnEntry& slot) { return slot.blackPassers; }
  static uint8_t& passerCount(PawnEntry& slot) { return slot.blackPasserCount; }
  static uint8_t passerCount(const PawnEntry& slot) { return slot.blackPasserCount; }
  static uint8_t& squareColours(PawnEntry& slot) { return slot.blackSquareColours; }
  static uint8_t& stormKingSide(PawnEntry& slot) { return slot.blackStormKingSide; }
  static uint8_t& stormQueenSide(PawnEntry& slot) { return slot.blackStormQueenSide; }
};
