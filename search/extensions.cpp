// Extensions and reductions of alpha-beta nodes: the entry extensions, the few-good-moves
// extension, the reduction test and the tactical and reducible-move predicates. Main thread.
#include "search/search.h"

// The named entry extensions (recapture, repeated check, pin) are not taken yet: the node
// keeps its depth.
void applyEntryExtensions(int32_t /*ply*/, int32_t& /*depth*/, int32_t& /*extensions*/) {}

int32_t searchFewExtendedHashMove(int32_t ply, int32_t alpha, int32_t beta, int32_t depth,
                                  int32_t extensions) {
  PlyRecord& record = plyRecords[ply];
  record.extensionSide = position.sideToMove;   // the side to move after the hash move
  record.extended = 1;
  record.extensionKind = fewMovesExtension;
  const int32_t score = -alphaBeta(ply + 1, -beta, -alpha, depth, extensions + 1);
  record.extended = 0;
  return score;
}

// Without the few test and the reduction test every move is searched at full depth.
int32_t searchLoopChild(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions,
                        const MoveList& /*list*/, int32_t /*position*/, int32_t /*selectivity*/,
                        bool /*allMovesStage*/, uint8_t& /*nodeFlags*/) {
  return -alphaBeta(ply + 1, -beta, -alpha, depth - 1, extensions);
}

bool isTacticalMove(int32_t /*from*/, int32_t /*to*/, int32_t /*ply*/) { return true; }

bool isReducibleMove(int32_t /*from*/, int32_t /*to*/, int32_t /*ply*/) { return false; }
