// The transposition table: slot choice, score encoding, the store rule and every probe
// variant of the searches. Main thread.
#include "search/search.h"

#include <algorithm>

#include "engine/settings.h"
#include "engine/signals.h"

// Keeps one slot per position in transpositionTable, picked by keyLow & hashMask and confirmed by
// keyHigh in its lock. Mate scores are stored relative to the node and read back at the probing
// ply. storeEntry writes nothing once stopSearch is set, and it keeps a deeper slot of the current
// search. Each new search advances searchGeneration and clears the tags of one part of the table,
// and every probe that hits a slot tags it again. Near the fifty-move limit the stored draw
// distance decides whether a slot's score may be used.
TTEntry* transpositionTable = nullptr;
uint8_t searchGeneration = 1;
uint32_t generationSweepPart = 0;

namespace {

int8_t saturateDepth(int32_t depth) {
  return static_cast<int8_t>(std::clamp<int32_t>(depth, INT8_MIN, INT8_MAX));
}

int16_t saturateScore(int32_t score) {
  return static_cast<int16_t>(std::clamp<int32_t>(score, INT16_MIN, INT16_MAX));
}

// Fills the hash move of ply from stored squares; the node completes the record when it tries it.
void takeHashMove(int32_t ply, uint32_t from, uint32_t to) {
  MoveRecord& hashMove = plyRecords[ply].hashMove;
  hashMove.from = static_cast<uint8_t>(from);
  hashMove.to = static_cast<uint8_t>(to);
}

}  // namespace

TTEntry& currentSlot() { return transpositionTable[position.keyLow & hashMask]; }

// For example, mateBand+10 found at ply 4 is stored as mateBand+14, and decodeScore at ply 2 turns
// it into mateBand+12.
int32_t encodeScore(int32_t score, int32_t ply) {
  if (score >= mateBand) return score + ply;
  if (score <= -mateBand) return score - ply;
  return score;
}

int32_t decodeScore(int32_t stored, int32_t ply) {
  if (stored >= mateBand) return stored - ply;
  if (stored <= -mateBand) return stored + ply;
  return stored;
}

uint8_t drawDistanceBits() {
  const int32_t clock = position.halfMoveClock;
  // Only within seven half-moves of the limit does it record how many remain: clock 95 gives 4,
  // any other clock gives 7.
  const int32_t distance = (clock >= 93 && clock <= 99) ? 99 - clock : 7;
  return static_cast<uint8_t>(distance << drawDistanceShift);
}

bool isUsableByClock(const TTEntry& slot) {
  const int32_t clock = position.halfMoveClock;
  const int32_t distance = (slot.flags & drawDistanceMask) >> drawDistanceShift;
  // Past clock 92 a slot needs a distance of at most 99-clock: at clock 96 a slot stored at clock
  // 97 (distance 2) passes, but one stored at clock 90 (distance 7) fails.
  return clock <= 92 || distance <= 99 - clock;
}

void storeEntry(int32_t ply, int32_t depth, int32_t score, uint8_t bound, uint32_t from, uint32_t to,
                uint8_t flags) {
  if (stopSearch.load(std::memory_order_relaxed)) return;
  TTEntry& slot = currentSlot();
  const int8_t storedDepth = saturateDepth(depth);
  // Only a slot of the current search holding greater depth is kept; any other slot is overwritten
  // whatever its depth.
  if (isCurrentSearchSlot(slot) && slot.depth > storedDepth) return;
  slot.lock = position.keyHigh;
  slot.score = saturateScore(encodeScore(score, ply));
  slot.bound = bound;
  slot.from = static_cast<uint8_t>(from);
  slot.to = static_cast<uint8_t>(from == static_cast<uint32_t>(noMove) ? 0 : to);
  slot.depth = storedDepth;
  // Bit 7 and the caller's draw-distance and current-search bits are dropped; the draw distance
  // always comes from the clock at store time.
  slot.flags = static_cast<uint8_t>((flags & ~(drawDistanceMask | currentSearchFlag) & 0x7f) |
                                    drawDistanceBits());
  slot.generation = (flags & currentSearchFlag) ? searchGeneration : 0;
}

void clearCurrentSearchFlags() {
  // No slot carries the new tag yet: its last holders were reset by the sweep, which visits
  // every part once in generationSweepParts searches, well before 255 generations pass.
  searchGeneration = static_cast<uint8_t>(searchGeneration == 255 ? 1 : searchGeneration + 1);
  const uint64_t count = uint64_t{hashMask} + 1;
  // Parts round up: with 1000 slots in 3 parts, partSize is 334 and the last part covers slots 668
  // to 999.
  const uint64_t partSize = (count + generationSweepParts - 1) / generationSweepParts;
  const uint64_t first = std::min(count, generationSweepPart * partSize);
  const uint64_t end = std::min(count, first + partSize);
  for (uint64_t i = first; i < end; ++i) transpositionTable[i].generation = 0;
  generationSweepPart = (generationSweepPart + 1) % generationSweepParts;
}

void resetSearchGenerations() {
  searchGeneration = 1;
  generationSweepPart = 0;
}

bool probeForAlphaBeta(int32_t ply, int32_t alpha, int32_t beta, int32_t& depth, int32_t& extensions,
                       uint8_t& nodeFlags, bool& singleReplyFromTable, int32_t& result) {
  PlyRecord& record = plyRecords[ply];
  record.hashMove.from = noMove;
  bool haveHashMove = false;
  TTEntry& slot = currentSlot();
  if (slot.lock == position.keyHigh) {
    // The single-reply extension raises depth before the depth test, so the slot must then reach
    // the extended depth to give a cutoff.
    if ((slot.flags & singleReplyFlag) && extensions < maxExtensions) {
      depth += 1;
      extensions += 1;
      nodeFlags |= singleReplyFlag;
      singleReplyFromTable = true;
      record.extended = 1;
      record.extensionKind = singleReplyExtension;
      record.extensionSide = static_cast<uint8_t>(1 - position.sideToMove);
    }
    nodeFlags |= slot.flags & (nullMoveBestFlag | fewExtendedFlag);
    if (slot.depth >= depth && isUsableByClock(slot)) {
      slot.generation = searchGeneration;
      const int32_t score = decodeScore(slot.score, ply);
      // An exact score always cuts; an upper bound cuts only at or below alpha, a lower bound only
      // at or above beta.
      if (slot.bound == exactBound || (slot.bound == upperBound && score <= alpha) ||
          (slot.bound == lowerBound && score >= beta)) {
        record.pvFrom[ply] = slot.from;
        record.pvTo[ply] = slot.to;
        record.pvFrom[ply + 1] = noMove;
        result = score;
        return true;
      }
    }
    // From depth 3 up, an upper-bound slot's move is not taken as the hash move.
    if (!(depth >= 3 && slot.bound == upperBound) && isPseudoLegal(slot.from, slot.to)) {
      takeHashMove(ply, slot.from, slot.to);
      haveHashMove = true;
    }
  }
  // At depth 1 or 2, with no hash move from the table, the killer takes its place.
  if (depth < 3 && !haveHashMove &&
      isPseudoLegal(static_cast<int>(record.killerMove.from), static_cast<int>(record.killerMove.to))) {
    takeHashMove(ply, record.killerMove.from, record.killerMove.to);
  }
  return false;
}

bool probeForQuiescence(int32_t ply, int32_t alpha, int32_t beta, bool movesFromUpperBound,
                        int32_t& result) {
  TTEntry& slot = currentSlot();
  if (slot.lock != position.keyHigh) return false;
  slot.generation = searchGeneration;
  const int32_t score = decodeScore(slot.score, ply);
  if (slot.bound == exactBound || (slot.bound == lowerBound && score >= beta) ||
      (slot.bound == upperBound && score <= alpha)) {
    result = score;
    return true;
  }
  // A lower-bound slot always offers its move; an upper-bound slot offers it only when the caller
  // asks.
  const bool boundGivesMove =
      slot.bound == lowerBound || (movesFromUpperBound && slot.bound == upperBound);
  if (boundGivesMove && isPseudoLegal(slot.from, slot.to)) takeHashMove(ply, slot.from, slot.to);
  return false;
}

bool probePreSearchNodeSlot(int32_t ply, const MoveRecord& move, int32_t reducedDepth, int32_t& score) {
  const TTEntry& slot = currentSlot();
  if (slot.lock != position.keyHigh || slot.from != move.from || slot.to != move.to ||
      slot.depth < reducedDepth || slot.bound == upperBound)
    return false;
  // This reading takes the mate band strictly, unlike the other probes.
  const int32_t stored = slot.score;
  // A stored score of exactly mateBand or -mateBand is returned unchanged here.
  score = stored > mateBand ? stored - ply : stored < -mateBand ? stored + ply : stored;
  return true;
}

bool probePreSearchChildSlot(int32_t ply, int32_t nodeDepth, int32_t& value) {
  const TTEntry& slot = currentSlot();
  // Past clock 92 the slot is refused, because this probe does not check the draw distance.
  if (slot.lock != position.keyHigh || slot.depth < nodeDepth - 1 || slot.bound == lowerBound ||
      position.halfMoveClock > 92)
    return false;
  // The slot belongs to the child, one ply deeper, so its score is decoded at ply + 1 and negated
  // to this node's view.
  value = -decodeScore(slot.score, ply + 1);
  return true;
}
