// The ordered endgame sequence: endgame terms, side to move, race, mobility, scaling and the
// draw rules. Each scaling step works on the score built so far, so the order is fixed.
// One evaluating thread at a time.
#include "eval/eval.h"

#include <cstdlib>

#include "board/board.h"
#include "engine/settings.h"
#include "eval/sides.h"
#include "search/clock.h"

namespace {

constexpr int knightIndex = 1, bishopIndex = 2, rookIndex = 3, queenIndex = 4;

// Tells whether pawns of either colour stand on the a- or b-file and on the g- or h-file.
bool pawnsOnBothWings() {
  const int32_t* whiteFiles = position.whitePawnsOnFile;
  const int32_t* blackFiles = position.blackPawnsOnFile;
  return whiteFiles[0] + whiteFiles[1] + blackFiles[0] + blackFiles[1] > 0 &&
         whiteFiles[6] + whiteFiles[7] + blackFiles[6] + blackFiles[7] > 0;
}

// Clamps v to low .. high.
int64_t clampTo(int64_t v, int64_t low, int64_t high) { return v < low ? low : (v > high ? high : v); }

// Returns the king's pull toward the pawns: the file plus rank distance to the centroid.
int64_t centroidDistance(int king, int file, int rank) {
  return std::abs(fileOf(king) - file) + std::abs(rankOf(king) - rank);
}

// Tells whether the side's only man besides king and pawns is a bishop that does not command
// the promotion corner of its pawns, all on one rook file, and the enemy king holds that
// corner: its distance is within the attacking king's (less one) and the side's race value.
template <bool white>
bool wrongBishopHeld(const EvalScratch& scratch) {
  using S = Side<white>;
  if (S::men() != S::counts()[0] + 2 || S::counts()[bishopIndex] != 1) return false;
  const int bishop = S::bishops()[0];
  if (bishop == noSquare) return false;
  const int pawns = S::counts()[0];
  int corner;
  // A dark bishop with a-pawns (White) or h-pawns (Black) cannot cover the light corner.
  const int darkFile = white ? 0 : 7;
  if (isDarkSquare(bishop) && S::pawnsOnFile()[darkFile] == pawns) corner = S::square(white ? a8 : h8);
  else if (!isDarkSquare(bishop) && S::pawnsOnFile()[7 - darkFile] == pawns) corner = S::square(white ? h8 : a8);
  else return false;
  const int defender = kingDistance(Side<!white>::kingSquare(), corner);
  const int attacker = kingDistance(S::kingSquare(), corner) - 1;
  const int32_t race = white ? scratch.whiteRaceValue : scratch.blackRaceValue;
  return defender <= (attacker < race ? attacker : race);
}

// Tells whether the side's king and one minor piece, or its rook against a lone bishop,
// cannot win (the man count of one beside the king).
template <bool white>
bool loneManDraws() {
  using S = Side<white>;
  if (S::men() != 2) return false;
  if (S::counts()[knightIndex] == 1 || S::counts()[bishopIndex] == 1) return true;
  return S::counts()[rookIndex] == 1 && Side<!white>::counts()[bishopIndex] == 1;
}

// Tells whether the side has rook and minor piece only against an enemy with exactly one rook.
template <bool white>
bool rookAndMinorDraws() {
  using S = Side<white>;
  return S::men() == 3 && S::counts()[rookIndex] == 1 &&
         (S::counts()[knightIndex] == 1 || S::counts()[bishopIndex] == 1) &&
         Side<!white>::counts()[rookIndex] == 1;
}

// Tells whether the side has its king and two knights only.
template <bool white>
bool twoKnightsOnly() {
  return Side<white>::men() == 3 && Side<white>::counts()[knightIndex] == 2;
}

// Applies the draw rules to s for the side that stands better; the one-eighth rule ends White's
// list but not Black's.
void applyDrawRules(const EvalScratch& scratch, int64_t& s) {
  const int64_t difference = scratch.materialDifference;
  if (s > 0) {
    if (loneManDraws<true>()) s = 0;
    if (rookAndMinorDraws<true>()) {
      s = 0;
      return;
    }
    if (s <= 0) return;
    if (position.whiteCounts[0] == 0 &&
        static_cast<int64_t>(position.blackCounts[0]) * pawnValue + difference <= maxMinorValue)
      s /= 8;
    else if (twoKnightsOnly<true>())
      s = 0;
    else if (wrongBishopHeld<true>(scratch))
      s = 10;
  } else if (s < 0) {
    if (loneManDraws<false>()) s = 0;
    if (rookAndMinorDraws<false>()) {
      s = 0;
      return;
    }
    if (s >= 0) return;
    if (position.blackCounts[0] == 0 &&
        difference - static_cast<int64_t>(position.whiteCounts[0]) * pawnValue >= -maxMinorValue)
      s /= 8;
    if (twoKnightsOnly<false>()) s = 0;
    else if (wrongBishopHeld<false>(scratch)) s = -10;
  }
}

}  // namespace

// Steps up to mobility: the endgame terms with their threat entries, side to move and race.
void scoreEndgame(EvalScratch& scratch) {
  const PawnEntry& slot = *scratch.pawns;
  const int32_t* whiteCounts = position.whiteCounts;
  const int32_t* blackCounts = position.blackCounts;
  int64_t s = scratch.score;

  Black::enterKnightThreats(scratch);
  White::enterKnightThreats(scratch);

  if (whiteCounts[queenIndex] == 0 && blackCounts[queenIndex] == 0) {
    const bool whiteRook = position.whiteRooks[0] != noSquare, blackRook = position.blackRooks[0] != noSquare;
    if (whiteRook && !blackRook) s += rookAgainstNoRook;
    if (blackRook && !whiteRook) s -= rookAgainstNoRook;
  } else {
    White::enterQueenThreat(scratch);
    Black::enterQueenThreat(scratch);
  }

  s += supportedPasserTerm(scratch);

  if (pawnsOnBothWings())
    s += 4 * static_cast<int64_t>((whiteCounts[bishopIndex] - blackCounts[bishopIndex]) +
                                  (blackCounts[knightIndex] - whiteCounts[knightIndex]));

  White::enterKingThreat(scratch);
  Black::enterKingThreat(scratch);

  const int centroidFile = fileOf(slot.pawnCentroid), centroidRank = rankOf(slot.pawnCentroid);
  s -= centroidDistance(position.whiteKingSquare, centroidFile, centroidRank) * centeredKing;
  s += centroidDistance(position.blackKingSquare, centroidFile, centroidRank + (slot.centroidRoundedDown == 1))
       * centeredKing;

  s += position.sideToMove == 1 ? rightToMove : -rightToMove;
  s += raceAdjustment(scratch);
  s += mobilityTerm;
  scratch.score = scaleEndgameScore(scratch, narrowTo32(s));
}

int32_t scaleEndgameScore(const EvalScratch& scratch, int32_t score) {
  const int32_t* whiteCounts = position.whiteCounts;
  const int32_t* blackCounts = position.blackCounts;
  const int64_t difference = scratch.materialDifference;
  const int64_t total = scratch.totalMaterial;
  // Knights, bishops, rooks and queens of both sides.
  const int32_t pieces = position.whiteMen + position.blackMen - whiteCounts[0] - blackCounts[0] - 2;
  int64_t s = score;

  if (pieces < 7) {
    // s is a 32-bit value here, so s × 314573 fits in 64 bits.
    if (whiteCounts[queenIndex] == 1 && blackCounts[queenIndex] == 1) {
      if (whiteCounts[knightIndex] == 1 && blackCounts[knightIndex] == 0) s += QNagainstQB;
      if (whiteCounts[knightIndex] == 0 && blackCounts[knightIndex] == 1) s -= QNagainstQB;
    }
    if (pieces == 0) s += clampTo(s * 314573 / 1048576, -50, 50);
    const int64_t lead = pieces == 0 ? 68 : 48 - 6 * pieces;
    if (difference > 0) s += lead;
    if (difference < 0) s -= lead;
  }
  if (difference > 0 && whiteCounts[0] < 5) s -= 2 * (25 - 5 * whiteCounts[0]);
  if (difference < 0 && blackCounts[0] < 5) s += 2 * (25 - 5 * blackCounts[0]);

  if (pieces > 0) {
    const int rooks = whiteCounts[rookIndex] + blackCounts[rookIndex];
    if (pieces == rooks) s = s > 0 ? (s - 4 * rooks > 0 ? s - 4 * rooks : 0) : (s + 4 * rooks < 0 ? s + 4 * rooks : 0);
    const int queens = whiteCounts[queenIndex] + blackCounts[queenIndex];
    if (pieces == queens) s = s > 0 ? (s - 16 > 0 ? s - 16 : 0) : (s + 16 < 0 ? s + 16 : 0);
  }

  s = narrowTo32(s);
  if (whiteCounts[bishopIndex] == 1 && blackCounts[bishopIndex] == 1 &&
      isDarkSquare(position.whiteBishops[0]) != isDarkSquare(position.blackBishops[0]))
    s -= clampTo(s - s * (1500 + total) / 8192, -175, 175);

  if (!pawnsOnBothWings()) s -= clampTo(s / 4, -40, 40);

  s = narrowTo32(s);
  if (total <= drawMaterialLimit) applyDrawRules(scratch, s);
  return narrowTo32(s);
}
