// Passed-pawn terms that depend on the kings and rooks, the race values, and the two endgame
// terms built on the passers. One evaluating thread at a time.
#include "eval/eval.h"
#include "eval/pawnside.h"

#include <algorithm>
#include <cstdlib>

#include "board/board.h"
#include "engine/settings.h"

namespace {

constexpr int32_t supportedPasserBonus = 200;
constexpr int32_t raceWon = 500;
constexpr int32_t raceAhead = 100;

// Moves a side's runner on square needs to queen (own men in its way slow it, and a turn is
// lost when the enemy is to move); noRunner when the enemy king catches it.
template <typename Side>
int32_t raceMoves(int square, int rank) {
  using Enemy = typename Side::Enemy;
  const int file = fileOf(square);
  int32_t moves = rank == 1 ? 5 : 7 - rank;
  for (int ahead = rank + 1, target = square + Side::forward; ahead <= 7; ++ahead, target += Side::forward)
    if ((manAt(target) & Side::manBits) == Side::manBits) moves += 1;
  if (Enemy::toMove()) moves += 1;
  const int king = Enemy::kingSquare();
  const int32_t kingDistance = std::max(7 - Side::relativeRank(king), std::abs(fileOf(king) - file));
  return kingDistance > moves ? moves : noRunner;
}

// Adds one side's king, rook and race terms over its passers (own side positive) and lowers its
// race value.
template <typename Side>
int64_t scoreSidePassers(const PawnEntry& slot, int32_t& raceValue) {
  using Enemy = typename Side::Enemy;
  const int ownKing = Side::kingSquare();
  const int enemyKing = Enemy::kingSquare();
  const int32_t* rooks = Side::rooks();
  // The race needs an enemy with nothing but king and pawns.
  const bool race = Enemy::men() == Enemy::pawnCount() + 1;
  const uint8_t* passers = Side::passers(slot);
  int64_t score = 0;
  for (int i = 0; i < Side::passerCount(slot); ++i) {
    const int square = passers[i];
    const int rank = Side::relativeRank(square);
    const int file = fileOf(square);

    if (rank >= 3) {
      const int ownRank = Side::relativeRank(ownKing) - rank;
      const int ownFile = fileOf(ownKing) - file;
      if (ownRank >= -1 && ownRank <= 2 && ownFile >= -1 && ownFile <= 1) score += passerKingNearBonus[rank];
      const int enemyRank = Side::relativeRank(enemyKing) - rank;
      const int enemyFile = std::abs(fileOf(enemyKing) - file);
      if (enemyRank < 0 || enemyFile > 7 - rank)
        score += static_cast<int64_t>(std::max(-enemyRank, rank + enemyFile - 7)) * kingFarFromPassedPawn;
    }

    // Rook behind the rearmost passer of its file; the men between them are not looked at.
    if (Side::rearmost(slot)[file] == square) {
      for (int slotIndex = 0; slotIndex < 2; ++slotIndex) {
        const int rook = rooks[slotIndex];
        if (rook == noSquare || fileOf(rook) != file || !Side::isBehind(rook, square)) continue;
        score += static_cast<int64_t>(rookBehindPassedPawn) * (rank - 1);
        break;
      }
    }

    if (race) raceValue = std::min(raceValue, raceMoves<Side>(square, rank));
  }
  return score;
}

// Tells whether one side has a supported far passer that the enemy king cannot stop, when the
// enemy has nothing but rooks besides king and pawns.
template <typename Side>
bool hasSupportedFarPasser(const PawnEntry& slot) {
  using Enemy = typename Side::Enemy;
  const int32_t enemyRooks = Enemy::men() - Enemy::pawnCount() - 1;
  if (Enemy::rookCount() != enemyRooks || Side::passerCount(slot) < 2) return false;
  const int enemyKing = Enemy::kingSquare();
  const uint8_t* passers = Side::passers(slot);
  for (int i = 0; i < Side::passerCount(slot); ++i) {
    const int square = passers[i];
    const int rank = Side::relativeRank(square);
    if (rank < 5) continue;
    const int behind = square - Side::forward;
    const bool beside = manAt(square - 1) == Side::pawn || manAt(square + 1) == Side::pawn;
    const bool defended = rank == 6 && (manAt(behind - 1) == Side::pawn || manAt(behind + 1) == Side::pawn);
    if (!beside && !defended) continue;
    const int reach = 8 - rank - (Side::toMove() ? 1 : 0);
    if (rank - Side::relativeRank(enemyKing) > reach || std::abs(fileOf(enemyKing) - fileOf(square)) > reach)
      return true;
  }
  return false;
}

}  // namespace

int32_t scorePassedPawnTerms(EvalScratch& scratch) {
  scratch.whiteRaceValue = noRunner;
  scratch.blackRaceValue = noRunner;
  const PawnEntry& slot = *scratch.pawns;
  const int64_t score = scoreSidePassers<WhitePawnSide>(slot, scratch.whiteRaceValue) -
                        scoreSidePassers<BlackPawnSide>(slot, scratch.blackRaceValue);
  return narrowTo32(score);
}

int32_t supportedPasserTerm(const EvalScratch& scratch) {
  int32_t term = 0;
  if (hasSupportedFarPasser<WhitePawnSide>(*scratch.pawns)) term += supportedPasserBonus;
  if (hasSupportedFarPasser<BlackPawnSide>(*scratch.pawns)) term -= supportedPasserBonus;
  return term;
}

int32_t raceAdjustment(const EvalScratch& scratch) {
  if (scratch.whiteRaceValue == noRunner && scratch.blackRaceValue == noRunner) return 0;
  const bool whiteToMove = position.sideToMove == 1;
  const int32_t mover = whiteToMove ? scratch.whiteRaceValue : scratch.blackRaceValue;
  const int32_t other = whiteToMove ? scratch.blackRaceValue : scratch.whiteRaceValue;
  const int32_t lead = other - mover;
  int32_t gain = -raceWon;
  if (lead >= 2) gain = raceWon;
  else if (lead == 1) gain = raceAhead;
  else if (lead == 0) gain = -raceAhead;
  return whiteToMove ? gain : -gain;
}
