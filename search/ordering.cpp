// Move ordering of alpha-beta stages: the shallow pre-search and the static keys of the
// depth-2 quiet stage. Main thread.
#include "search/search.h"

#include <cstdlib>

#include "engine/settings.h"
#include "eval/eval.h"

namespace {

// The table move key lies above reachesBetaKey plus any score, so the slot's move always sorts
// first.
constexpr int32_t tableMoveKey = 200000000;     // the node slot's own move goes first
constexpr int32_t repetitionKey = 10000000;     // a repetition sorts above every plain score
constexpr int32_t reachesBetaKey = 100000000;   // added to moves that reach the node's beta
constexpr int32_t effortLimit = 100000000;      // beyond this effort a move gets no beta bonus
constexpr int32_t effortDivisor = 8;
constexpr int32_t killerBonus = 10;

int32_t nodesSince(uint32_t start) {
  // Unsigned subtraction counts correctly across a wrap: start 0xFFFFFFF0 and nodeCount 0x10 give
  // 32. The clamp keeps the count a non-negative int32.
  const uint32_t spent = nodeCount - start;   // the counter wraps
  return spent > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(spent);
}

// Gives one generated move its pre-search key and score; true when the node ends with result.
bool scoreOneMove(MoveRecord& move, int32_t ply, int32_t low, int32_t high, int32_t reducedDepth,
                  int32_t nodeDepth, int32_t nodeBeta, int32_t& result) {
  int32_t tableScore = 0;
  if (probePreSearchNodeSlot(ply, move, reducedDepth, tableScore)) {
    move.sortKey = tableMoveKey;
    move.score = tableScore;
    move.nodes = 0;
    // A slot hit ends the node only when the slot score lies beyond mateBand and the table score
    // reaches high.
    if (currentSlot().score > mateBand && tableScore >= high) {
      result = tableScore;
      return true;
    }
    return false;
  }

  int32_t score;
  uint32_t start = nodeCount;
  if (isKingCapture(move)) {
    // Only an illegal set-up lets a king be taken; the capture wins without a search.
    score = kingCaptureScore(ply);
  } else {
    makeSearchMove(move);
    if (isRepetition(ply + 1)) {
      unmakeMove(move);
      // The draw score 0 reaches a beta of 0 or less, so the node ends at once with 0.
      if (nodeBeta <= 0) {
        result = 0;
        return true;
      }
      // A repetition sorts above plain scores but below the table move and moves that reach beta.
      move.sortKey = repetitionKey;
      move.score = 0;
      move.nodes = 0;
      return false;
    }
    int32_t childValue = 0;
    // The child slot is probed at the node's depth, not the reduced one; a value reaching high
    // ends the node.
    if (probePreSearchChildSlot(ply, nodeDepth, childValue) && childValue >= high) {
      unmakeMove(move);
      result = childValue;
      return true;
    }
    if (moverLeftKingAttacked()) {
      move.sortKey = illegalPreSearchScore;
      move.score = illegalPreSearchScore;
      unmakeMove(move);
      return false;
    }
    // The count restarts after the probes, so nodes counts only this move's search.
    start = nodeCount;
    if (reducedDepth <= 1)
      score = -quiesce(ply + 1, -high, -low, 0);
    else
      score = -alphaBeta(ply + 1, -high, -low, reducedDepth - 1, maxExtensions);
    unmakeMove(move);
  }

  const KillerMove& killer = plyRecords[ply].killerMove;
  move.score = score;
  move.nodes = nodesSince(start);
  int32_t key = score;
  if (move.from == killer.from && move.to == killer.to) key = score + killerBonus;
  if (key >= nodeBeta && move.nodes < effortLimit)
    key = key - move.nodes / effortDivisor + reachesBetaKey;
  move.sortKey = key;
  return false;
}

int32_t pawnKey(const MoveRecord& move, bool white) {
  const int left = white ? move.to + 15 : move.to - 17;
  const int right = white ? move.to + 17 : move.to - 15;
  // A pawn that now attacks an enemy man gets 20.
  if (isManOfColour(manOn(left), !white) || isManOfColour(manOn(right), !white)) return 20;
  const int fromFile = fileOf(move.from);
  const bool wingFile = fromFile <= 1 || fromFile >= 6;
  const bool advanced = white ? rankOf(move.from) >= 2 : rankOf(move.from) <= 5;
  // A wing pawn (files a, b, g, h) moving from rank 2 or higher for White, or rank 5 or lower for
  // Black, gets -10.
  return wingFile && advanced ? -10 : 0;
}

int32_t rookKey(const MoveRecord& move, bool white) {
  const int rank = rankOf(move.to);
  // Reaching the seventh or eighth rank for White (the second or first for Black) gives a base of
  // 20.
  const int32_t base = (white ? rank >= 6 : rank <= 1) ? 20 : 0;
  const int32_t* ownPawnsOnFile = white ? position.whitePawnsOnFile : position.blackPawnsOnFile;
  if (ownPawnsOnFile[fileOf(move.to)] == 0) return base + 20;
  const uint8_t ownPawn = white ? whitePawn : blackPawn;
  const int ahead = white ? 16 : -16;
  // An own pawn one or two squares ahead on the file costs 30.
  if (manOn(move.to + ahead) == ownPawn || manOn(move.to + 2 * ahead) == ownPawn) return base - 30;
  return base;
}

int32_t queenKey(const MoveRecord& move, bool white) {
  const int enemyKing = white ? position.blackKingSquare : position.whiteKingSquare;
  if (kingDistance(move.to, enemyKing) <= 2) return 40;
  const int centreRank = white ? 4 : 3;   // e5 for White, e4 for Black
  // The key loses 4 per file or rank step from the centre square: a white queen on c3 gets 16 - 4
  // * (2 + 2) = 0.
  return 16 - 4 * (std::abs(4 - fileOf(move.to)) + std::abs(centreRank - rankOf(move.to)));
}

int32_t kingKey(const MoveRecord& move, bool white) {
  if (move.castling != 0) return 50;
  const int centre = white ? e4 : e5;
  const int32_t before = kingDistance(move.from, centre);
  const int32_t after = kingDistance(move.to, centre);
  // In the middlegame each step away from the centre adds 10; in the endgame each step toward it
  // does. Example: an endgame king from e2 to e3 nears e4 by one step and gets 10.
  return isMiddlegame() ? 10 * (after - before) : 10 * (before - after);
}

// Returns the static ordering key of a quiet move of the side to move.
int32_t staticQuietKey(const MoveRecord& move) {
  const bool white = position.sideToMove == 1;
  const int table = white ? whiteTable : blackTable;
  // Castling is tested before the man on from is read, and gets 50 from kingKey.
  if (move.castling != 0) return kingKey(move, white);
  const uint8_t mover = manOn(move.from);
  // Masking keeps the kind bits; the queen case carries both the line and diagonal bits.
  switch (mover & 0x7C) {
    case 0x04: return pawnKey(move, white);
    case 0x08: return knightSquareTable[table][move.to] - knightSquareTable[table][move.from];
    case 0x40: return bishopSquareTable[table][move.to] - bishopSquareTable[table][move.from];
    case 0x20: return rookKey(move, white);
    case 0x60: return queenKey(move, white);
    case 0x10: return kingKey(move, white);
    default: return 0;
  }
}

}  // namespace

int32_t scoreMovesByShallowSearch(MoveList* list, int32_t ply, int32_t low, int32_t high,
                                  int32_t reducedDepth, int32_t nodeDepth, int32_t nodeBeta) {
  PlyRecord& record = plyRecords[ply];
  // The ply record's move squares hold the pre-search marker while the pre-search runs.
  record.moveFrom = preSearchMarker;
  record.moveTo = preSearchMarker;
  if (list->count > 0) prefetchSlotAfter(list->moves[0]);
  for (int32_t i = 0; i < list->count; ++i) {
    // The next move's slot is prefetched one step ahead of its search.
    if (i + 1 < list->count) prefetchSlotAfter(list->moves[i + 1]);
    int32_t result = 0;
    if (scoreOneMove(list->moves[i], ply, low, high, reducedDepth, nodeDepth, nodeBeta, result))
      return result;
  }
  resetOrder(*list);
  exchangeSortBySortKey(*list);
  // -infiniteScore tells the caller that no move ended the node; the list is now sorted by key.
  return -infiniteScore;
}

void orderQuietMovesStatically(MoveList& list) {
  for (int32_t i = 0; i < list.count; ++i) list.moves[i].sortKey = staticQuietKey(list.moves[i]);
  resetOrder(list);
  exchangeSortBySortKey(list);
}
