// Consistency check of the position record against its own board, for tests and debugging.
// Read-only; call it only while no other thread writes the position.
#include "board/board.h"

namespace {

// Records why the check failed and returns false.
bool fail(const char** whyNot, const char* reason) {
  if (whyNot != nullptr) *whyNot = reason;
  return false;
}

// Tells whether a board value is one of the twelve men.
bool isManCode(uint8_t code) {
  for (int kind = 0; kind < kindCount; ++kind)
    if (code == whiteKindCodes[kind] || code == blackKindCodes[kind]) return true;
  return code == whiteKing || code == blackKing;
}

// Checks one colour's lists, counts, men, material, files and king against the board.
bool checkColour(bool white, const char** whyNot) {
  const Position& p = position;
  const int32_t* counts = white ? p.whiteCounts : p.blackCounts;
  const uint8_t* codes = white ? whiteKindCodes : blackKindCodes;
  int32_t men = 0, material = 0;
  int32_t files[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int kind = 0; kind < kindCount; ++kind) {
    const int32_t* list = pieceListOf(position, kind, white);
    const int32_t count = counts[kind];
    // A list of listSlots(kind) slots holds at most one less man than it has slots, so the 127
    // behind the last man always has a slot; rooks, for example, have listRoom(10) = 19 slots and
    // so at most 18 men.
    if (count < 0 || count >= listSlots(kind)) return fail(whyNot, "count out of range");
    for (int slot = 0; slot < listSlots(kind); ++slot) {
      const int32_t square = list[slot];
      // Slots from the count onward must all read 127, not only the first one after the last man.
      if (slot >= count) {
        if (square != noSquare) return fail(whyNot, "list slot behind the count is not 127");
        continue;
      }
      if (square < 0 || square > 119 || (square & 0x88)) return fail(whyNot, "list holds no square");
      if (p.board[square + boardOffset] != codes[kind]) return fail(whyNot, "list square holds another code");
      // Square-by-square comparison with the earlier slots; the lists are short enough for this to
      // stay cheap.
      for (int other = 0; other < slot; ++other)
        if (list[other] == square) return fail(whyNot, "square twice in a list");
      // Pawns per file are counted from the list here and compared with the record after both
      // loops.
      if (kind == 0) ++files[fileOf(square)];
    }
    int32_t onBoard = 0;
    for (int square = 0; square < 128; ++square)
      if ((square & 0x88) == 0 && p.board[square + boardOffset] == codes[kind]) ++onBoard;
    // The list squares are distinct and each holds this kind's code, so equal counts mean no man
    // of the kind is on the board without a list entry.
    if (onBoard != count) return fail(whyNot, "count differs from the board");
    men += count;
    // Material counts only listed kinds; the king adds to men below but never to material.
    material += count * pieceValue[codes[kind]];
  }
  const int32_t king = white ? p.whiteKingSquare : p.blackKingSquare;
  const uint8_t kingCode = white ? whiteKing : blackKing;
  int32_t kingsOnBoard = 0;
  for (int square = 0; square < 128; ++square)
    if ((square & 0x88) == 0 && p.board[square + boardOffset] == kingCode) ++kingsOnBoard;
  // A king square of 127 is valid only when no king of the colour stands on the board; otherwise
  // exactly one king must stand on the stored square.
  if (king == noSquare) {
    if (kingsOnBoard != 0) return fail(whyNot, "king on the board but king square 127");
  } else {
    if (king < 0 || king > 119 || (king & 0x88)) return fail(whyNot, "king square is no square");
    if (p.board[king + boardOffset] != kingCode || kingsOnBoard != 1) return fail(whyNot, "king square differs from the board");
    ++men;
  }
  if (men != (white ? p.whiteMen : p.blackMen)) return fail(whyNot, "men differ");
  if (material != (white ? p.whiteMaterial : p.blackMaterial)) return fail(whyNot, "material differs");
  const int32_t* pawnFiles = white ? p.whitePawnsOnFile : p.blackPawnsOnFile;
  for (int file = 0; file < 8; ++file)
    if (files[file] != pawnFiles[file]) return fail(whyNot, "pawns per file differ");
  return true;
}

// Checks both attack maps at the 64 squares against the pawns and knights on the board.
bool checkAttackMaps(const char** whyNot) {
  // 0x88 differences of the knight's jumps: 33 is two ranks and one file, 18 is one rank and two
  // files. Board indices of squares run from 33 to 152, so a jump of 33 reaches index 0 to 185 and
  // always stays inside the 186 entries.
  static constexpr int knightJumps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
  uint8_t white[boardEntries] = {};
  uint8_t black[boardEntries] = {};
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    const int index = square + boardOffset;
    const uint8_t code = position.board[index];
    // A pawn counts 16 on each forward diagonal, White upward (+15, +17) and Black downward, as
    // the maps store it.
    if (code == whitePawn) white[index + 15] += 16, white[index + 17] += 16;
    if (code == blackPawn) black[index - 15] += 16, black[index - 17] += 16;
    for (int jump : knightJumps) {
      if (code == whiteKnight) white[index + jump] += 1;
      if (code == blackKnight) black[index + jump] += 1;
    }
  }
  // Only the 64 squares are compared; entries the jumps wrote on the border are ignored.
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    const int index = square + boardOffset;
    if (white[index] != position.whiteAttackMap[index]) return fail(whyNot, "White attack map differs");
    if (black[index] != position.blackAttackMap[index]) return fail(whyNot, "Black attack map differs");
  }
  return true;
}

}  // namespace

// Recomputes everything but the keys from the board and compares it with the record.
bool isPositionConsistent(const char** whyNot) {
  const Position& p = position;
  for (int index = 0; index < boardEntries; ++index) {
    const int square = index - boardOffset;
    const bool onBoard = square >= 0 && square < 128 && (square & 0x88) == 0;
    const uint8_t code = p.board[index];
    if (!onBoard && code != offBoard) return fail(whyNot, "border entry is not 0");
    if (onBoard && code != emptySquare && !isManCode(code)) return fail(whyNot, "square holds no man and is not empty");
  }
  // The colour checks run before the map check, so a failure reports the first field that differs
  // in this order.
  if (!checkColour(true, whyNot) || !checkColour(false, whyNot)) return false;
  if (!checkAttackMaps(whyNot)) return false;
  uint32_t pawnSum = 0;
  // The pawn key is the 32-bit sum of zobristLow over the first eight slots of each pawn list; a
  // slot holding 127 still adds that column's entry.
  for (int slot = 0; slot < 8; ++slot)
    pawnSum += zobristLow[whitePawn][p.whitePawns[slot]] + zobristLow[blackPawn][p.blackPawns[slot]];
  if (pawnSum != p.pawnKey) return fail(whyNot, "pawn key differs");
  if (p.sideToMove > 1) return fail(whyNot, "side to move is neither 0 nor 1");
  for (int entry = 0; entry < 4; ++entry) {
    const uint8_t rook = p.castlingRooks[entry];
    // Entries 0 and 1 are White's and must lie on rank 0, entries 2 and 3 are Black's and must lie
    // on rank 7; 127 marks a lost right.
    if (rook != noSquare && (rook & 0x88 || rankOf(rook) != (entry < 2 ? 0 : 7)))
      return fail(whyNot, "castling rook off its first rank");
  }
  const uint8_t enPassant = p.enPassantSquare;
  // The en-passant square must be either 123 or a board square.
  if (enPassant != noEnPassant && (enPassant & 0x88)) return fail(whyNot, "en-passant square is no square");
  return true;
}
