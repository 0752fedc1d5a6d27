// The game record (moves and key history since the last set-up) and the rebuild every set-up ends
// with. Written by whichever thread owns the game at the time (input thread or main thread).
#include "board/board.h"

std::vector<MoveRecord> gameMoves;
std::vector<uint32_t> keyHistoryLow;
std::vector<uint32_t> keyHistoryHigh;
std::vector<PositionRights> rightsHistory;
int32_t savedWhiteKing = noSquare;
int32_t savedBlackKing = noSquare;
uint8_t savedSide = 1;

// Forgets the moves and keys of the game. The lists keep room for the longest game, so that
// appending a move never allocates.
void clearGameHistory() {
  gameMoves.clear();
  keyHistoryLow.clear();
  keyHistoryHigh.clear();
  rightsHistory.clear();
  gameMoves.reserve(maxGamePlies);
  keyHistoryLow.reserve(maxGamePlies + 1);
  keyHistoryHigh.reserve(maxGamePlies + 1);
  rightsHistory.reserve(maxGamePlies + 1);
}

void recordGamePosition() {
  keyHistoryLow.push_back(position.keyLow);
  keyHistoryHigh.push_back(position.keyHigh);
  PositionRights rights;
  for (int i = 0; i < 4; ++i) rights.castlingRooks[i] = position.castlingRooks[i];
  rights.enPassantSquare = position.enPassantSquare;
  rightsHistory.push_back(rights);
}

void dropNewestGamePosition() {
  keyHistoryLow.pop_back();
  keyHistoryHigh.pop_back();
  if (!rightsHistory.empty()) rightsHistory.pop_back();
}

// Sets pawnKey to the sum of the pawn entries over the first eight slots of both pawn lists.
void computePawnKey() {
  uint32_t sum = 0;
  for (int slot = 0; slot < 8; ++slot) {
    sum += zobristLow[whitePawn][position.whitePawns[slot]];
    sum += zobristLow[blackPawn][position.blackPawns[slot]];
  }
  position.pawnKey = sum;
}

// Remembers the king squares and the side to move for typed castling.
void saveKingSquares() {
  savedWhiteKing = position.whiteKingSquare;
  savedBlackKing = position.blackKingSquare;
  savedSide = position.sideToMove;
}

// Adds 16 for every pawn and 1 for every knight at the squares they attack.
static void addAttacks(uint8_t* map, const int32_t* pawns, int32_t pawnCount, const int32_t* knights,
                       int32_t knightCount, int pawnForward) {
  static constexpr int knightJumps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};
  for (int slot = 0; slot < pawnCount; ++slot) {
    const int index = pawns[slot] + boardOffset;
    map[index + pawnForward - 1] += 16;
    map[index + pawnForward + 1] += 16;
  }
  for (int slot = 0; slot < knightCount; ++slot)
    for (int jump : knightJumps) map[knights[slot] + boardOffset + jump] += 1;
}

// Recomputes both pawn-and-knight attack maps from the piece lists.
void rebuildAttackMaps() {
  for (int i = 0; i < boardEntries; ++i) position.whiteAttackMap[i] = position.blackAttackMap[i] = 0;
  addAttacks(position.whiteAttackMap, position.whitePawns, position.whiteCounts[0], position.whiteKnights,
             position.whiteCounts[1], 16);
  addAttacks(position.blackAttackMap, position.blackPawns, position.blackCounts[0], position.blackKnights,
             position.blackCounts[1], -16);
}

// Completes a freshly written placement: keys, pawn key, attack maps, undo stack, a new game record.
void rebuildDerivedState() {
  computeSetupKeys(position.keyLow, position.keyHigh);
  clearGameHistory();
  saveKingSquares();
  resetUndoStack();
  computePawnKey();
  rebuildAttackMaps();
  recordGamePosition();
}
