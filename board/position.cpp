// The one position record and the board printout; shared by both threads, one writer at a time.
#include "board/board.h"
#include "engine/output.h"

Position position;

static_assert(sizeof(position.whitePawns) / sizeof(int32_t) == listSlots(0));
static_assert(sizeof(position.whiteKnights) / sizeof(int32_t) == listSlots(1));
static_assert(sizeof(position.whiteBishops) / sizeof(int32_t) == listSlots(2));
static_assert(sizeof(position.whiteRooks) / sizeof(int32_t) == listSlots(3));
static_assert(sizeof(position.whiteQueens) / sizeof(int32_t) == listSlots(4));

// Returns the printout letter of a board value on a square.
static char squareLetter(uint8_t code, int rank, int file) {
  switch (code) {
    case whitePawn: return 'P';
    case whiteKnight: return 'N';
    case whiteBishop: return 'B';
    case whiteRook: return 'R';
    case whiteQueen: return 'Q';
    case whiteKing: return 'K';
    case blackPawn: return 'p';
    case blackKnight: return 'n';
    case blackBishop: return 'b';
    case blackRook: return 'r';
    case blackQueen: return 'q';
    case blackKing: return 'k';
    default: return (rank + file) % 2 == 0 ? 'X' : 'x';
  }
}

// Prints the board from rank 8 down and the side to move as one text.
void printBoard() {
  char text[8 * 9 + 1 + 16 + 1];
  int length = 0;
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file)
      text[length++] = squareLetter(position.board[16 * rank + file + boardOffset], rank, file);
    text[length++] = '\n';
  }
  text[length++] = '\n';
  const char* side = position.sideToMove == 1 ? "-white to move\n" : "-black to move\n";
  for (const char* c = side; *c != '\0'; ++c) text[length++] = *c;
  text[length] = '\0';
  sendToGui(text);
}
