// The pawn table and the rebuild of a pawn-structure slot. One evaluating thread at a time.
#include "eval/eval.h"

#include "board/board.h"
#include "engine/engine.h"

PawnEntry* pawnTable = nullptr;

namespace {

constexpr uint8_t emptyCentroid = 0x33;   // d4: where the kings are drawn without pawns

// Claims the slot for the current structure. The pawn terms are not scored yet: the slot holds
// the facts of a structure that adds nothing.
void rebuildPawnEntry(PawnEntry& slot) {
  slot.valid = 1;
  slot.key = position.pawnKey;
  slot.whitePasserCount = 0;
  slot.blackPasserCount = 0;
  slot.centrePawnsHome = 0;
  slot.score = 0;
  slot.whiteSquareColours = 0;
  slot.blackSquareColours = 0;
  for (int file = 0; file < 8; ++file) {
    slot.whiteRearmost[file] = noWhiteRearmost;
    slot.blackRearmost[file] = noBlackRearmost;
  }
  slot.whiteStormKingSide = 0;
  slot.whiteStormQueenSide = 0;
  slot.blackStormKingSide = 0;
  slot.blackStormQueenSide = 0;
  slot.pawnCentroid = emptyCentroid;
  slot.centroidRoundedDown = 1;
}

}  // namespace

PawnEntry* findPawnEntry() {
  PawnEntry& slot = pawnTable[position.pawnKey & pawnTableMask];
  if (slot.valid != 0 && slot.key == position.pawnKey) return &slot;
  rebuildPawnEntry(slot);
  return &slot;
}
