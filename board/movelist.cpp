// The scratch move list for code outside the search, the lookup of a move by its squares, and the
// one gate for promotion codes from outside input; used by both threads, one at a time.
#include <cstring>

#include "board/board.h"

MoveList scratchMoveList;

namespace {

// Copies the first record of list with these squares and flag whose promotion is none or a queen.
bool copyMatch(const MoveList& list, int from, int to, int castling, MoveRecord& record) {
  for (int slot = 0; slot < list.count; ++slot) {
    const MoveRecord& move = list.moves[slot];
    if (move.from == from && move.to == to && move.castling == castling &&
        (move.promotion == 0 || move.promotion == whiteQueen || move.promotion == blackQueen)) {
      record = move;
      return true;
    }
  }
  return false;
}

}  // namespace

// Fills record with the generated move from -> to with this castle flag; from stays 124 if none.
void findGeneratedMove(int from, int to, int castling, MoveRecord& record) {
  std::memset(&record, 0, sizeof record);
  record.from = noMove;
  generateQuietMoves(scratchMoveList);
  if (copyMatch(scratchMoveList, from, to, castling, record)) return;
  generateCaptures(scratchMoveList, 0);
  copyMatch(scratchMoveList, from, to, castling, record);
}

// Writes code into a matched promotion record when it names one of the mover's four pieces.
bool applyPromotionCode(MoveRecord& record, uint8_t code) {
  if (record.promotion == 0) return false;
  const bool white = (record.promotion & 0x81) == 0x81;
  const uint8_t pieces[4] = {white ? whiteQueen : blackQueen, white ? whiteRook : blackRook,
                             white ? whiteBishop : blackBishop, white ? whiteKnight : blackKnight};
  for (uint8_t piece : pieces)
    if (code == piece) {
      record.promotion = code;
      return true;
    }
  return false;
}
