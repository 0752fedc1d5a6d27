// The per-ply search records and their principal-variation rows. Main thread (start-up clears
// the null-move flags before the input thread exists).
#include "search/search.h"

PlyRecord plyRecords[maxPly];

void clearNullMoveFlags() {
  for (PlyRecord& record : plyRecords) record.nullMoveActive = 0;
}

void clearRow(int32_t ply) {
  plyRecords[ply].pvFrom[ply] = noMove;
}

void copyRowBehindMove(int32_t ply, uint32_t from, uint32_t to) {
  PlyRecord& record = plyRecords[ply];
  record.pvFrom[ply] = from;
  record.pvTo[ply] = to;
  int32_t index = ply + 1;
  if (index >= maxPly) return;
  // The child's row lives in the next record; a node at the ply bound leaves it empty.
  const PlyRecord& child = plyRecords[index];
  while (index < maxPly - 1 && child.pvFrom[index] != static_cast<uint32_t>(noMove)) {
    record.pvFrom[index] = child.pvFrom[index];
    record.pvTo[index] = child.pvTo[index];
    ++index;
  }
  record.pvFrom[index] = noMove;
}
