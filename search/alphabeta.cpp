// Alpha-beta search of the nodes below the root: draw rules, table, null move, hash move and
// the move stages by depth; fail-soft. Main thread.
#include "search/search.h"
#include "search/nodesteps.h"

#include "engine/settings.h"
#include "engine/signals.h"
#include "tablebase/tablebase.h"

namespace {

// Half-moves without a capture or pawn move after which the node scores a draw (0).
constexpr int32_t fiftyMoveLimit = 100;
// Nodes at depth 6 or more generate every move at once and pre-search them at depth minus 6;
// shallower nodes search captures first.
constexpr int32_t allMovesDepth = 6;      // from this depth on all moves are searched together
constexpr int32_t allMovesMargin = 25;    // window margin of the all-moves pre-search

// Working state of one node, shared by its stages.
struct Node {
  // Plies from the root; the index into plyRecords.
  int32_t ply;
  int32_t alpha;
  int32_t beta;
  int32_t depth;
  int32_t extensions;
  // Starts as the score of being mated at this ply, the worst this node can return.
  int32_t best;
  int32_t legalMoves;
  // Set once alpha has been raised; the entry is then stored exact, otherwise as an upper bound.
  bool raised;
  uint8_t flags;
};

// Child search of the hash move, the capture stage and the depth-1 quiet loop.
int32_t searchHorizonChild(const Node& node, const MoveRecord& move) {
  // At depth 2 or more the child gets a full search one ply shallower. At depth 1 a checking move
  // is not left to quiescence: a contact check goes to the evasion search, and any other check
  // gets a depth-1 full-width search.
  const int32_t ply = node.ply;
  if (node.depth >= 2)
    return -alphaBeta(ply + 1, -node.beta, -node.alpha, node.depth - 1, node.extensions);
  if (sideToMoveInCheck()) {
    if (isContactCheck(move.to))
      return -searchCheckEvasions(ply + 1, -node.beta, -node.alpha, 1, move.to);
    return -alphaBeta(ply + 1, -node.beta, -node.alpha, 1, node.extensions);
  }
  return -quiesce(ply + 1, -node.beta, -node.alpha, node.depth - 1);
}

// The stages whose children the loop rule searches.
enum class Stage { captures, depthOneQuiet, quiet, allMoves };

// Applies the result rule to a searched move; true when the node is cut off.
bool applyResult(Node& node, const MoveRecord& move, int32_t score, Stage stage) {
  PlyRecord& record = plyRecords[node.ply];
  // Captures, quiet stages and the depth-1 loop drop the single-reply flag before storing. The
  // all-moves stage and the hash move keep it.
  if (score >= node.beta) {
    copyRowBehindMove(node.ply, move.from, move.to);
    uint8_t flags = node.flags;
    if (stage == Stage::captures || stage == Stage::quiet || stage == Stage::depthOneQuiet)
      flags &= static_cast<uint8_t>(~singleReplyFlag);
    storeEntry(node.ply, node.depth, score, lowerBound, move.from, move.to, flags);
    // Only non-captures become killers, and never from the depth-1 quiet loop.
    if (record.moveCaptured == emptySquare && stage != Stage::depthOneQuiet) {
      record.killerMove.from = move.from;
      record.killerMove.to = move.to;
    }
    node.best = score;
    return true;
  }
  raiseBest(node.ply, move, score, node.best, node.alpha, node.raised);
  return false;
}

// Searches one move of a stage by the loop rule; true when the node is cut off.
bool searchStageMove(Node& node, MoveList& list, int32_t position, Stage stage) {
  PlyRecord& record = plyRecords[node.ply];
  MoveRecord& move = *list.order[position];
  // The hash move was already searched by searchHashMove, so it is skipped here.
  if (sameMove(move, record.hashMove)) return false;
  // Each child starts its grandchildren with no killer, so none carries over from a sibling's
  // subtree.
  plyRecords[node.ply + 2].killerMove.from = noMove;
  int32_t score;
  // A move that takes the king is scored without being made and counts as legal.
  if (isKingCapture(move)) {
    node.legalMoves += 1;
    record.moveFrom = move.from;
    record.moveTo = move.to;
    record.moveCaptured = move.captured;
    clearRow(node.ply + 1);
    score = kingCaptureScore(node.ply);
    move.score = score;
    return applyResult(node, move, score, stage);
  }
  makeSearchMove(move);
  // A move that leaves the mover's king attacked keeps -infiniteScore. It counts neither as legal
  // nor as a result.
  if (moverLeftKingAttacked()) {
    move.score = -infiniteScore;
    unmakeMove(move);
    return false;
  }
  node.legalMoves += 1;
  record.moveFrom = move.from;
  record.moveTo = move.to;
  record.moveCaptured = move.captured;
  switch (stage) {
    case Stage::captures:
    case Stage::depthOneQuiet:
      score = searchHorizonChild(node, move);
      break;
    case Stage::quiet:
      score = searchLoopChild(node.ply, node.alpha, node.beta, node.depth, node.extensions, list,
                              position, selectivity2, false, node.flags);
      break;
    case Stage::allMoves:
    default:
      // Reached when the ply-1 path switched to all moves at depth 1 or 2. At depth 1 the reply is
      // quiescence.
      if (node.depth <= 1)
        score = -quiesce(node.ply + 1, -node.beta, -node.alpha, node.depth - 1);
      else
        score = searchLoopChild(node.ply, node.alpha, node.beta, node.depth, node.extensions, list,
                                position, selectivity1, true, node.flags);
      break;
  }
  move.score = score;
  unmakeMove(move);
  return applyResult(node, move, score, stage);
}

// Searches every move of the list in its order; true when the node is cut off.
bool searchStage(Node& node, MoveList& list, Stage stage) {
  // The table slot of each move's resulting position is prefetched one move ahead of its search.
  if (list.count > 0) prefetchSlotAfter(*list.order[0]);
  for (int32_t i = 0; i < list.count; ++i) {
    if (i + 1 < list.count) prefetchSlotAfter(*list.order[i + 1]);
    if (searchStageMove(node, list, i, stage)) return true;
  }
  return false;
}

// Searches the hash move of the node; true when it cuts the node off.
bool searchHashMove(Node& node) {
  PlyRecord& record = plyRecords[node.ply];
  MoveRecord& move = record.hashMove;
  completeHashMove(move);
  plyRecords[node.ply + 2].killerMove.from = noMove;
  int32_t score;
  if (isKingCapture(move)) {
    clearRow(node.ply + 1);
    score = kingCaptureScore(node.ply);
  } else {
    makeSearchMove(move);
    if (moverLeftKingAttacked()) {
      move.score = -infiniteScore;
      unmakeMove(move);
      return false;
    }
    record.moveFrom = move.from;
    record.moveTo = move.to;
    record.moveCaptured = move.captured;
    // The hash move is the node's first searched move, so it sets the legal count to 1.
    node.legalMoves = 1;
    if (node.depth >= 2 && (node.flags & fewExtendedFlag))
      score = searchFewExtendedHashMove(node.ply, node.alpha, node.beta, node.depth, node.extensions);
    else
      score = searchHorizonChild(node, move);
    move.score = score;
    unmakeMove(move);
    return applyResult(node, move, score, Stage::allMoves);
  }
  record.moveFrom = move.from;
  record.moveTo = move.to;
  record.moveCaptured = move.captured;
  node.legalMoves = 1;
  move.score = score;
  return applyResult(node, move, score, Stage::allMoves);
}

// Reads the pre-search score at a position of the order; a missing entry counts as illegal.
int32_t preSearchScoreAt(const MoveList& list, int32_t position) {
  // Entries past the list's end read as illegal. For example, a list of three moves gives
  // illegalPreSearchScore at position 3.
  return position < list.count ? list.order[position]->score : illegalPreSearchScore;
}

}  // namespace

// Draw by repetition when the current key matches an earlier position with the same side to move,
// no further back than the half-move clock reaches.
bool isRepetition(int32_t ply) {
  const uint32_t keyLow = position.keyLow;
  const uint32_t keyHigh = position.keyHigh;
  const int32_t clock = position.halfMoveClock;

  // Positions of the search line with the same side to move, within the clock.
  int32_t start = ply - clock;
  if (start < 0) start = 0;
  // The start keeps ply - start even. For example, ply 5 with clock 3 gives start 2, then 3, and
  // ply 3 is compared.
  if ((ply - start) & 1) start += 1;
  for (int32_t k = start; k < ply; k += 2)
    if (plyRecords[k].entryKeyLow == keyLow && plyRecords[k].entryKeyHigh == keyHigh) return true;

  // Positions of the game before the root, as far back as the clock and the history reach.
  const int32_t reach = clock - ply;
  if (reach > 0) {
    const int32_t newest = static_cast<int32_t>(keyHistoryLow.size()) - 1;
    for (int32_t distance = (ply & 1) ? 1 : 2; distance <= reach && distance <= newest; distance += 2) {
      const size_t index = static_cast<size_t>(newest - distance);
      if (keyHistoryLow[index] == keyLow && keyHistoryHigh[index] == keyHigh) return true;
    }
  }
  return false;
}

// Each call counts one node toward the clock poll and returns infiniteScore at once once a stop is
// raised, before any of the node's state is touched.
int32_t alphaBeta(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
  tickSearchClock();
  if (stopSearch.load(std::memory_order_relaxed)) return infiniteScore;
  if (ply >= plyBound) return scoreAtPlyBound(ply);

  PlyRecord& record = plyRecords[ply];
  record.extended = 0;
  record.reducedSearch = 0;
  if (static_cast<uint32_t>(ply) > selDepth) selDepth = static_cast<uint32_t>(ply);
  clearRow(ply);
  record.entryKeyLow = position.keyLow;
  record.entryKeyHigh = position.keyHigh;

  Node node{ply, alpha, beta, depth, extensions, ply - infiniteScore, 0, false, currentSearchFlag};
  // When even the mated score reaches beta the node cuts at once. When it exceeds alpha it becomes
  // the new alpha.
  if (node.best > node.alpha) {
    if (node.best >= node.beta) return node.best;
    node.alpha = node.best;
  }

  if (position.halfMoveClock >= fiftyMoveLimit) return 0;
  if (isRepetition(ply)) return 0;

  // Tablebases are probed only with six men or fewer and enough remaining depth.
  if (depth >= TBdistance && position.whiteMen + position.blackMen <= 6) {
    int tablebaseScore = 0;
    if (probeTablebases(ply, &tablebaseScore)) return tablebaseScore;
  }

  // Recorded before extensions; with no legal move it tells mate from stalemate.
  record.inCheck = sideToMoveInCheck() ? 1 : 0;
  applyEntryExtensions(ply, node.depth, node.extensions);

  bool singleReplyFromTable = false;
  int32_t result = 0;
  if (probeForAlphaBeta(ply, node.alpha, node.beta, node.depth, node.extensions, node.flags,
                        singleReplyFromTable, result))
    return result;

  bool nullSearched = false;
  int32_t nullScore = 0;
  if (searchNullMove(ply, node.alpha, node.beta, node.depth, node.extensions, node.flags, node.best,
                     node.raised, nullSearched, nullScore))
    return nullScore;

  if (record.hashMove.from != noMove && searchHashMove(node)) return node.best;

  // The stages, chosen by the depth after all extensions so far.
  MoveList& list = record.moveList;
  bool allMoves = false;
  // For example, depth 6 or more generates everything. Depth 4 pre-searches captures at depth 0,
  // and switches to all moves when alpha is at least the best capture's pre-search score. Depth 2
  // away from ply 1 only sorts captures by exchange.
  if (node.depth >= allMovesDepth) {
    generateMoves(list);
    allMoves = true;
  } else if (node.depth >= 3 || ply == 1) {
    generateCaptures(list, 0);
    const int32_t preSearch = scoreMovesByShallowSearch(&list, ply, node.alpha, node.beta,
                                                        node.depth - 4, node.depth, node.beta);
    if (preSearch != -infiniteScore) return preSearch;
    if (list.count > 0 && node.alpha >= list.order[0]->score) {
      generateMoves(list);
      allMoves = true;
    }
  } else {
    generateCaptures(list, 0);
    exchangeSortBySortKey(list);
  }

  if (!allMoves) {
    if (searchStage(node, list, Stage::captures)) return node.best;
    // Saved because after generateQuietMoves the count covers the quiet moves alone, and mobility
    // needs the sum.
    const int32_t captureCount = list.count;
    generateQuietMoves(list);
    setMobilityOfSideToMove(captureCount + list.count);
    if (node.depth <= 1) {
      if (searchStage(node, list, Stage::depthOneQuiet)) return node.best;
    } else {
      if (node.depth == 2) {
        orderQuietMovesStatically(list);
      } else {
        const int32_t preSearch = scoreMovesByShallowSearch(
            &list, ply, clampWindow(int64_t{node.alpha} - fewMovesExtValue1), node.beta,
            node.depth - 4, node.depth, node.beta);
        if (preSearch != -infiniteScore) return preSearch;
      }
      if (searchStage(node, list, Stage::quiet)) return node.best;
    }
  } else {
    setMobilityOfSideToMove(list.count);
    // For example, depth 8 pre-searches every move at depth 2.
    const int32_t reducedDepth = node.depth - allMovesDepth;
    int32_t preSearch = scoreMovesByShallowSearch(
        &list, ply, clampWindow(int64_t{node.alpha} - allMovesMargin), node.beta, reducedDepth,
        node.depth, node.beta);
    if (preSearch != -infiniteScore) return preSearch;
    if (list.count > 0) {
      // When the first move beats alpha but the fourth, or a missing fourth, lies at least
      // allMovesMargin below it, the pre-search is repeated with the window lowered by
      // fewMovesExtValue1.
      if (node.alpha < preSearchScoreAt(list, 0) &&
          int64_t{preSearchScoreAt(list, 3)} <= int64_t{node.alpha} - allMovesMargin) {
        preSearch = scoreMovesByShallowSearch(
            &list, ply, clampWindow(int64_t{node.alpha} - fewMovesExtValue1), node.beta,
            reducedDepth, node.depth, node.beta);
        if (preSearch != -infiniteScore) return preSearch;
      }
      // When the second entry is illegal or missing and the table did not already report a single
      // reply, the node is extended one ply and marked as a single-reply extension for the side
      // that just moved.
      if (preSearchScoreAt(list, 1) == illegalPreSearchScore && !singleReplyFromTable) {
        node.depth += 1;
        node.extensions += 1;
        node.flags |= singleReplyFlag;
        record.extended = 1;
        record.extensionKind = singleReplyExtension;
        record.extensionSide = static_cast<uint8_t>(1 - position.sideToMove);
      }
    }
    if (searchStage(node, list, Stage::allMoves)) return node.best;
  }

  // End of the node.
  if (nullSearched && node.alpha == nullScore && node.raised) node.flags |= nullMoveBestFlag;
  // With no legal move, in check returns the mated score. Otherwise it is stalemate, stored as an
  // exact 0.
  if (node.legalMoves == 0) {
    if (record.inCheck) return node.best;
    storeEntry(ply, node.depth, 0, exactBound, record.pvFrom[ply], record.pvTo[ply],
               static_cast<uint8_t>(node.flags & ~singleReplyFlag));
    return 0;
  }
  uint8_t flags = static_cast<uint8_t>(node.flags & ~singleReplyFlag);
  uint8_t bound = exactBound;
  if (!node.raised) {
    bound = upperBound;
    // A node that failed low with exactly one legal move is stored with the single-reply flag.
    if (node.legalMoves == 1) flags |= singleReplyFlag;
  }
  storeEntry(ply, node.depth, node.best, bound, record.pvFrom[ply], record.pvTo[ply], flags);
  return node.best;
}
