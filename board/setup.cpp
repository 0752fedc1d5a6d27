// Setting up the start position or a position text, and the castling rights of a placement.
// Input thread (commands, benchmark) or start-up, never while a search runs.
#include "board/board.h"

// Empties the placement and every field derived from it except keys and attack maps.
void clearPlacement() {
  for (int square = 0; square < 128; ++square)
    if ((square & 0x88) == 0) position.board[square + boardOffset] = emptySquare;
  for (int kind = 0; kind < kindCount; ++kind) {
    int32_t* whiteList = pieceListOf(position, kind, true);
    int32_t* blackList = pieceListOf(position, kind, false);
    for (int slot = 0; slot < listSlots(kind); ++slot) whiteList[slot] = blackList[slot] = noSquare;
    position.whiteCounts[kind] = position.blackCounts[kind] = 0;
  }
  for (int file = 0; file < 8; ++file) position.whitePawnsOnFile[file] = position.blackPawnsOnFile[file] = 0;
  position.whiteMen = position.blackMen = 0;
  position.whiteMaterial = position.blackMaterial = 0;
  position.whiteKingSquare = position.blackKingSquare = noSquare;
  position.sideToMove = 1;
  position.enPassantSquare = noEnPassant;
  position.halfMoveClock = 0;
}

// Puts one man on an empty square and keeps lists, counts, men, material and files in step.
bool addMan(uint8_t code, int square) {
  const bool white = (code & 0x81) == 0x81;
  if (code == whiteKing || code == blackKing) {
    int32_t& king = white ? position.whiteKingSquare : position.blackKingSquare;
    if (king != noSquare) return false;
    king = square;
  } else {
    const int kind = kindOf(code);
    int32_t* counts = white ? position.whiteCounts : position.blackCounts;
    if (kind < 0 || counts[kind] >= setupLimits[kind]) return false;
    pieceListOf(position, kind, white)[counts[kind]] = square;
    ++counts[kind];
    (white ? position.whiteMaterial : position.blackMaterial) += pieceValue[code];
    if (kind == 0) ++(white ? position.whitePawnsOnFile : position.blackPawnsOnFile)[fileOf(square)];
  }
  ++(white ? position.whiteMen : position.blackMen);
  position.board[square + boardOffset] = code;
  return true;
}

// Writes the standard start position and starts a fresh game record.
void setupInitialPosition() {
  static constexpr uint8_t backRank[8] = {whiteRook, whiteKnight, whiteBishop, whiteQueen,
                                          whiteKing, whiteBishop, whiteKnight, whiteRook};
  clearPlacement();
  for (int file = 0; file < 8; ++file) {
    addMan(backRank[file], a1 + file);
    addMan(whitePawn, a2 + file);
    addMan(blackPawn, a7 + file);
    addMan(static_cast<uint8_t>(backRank[file] + 1), a8 + file);   // Black code = White code + 1
  }
  position.castlingRooks[0] = a1;
  position.castlingRooks[1] = h1;
  position.castlingRooks[2] = a8;
  position.castlingRooks[3] = h8;
  rebuildDerivedState();
}

// Returns the code of a placement letter, 0 for any other character.
static uint8_t codeOfLetter(char letter) {
  switch (letter) {
    case 'P': return whitePawn;
    case 'N': return whiteKnight;
    case 'B': return whiteBishop;
    case 'R': return whiteRook;
    case 'Q': return whiteQueen;
    case 'K': return whiteKing;
    case 'p': return blackPawn;
    case 'n': return blackKnight;
    case 'b': return blackBishop;
    case 'r': return blackRook;
    case 'q': return blackQueen;
    case 'k': return blackKing;
    default: return 0;
  }
}

// Reads the placement into the cleared position; returns the text after it, nullptr when bad.
static const char* readPlacement(const char* text) {
  int rank = 7, file = 0;
  for (;;) {
    const char c = *text++;
    if (c >= '1' && c <= '8') {
      if (file + (c - '0') > 8) return nullptr;
      file += c - '0';
    } else if (const uint8_t code = codeOfLetter(c); code != 0) {
      if (file >= 8 || !addMan(code, 16 * rank + file)) return nullptr;
      ++file;
    } else if (c == '/') {
      if (rank == 0) return nullptr;
      --rank;
      file = 0;
    } else {
      return nullptr;
    }
    if (rank == 0 && file == 8) return text;
  }
}

// Sets up a position text (placement plus side character); returns 1, or 0 with nothing changed.
int loadEPD(const char* text) {
  const Position kept = position;
  clearPlacement();
  const char* rest = readPlacement(text);
  bool accepted = rest != nullptr;
  if (accepted) {
    if (*rest == 'b') position.sideToMove = 0;
    deriveCastlingRooks();
    if (position.whiteKingSquare == noSquare || position.blackKingSquare == noSquare) {
      accepted = false;
    } else {
      rebuildAttackMaps();
      if (position.sideToMove == 1 ? attackedByWhite(position.blackKingSquare)
                                   : attackedByBlack(position.whiteKingSquare))
        accepted = false;
    }
  }
  if (!accepted) {
    position = kept;
    return 0;
  }
  rebuildDerivedState();
  return 1;
}

std::atomic<uint8_t> chess960{0};

// Returns the first square holding code from start stepping by step until the rank ends, or 127.
static uint8_t nearestRook(int start, int step, uint8_t code) {
  for (int square = start; (square & 0x88) == 0; square += step)
    if (position.board[square + boardOffset] == code) return static_cast<uint8_t>(square);
  return noSquare;
}

// Sets the castling rooks from the placement: corner rooks beside e1/e8, or in Fischer random
// chess the nearest rook on each side of a king on its first rank.
void deriveCastlingRooks() {
  uint8_t* rooks = position.castlingRooks;
  rooks[0] = rooks[1] = rooks[2] = rooks[3] = noSquare;
  const int white = position.whiteKingSquare, black = position.blackKingSquare;
  if (!chess960) {
    if (white == e1) {
      if (position.board[a1 + boardOffset] == whiteRook) rooks[0] = a1;
      if (position.board[h1 + boardOffset] == whiteRook) rooks[1] = h1;
    }
    if (black == e8) {
      if (position.board[a8 + boardOffset] == blackRook) rooks[2] = a8;
      if (position.board[h8 + boardOffset] == blackRook) rooks[3] = h8;
    }
    return;
  }
  if ((white & 0x88) == 0 && rankOf(white) == 0) {
    rooks[0] = nearestRook(white - 1, -1, whiteRook);
    rooks[1] = nearestRook(white + 1, 1, whiteRook);
  }
  if ((black & 0x88) == 0 && rankOf(black) == 7) {
    rooks[2] = nearestRook(black - 1, -1, blackRook);
    rooks[3] = nearestRook(black + 1, 1, blackRook);
  }
}
