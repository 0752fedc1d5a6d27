// Edit mode (clear, place, leave) and mirroring of the position. Input thread; the callers keep
// them from running while a search reads the board.
#include <utility>

#include "board/board.h"

std::atomic<uint8_t> editSavedSide{0};

// Empties the board for edit mode; the men placed next are White.
void clearBoard() {
  clearPlacement();
}

// Adds one man of the edit colour from a token such as "Pe4"; unusable tokens are dropped.
void placePiece(const char* token) {
  if (token == nullptr) return;
  static constexpr char letters[] = "PNBRQK";
  static constexpr uint8_t whiteCodes[] = {whitePawn, whiteKnight, whiteBishop, whiteRook, whiteQueen, whiteKing};
  int letter = 0;
  while (letter < 6 && letters[letter] != token[0]) ++letter;
  if (token[0] == '\0' || letter == 6) return;
  if (token[1] < 'a' || token[1] > 'h' || token[2] < '1' || token[2] > '8') return;
  const int square = (token[1] - 'a') + 16 * (token[2] - '1');
  if (position.board[square + boardOffset] != emptySquare) return;
  // A Black code is the White code plus one.
  addMan(static_cast<uint8_t>(whiteCodes[letter] + (position.sideToMove == 1 ? 0 : 1)), square);
}

// Finishes edit mode: restores the side to move, derives the rights and rebuilds the record.
void leaveEditMode() {
  position.sideToMove = editSavedSide;
  deriveCastlingRooks();
  rebuildDerivedState();
}

// Returns the square on the same file and the mirrored rank; 127 and 123 stay as they are.
static int mirrorSquare(int square) { return (square & 0x88) ? square : square ^ 0x70; }

// Turns the position upside down with colours swapped and the other side to move; prints it.
void mirrorPosition() {
  Position mirrored = position;
  mirrored.sideToMove = position.sideToMove == 1 ? 0 : 1;
  std::swap(mirrored.whiteMen, mirrored.blackMen);
  std::swap(mirrored.whiteMaterial, mirrored.blackMaterial);
  for (int kind = 0; kind < kindCount; ++kind) std::swap(mirrored.whiteCounts[kind], mirrored.blackCounts[kind]);
  for (int file = 0; file < 8; ++file) std::swap(mirrored.whitePawnsOnFile[file], mirrored.blackPawnsOnFile[file]);

  const uint8_t* old = position.castlingRooks;
  mirrored.castlingRooks[0] = old[2] == noSquare ? noSquare : static_cast<uint8_t>(fileOf(old[2]));
  mirrored.castlingRooks[1] = old[3] == noSquare ? noSquare : static_cast<uint8_t>(fileOf(old[3]));
  mirrored.castlingRooks[2] = old[0] == noSquare ? noSquare : static_cast<uint8_t>(old[0] + 112);
  mirrored.castlingRooks[3] = old[1] == noSquare ? noSquare : static_cast<uint8_t>(old[1] + 112);
  if (position.enPassantSquare != noEnPassant)
    mirrored.enPassantSquare = static_cast<uint8_t>(mirrorSquare(position.enPassantSquare));

  for (int square = 0; square < 128; ++square)
    if ((square & 0x88) == 0) mirrored.board[square + boardOffset] = emptySquare;
  for (int kind = 0; kind < kindCount; ++kind) {
    const int32_t* oldWhite = pieceListOf(position, kind, true);
    const int32_t* oldBlack = pieceListOf(position, kind, false);
    int32_t* newWhite = pieceListOf(mirrored, kind, true);
    int32_t* newBlack = pieceListOf(mirrored, kind, false);
    for (int slot = 0; slot < listSlots(kind); ++slot) {
      newWhite[slot] = mirrorSquare(oldBlack[slot]);
      newBlack[slot] = mirrorSquare(oldWhite[slot]);
      if (newWhite[slot] != noSquare) mirrored.board[newWhite[slot] + boardOffset] = whiteKindCodes[kind];
      if (newBlack[slot] != noSquare) mirrored.board[newBlack[slot] + boardOffset] = blackKindCodes[kind];
    }
  }
  mirrored.whiteKingSquare = mirrorSquare(position.blackKingSquare);
  mirrored.blackKingSquare = mirrorSquare(position.whiteKingSquare);
  if (mirrored.whiteKingSquare != noSquare) mirrored.board[mirrored.whiteKingSquare + boardOffset] = whiteKing;
  if (mirrored.blackKingSquare != noSquare) mirrored.board[mirrored.blackKingSquare + boardOffset] = blackKing;

  position = mirrored;
  rebuildDerivedState();
  printBoard();
}
