// The pawn table and the rebuild of a pawn-structure slot: every term that depends on the pawns
// alone, and the facts about them that later terms read. One evaluating thread at a time.
#include "eval/eval.h"
#include "eval/pawnside.h"

#include "board/board.h"
#include "engine/settings.h"

PawnEntry* pawnTable = nullptr;

namespace {

constexpr uint8_t emptyCentroid = 0x33;   // d4: where the kings are drawn without pawns
constexpr int pawnCover = 16;             // attack-map value of one pawn attacker

// Tells whether a square is one of the central squares whose pawn counts twice when blocked.
bool isCentralColourSquare(int square) {
  const int rank = rankOf(square);
  const int file = fileOf(square);
  return (rank == 3 || rank == 4) && file >= 2 && file <= 5;
}

// Centre pawns, centre control and the centre holes that start the weak count.
int64_t scoreCentre(int32_t& weakCount) {
  const int centreSquares[4] = {d4, e4, d5, e5};
  int64_t pawnBalance = 0;
  for (int square : centreSquares) {
    if (manAt(square) == whitePawn) pawnBalance += 1;
    if (manAt(square) == blackPawn) pawnBalance -= 1;
  }
  int64_t score = pawnBalance * centerPawn;

  const uint8_t* white = WhitePawnSide::ownMap();
  const uint8_t* black = BlackPawnSide::ownMap();
  int32_t whiteControl = white[d5] + white[e5];
  int32_t blackControl = black[d4] + black[e4];
  for (int file = 2; file <= 5; ++file) {
    const int fourth = a4 + file;
    const int fifth = a5 + file;
    if (white[fourth] >= pawnCover) whiteControl += white[fourth];
    if (black[fifth] >= pawnCover) blackControl += black[fifth];
    // A hole: no own pawn covers it or the square behind it, and an enemy pawn covers it.
    if (white[fourth] < pawnCover && white[fourth - 16] < pawnCover && black[fourth] >= pawnCover)
      weakCount += 1;
    if (black[fifth] < pawnCover && black[fifth + 16] < pawnCover && white[fifth] >= pawnCover)
      weakCount -= 1;
  }
  score += static_cast<int64_t>(whiteControl / 16 - blackControl / 16) * centerControl;
  return score;
}

// Doubled pawns per file; also empties the rearmost entries for the first walk.
int64_t scoreDoubledPawns(PawnEntry& slot) {
  int64_t score = 0;
  for (int file = 0; file < 8; ++file) {
    if (position.whitePawnsOnFile[file] > 1)
      score -= static_cast<int64_t>(doublePawn) * (position.whitePawnsOnFile[file] - 1);
    if (position.blackPawnsOnFile[file] > 1)
      score += static_cast<int64_t>(doublePawn) * (position.blackPawnsOnFile[file] - 1);
    slot.whiteRearmost[file] = noWhiteRearmost;
    slot.blackRearmost[file] = noBlackRearmost;
  }
  return score;
}

// First walk over one side's pawns: square colours, centroid sums and the rearmost entries.
template <typename Side>
void walkColoursAndRearmost(PawnEntry& slot, int32_t& rankSum, int32_t& fileSum) {
  const int32_t* pawns = Side::pawns();
  const uint8_t* enemyMap = Side::enemyMap();
  uint8_t colours = 0;
  for (int i = 0; i < Side::pawnCount(); ++i) {
    const int square = pawns[i];
    const int rank = rankOf(square);
    const int file = fileOf(square);
    // A central pawn whose front square the enemy holds or covers is fixed on its colour.
    const int front = square + Side::forward;
    const bool blocked = isCentralColourSquare(square) &&
                         (manAt(front) == Side::enemyPawn || enemyMap[front] >= pawnCover);
    const uint8_t weight = blocked ? 2 : 1;
    colours += ((file + rank) % 2 == 0) ? weight : static_cast<uint8_t>(weight << 4);
    rankSum += rank;
    fileSum += file;
    uint8_t& rearmost = Side::rearmost(slot)[file];
    if (Side::isBehind(square, rearmost)) rearmost = static_cast<uint8_t>(square);
  }
  Side::squareColours(slot) = colours;
}

// Mean square of all pawns; d4 without pawns.
void setCentroid(PawnEntry& slot, int32_t rankSum, int32_t fileSum) {
  const int32_t pawnCount = position.whiteCounts[0] + position.blackCounts[0];
  if (pawnCount == 0) {
    slot.pawnCentroid = emptyCentroid;
    slot.centroidRoundedDown = 1;
    return;
  }
  const int32_t rank = rankSum / pawnCount;
  slot.centroidRoundedDown = (rankSum % pawnCount != 0) ? 1 : 0;
  slot.pawnCentroid = static_cast<uint8_t>(fileSum / pawnCount + 16 * rank);
}

// Storm counts of one side from its rearmost pawns, and its share of the space count.
template <typename Side>
int64_t countStormsAndSpace(PawnEntry& slot) {
  uint8_t kingSide = 0, queenSide = 0;
  int64_t space = 0;
  for (int file = 0; file < 8; ++file) {
    if (Side::pawnsOnFile()[file] == 0) continue;
    const int rank = Side::relativeRank(Side::rearmost(slot)[file]);
    const bool wing = file <= 2 || file >= 5;
    uint8_t storm = 0;
    if (rank >= 4) storm = wing ? 2 : 1;
    else if (rank == 3 && wing) storm = 1;
    (file <= 3 ? queenSide : kingSide) += storm;
    if (file >= 2 && file <= 5) space += rank - 1;
  }
  Side::stormKingSide(slot) = kingSide;
  Side::stormQueenSide(slot) = queenSide;
  return space;
}

// Tells whether a file holds an own pawn on the given rank or behind it (ranks from the side's view).
template <typename Side>
bool ownPawnAtOrBehind(const PawnEntry& slot, int file, int rank) {
  return Side::pawnsOnFile()[file] != 0 && Side::relativeRank(Side::rearmost(slot)[file]) <= rank;
}

// Tells whether a file holds an enemy pawn on a rank above the given one (the side's view).
template <typename Side>
bool enemyPawnAbove(const PawnEntry& slot, int file, int rank) {
  using Enemy = typename Side::Enemy;
  return Enemy::pawnsOnFile()[file] != 0 && Side::relativeRank(Enemy::rearmost(slot)[file]) > rank;
}

// Enters a passed pawn in the side's list and returns its cached bonus, own side positive.
template <typename Side>
int64_t enterPasser(PawnEntry& slot, int square, int rank) {
  Side::passers(slot)[Side::passerCount(slot)] = static_cast<uint8_t>(square);
  Side::passerCount(slot) += 1;
  int64_t bonus = passedPawnBonus[rank];
  const int behind = square - Side::forward;
  if (manAt(behind - 1) == Side::pawn || manAt(behind + 1) == Side::pawn ||
      manAt(square - 1) == Side::pawn || manAt(square + 1) == Side::pawn)
    bonus += connectedPasserBonus[rank];
  return bonus;
}

// Second walk over one side's pawns: weak, unprotected, isolated, backward and passed pawns.
// Returns the side's penalties and passer bonuses, own side positive.
template <typename Side>
int64_t walkPawnTerms(PawnEntry& slot, int32_t& weakCount, int32_t& unprotectedCount) {
  const int32_t* pawns = Side::pawns();
  const uint8_t* ownMap = Side::ownMap();
  const int32_t* ownFiles = Side::pawnsOnFile();
  const int32_t* enemyFiles = Side::Enemy::pawnsOnFile();
  int64_t score = 0;
  for (int i = 0; i < Side::pawnCount(); ++i) {
    const int square = pawns[i];
    const int rank = Side::relativeRank(square);
    const int file = fileOf(square);
    const bool rookFile = file == 0 || file == 7;

    if (ownMap[square + Side::forward] < pawnCover) {
      // One neighbour only: the one toward the nearer edge.
      const int neighbour = file <= 3 ? file - 1 : file + 1;
      if (rookFile || !ownPawnAtOrBehind<Side>(slot, neighbour, rank)) weakCount += Side::sign;
    }

    if (rank >= 2 && ownMap[square] < pawnCover) unprotectedCount += Side::sign;

    const bool enemyOnFile = enemyFiles[file] != 0;
    bool isolated = false, backward = false;
    if (rookFile) {
      isolated = ownFiles[file == 0 ? 1 : 6] == 0;
    } else if (!ownPawnAtOrBehind<Side>(slot, file - 1, rank) && !ownPawnAtOrBehind<Side>(slot, file + 1, rank)) {
      isolated = ownFiles[file - 1] == 0 && ownFiles[file + 1] == 0;
      backward = !isolated && rank >= 2 && Side::rearmost(slot)[file] == square;
    }
    if (isolated) score -= enemyOnFile ? (2 * static_cast<int64_t>(isolatedPawn)) / 3 : isolatedPawn;
    if (backward) score -= enemyOnFile ? (2 * static_cast<int64_t>(backstandingPawn)) / 3 : backstandingPawn;

    bool passed = !enemyPawnAbove<Side>(slot, file, rank);
    if (passed && file > 0) passed = !enemyPawnAbove<Side>(slot, file - 1, rank);
    if (passed && file < 7) passed = !enemyPawnAbove<Side>(slot, file + 1, rank);
    if (passed) score += enterPasser<Side>(slot, square, rank);
  }
  return score;
}

// Rebuilds the slot in place for the current structure.
void rebuildPawnEntry(PawnEntry& slot) {
  slot.valid = 1;
  slot.key = position.pawnKey;
  slot.whitePasserCount = 0;
  slot.blackPasserCount = 0;
  slot.centrePawnsHome = 0;
  slot.score = 0;
  slot.whiteSquareColours = 0;
  slot.blackSquareColours = 0;

  int32_t weakCount = 0;
  int64_t score = scoreCentre(weakCount);
  score += scoreDoubledPawns(slot);

  int32_t rankSum = 0, fileSum = 0;
  walkColoursAndRearmost<WhitePawnSide>(slot, rankSum, fileSum);
  walkColoursAndRearmost<BlackPawnSide>(slot, rankSum, fileSum);
  setCentroid(slot, rankSum, fileSum);

  const int64_t space = countStormsAndSpace<WhitePawnSide>(slot) - countStormsAndSpace<BlackPawnSide>(slot);
  score += space * spaceAdvantage;

  slot.centrePawnsHome = (slot.whiteRearmost[3] == d2 || slot.whiteRearmost[4] == e2 ||
                          slot.blackRearmost[3] == d7 || slot.blackRearmost[4] == e7) ? 1 : 0;

  int32_t unprotectedCount = 0;
  score += walkPawnTerms<WhitePawnSide>(slot, weakCount, unprotectedCount);
  score -= walkPawnTerms<BlackPawnSide>(slot, weakCount, unprotectedCount);
  score -= static_cast<int64_t>(weakSquare) * weakCount;
  score -= static_cast<int64_t>(unprotectedPawn) * unprotectedCount;
  // The slot score is 16 bits and wraps; wrapping once at the end equals wrapping every step.
  slot.score = narrowTo16(score);
}

}  // namespace

PawnEntry* findPawnEntry() {
  PawnEntry& slot = pawnTable[position.pawnKey & pawnTableMask];
  if (slot.valid != 0 && slot.key == position.pawnKey) return &slot;
  rebuildPawnEntry(slot);
  return &slot;
}
