// The engine's side of a tablebase probe: the position in the access component's terms and
// its value in the search's mate scores. Main thread, inside the search.
#include "tablebase/tablebase.h"

#include "board/board.h"
#include "search/search.h"
#include "tablebase/access.h"

namespace {

// Returns the 0-63 number of a 0x88 square, or -1 when it is off the board (127 included).
int32_t squareNumber(int32_t square) {
  if (square < 0 || square > 127 || (square & 0x88) != 0) return -1;
  return fileOf(square) + 8 * rankOf(square);
}

// Fills the men's slots of both colours' lists from a scan of the board from a1 to h8; false
// when a kind has more men than its slots.
bool fillSquareLists(uint32_t* whiteList, uint32_t* blackList) {
  int filled[2][kindCount] = {};
  for (int number = 0; number < 64; ++number) {
    const uint8_t code = position.board[(number & 7) + 16 * (number >> 3) + boardOffset];
    const int kind = kindOf(code);
    if (kind < 0) continue;
    const int white = (code & 1) != 0 ? 1 : 0;
    if (filled[white][kind] == tbSlotsPerKind) return false;
    uint32_t* list = white ? whiteList : blackList;
    list[kind * tbSlotsPerKind + filled[white][kind]++] = static_cast<uint32_t>(number);
  }
  return true;
}

}  // namespace

int32_t tablebaseScore(int32_t value, int32_t ply) {
  if (value > 0) return 2 * value - ply - 35533;
  if (value < 0) return 2 * value + ply + 35532;
  return 0;
}

bool probeTablebases(int ply, int* score) {
  tbProbes += 1;
  const int32_t whiteKing = squareNumber(position.whiteKingSquare);
  const int32_t blackKing = squareNumber(position.blackKingSquare);
  if (whiteKing < 0 || blackKing < 0) return false;

  uint32_t signature[tbSignatureEntries];
  for (int kind = 0; kind < kindCount; ++kind) {
    signature[kind] = static_cast<uint32_t>(position.whiteCounts[kind]);
    signature[kindCount + kind] = static_cast<uint32_t>(position.blackCounts[kind]);
  }
  int32_t id = tablebaseAccess.tbFindTable(signature);
  if (id == 0) return false;

  uint32_t whiteList[tbListEntries] = {};
  uint32_t blackList[tbListEntries] = {};
  if (!fillSquareLists(whiteList, blackList)) return false;
  whiteList[tbKingSlot] = static_cast<uint32_t>(whiteKing);
  blackList[tbKingSlot] = static_cast<uint32_t>(blackKing);

  // A table of the colour-exchanged material sees Black as its first colour, upside down.
  const bool whiteToMove = position.sideToMove == 1;
  const uint32_t* firstList = whiteList;
  const uint32_t* secondList = blackList;
  int32_t side = whiteToMove ? 0 : 1;
  uint32_t invert = 0;
  if (id < 0) {
    id = -id;
    firstList = blackList;
    secondList = whiteList;
    side = whiteToMove ? 1 : 0;
    invert = 1;
  }
  if (!tablebaseAccess.tbIsAvailable(id, side)) return false;

  uint32_t enPassant = tbNoEnPassant;
  if (position.enPassantSquare != noEnPassant) {
    const int32_t number = squareNumber(position.enPassantSquare);
    if (number < 0) return false;
    enPassant = static_cast<uint32_t>(invert ? number ^ 56 : number);
  }

  const TbIndexFunction indexOf = tablebaseAccess.tbIndexFunction(id, side);
  if (indexOf == nullptr) return false;
  const int32_t value = tablebaseAccess.tbProbe(id, side, indexOf(firstList, secondList, enPassant, invert));
  if (value == tbNoValue) return false;
  *score = tablebaseScore(value, ply);
  tbHits += 1;
  return true;
}
