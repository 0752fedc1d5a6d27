// King shelter and king safety in the middlegame. One evaluating thread at a time.
#include "eval/eval.h"

#include <cstdlib>

#include "board/board.h"
#include "engine/settings.h"
#include "eval/sides.h"

namespace {

constexpr int32_t rookFileShelterBonus = 3;   // for the three squares a rook-file king lacks
constexpr int32_t maxShelter = 4;
constexpr int32_t lowMaterial = 6000;         // below it both kings breathe a little easier

// Returns the shelter value of the king of one side: the men beside and in front of it and the
// enemy rooks on nearby files.
template <bool white>
int32_t kingShelter() {
  using S = Side<white>;
  const uint8_t* board = boardSquares();
  const int32_t(*rows)[256] = kingShelterTable[S::table];
  const int k = S::kingSquare();
  const int r = S::rank(k), f = fileOf(k);
  int32_t value = r <= 1 ? -14 : -10 - 4 * r;
  if (f > 0) value += rows[0][board[k - 1]];
  if (f < 7) value += rows[1][board[k + 1]];
  if (r < 7) {
    if (f > 0) value += rows[2][board[k + S::up - 1]];
    value += rows[3][board[k + S::up]];
    if (f < 7) value += rows[4][board[k + S::up + 1]];
  }
  if (r < 6) {
    if (f > 0) value += rows[5][board[k + 2 * S::up - 1]];
    value += rows[6][board[k + 2 * S::up]];
    if (f < 7) value += rows[7][board[k + 2 * S::up + 1]];
  }
  if (f == 0 || f == 7) value += rookFileShelterBonus;
  value = (value < 0 ? value : 0) + maxShelter;
  for (int slot = 0; slot < 2; ++slot) {
    const int rook = Side<!white>::rooks()[slot];
    if (rook == noSquare) continue;
    const int rookFile = fileOf(rook);
    if (std::abs(rookFile - f) > 1) continue;
    // A rook still behind a pawn of its own on that file does not bear on the king.
    if (Side<!white>::pawnsOnFile()[rookFile] != 0 && Side<!white>::rank(rook) < 4) continue;
    value -= S::pawnsOnFile()[rookFile] != 0 ? 2 : 4;
  }
  return value;
}

// Tells whether the bishop that would guard the fianchetto square of the side's king is
// missing while the enemy keeps a bishop that can use that colour.
template <bool white>
bool fianchettoBishopMissing(int kingFile) {
  using S = Side<white>;
  const uint8_t* board = boardSquares();
  const bool queenSide = kingFile <= 3;
  const int fianchetto = S::square(queenSide ? b2 : g2);
  if (board[fianchetto] == S::pawn) return false;
  const int32_t* enemyBishops = Side<!white>::bishops();
  const bool enemyBishopOnColour =
      enemyBishops[1] != noSquare ||
      (enemyBishops[0] != noSquare && isDarkSquare(enemyBishops[0]) == isDarkSquare(fianchetto));
  if (!enemyBishopOnColour) return false;
  const int guards[2][5] = {{b2, c1, a1, a3, c3}, {g2, f1, h1, h3, f3}};
  for (int square : guards[queenSide ? 0 : 1])
    if (board[S::square(square)] == S::bishop) return false;
  return true;
}

// Returns the safety counter of the side's king from its shelter, castling rights and the
// enemy knights and queen, and adds the uncastled-king and fianchetto terms in its own view.
template <bool white>
int32_t kingCounter(EvalScratch& scratch, int64_t& value) {
  using S = Side<white>;
  using Enemy = Side<!white>;
  int32_t counter = kingShelter<white>();
  const int k = S::kingSquare();
  if (uncastledSquares[S::table][k] == 1) {
    value -= uncastledKing;
    if (position.castlingRooks[S::kingSideRight] == noSquare) value -= noShortCastling;
    else counter += 1;
    if (position.castlingRooks[S::queenSideRight] == noSquare) value -= noLongCastling;
    else counter += 1;
  }
  for (int slot = 0; slot < 2; ++slot) {
    const int knight = Enemy::knights()[slot];
    if (knight == noSquare) continue;
    if (std::abs(rankOf(knight) - rankOf(k)) <= 3 && std::abs(fileOf(knight) - fileOf(k)) <= 3) counter -= 3;
  }
  const int queen = Enemy::queens()[0];
  if (queen == noSquare) return counter + 5;
  Enemy::enterQueenThreat(scratch);
  if (S::rank(k) <= 1 && fianchettoBishopMissing<white>(fileOf(k))) value -= missingFianchettoBishop;
  const int queenFile = fileOf(queen);
  if (std::abs(queenFile - fileOf(k)) <= 1 && (Enemy::pawnsOnFile()[queenFile] == 0 || Enemy::rank(queen) >= 4))
    counter -= S::pawnsOnFile()[queenFile] == 0 ? 5 : 3;
  return counter;
}

// Returns the storm count of a side on the wing of the given king file, 0 below 2.
int32_t stormCount(const PawnEntry& slot, bool white, int kingFile) {
  int32_t count;
  if (white) count = kingFile <= 3 ? slot.whiteStormQueenSide : slot.whiteStormKingSide;
  else count = kingFile <= 3 ? slot.blackStormQueenSide : slot.blackStormKingSide;
  return count < 2 ? 0 : count;
}

// Returns the king-danger entry of a counter below zero, 0 otherwise.
int32_t dangerOf(int32_t counter) {
  if (counter >= 0) return 0;
  return kingDanger[-counter < kingDangerEntries ? -counter : kingDangerEntries - 1];
}

}  // namespace

int32_t whiteKingShelter() { return kingShelter<true>(); }

int32_t blackKingShelter() { return kingShelter<false>(); }

void scoreKingSafety(EvalScratch& scratch) {
  int64_t blackTerms = 0, whiteTerms = 0;
  int32_t blackCounter = kingCounter<false>(scratch, blackTerms);
  int32_t whiteCounter = kingCounter<true>(scratch, whiteTerms);
  const PawnEntry& slot = *scratch.pawns;
  const int64_t storm = stormCount(slot, true, fileOf(position.blackKingSquare)) -
                        stormCount(slot, false, fileOf(position.whiteKingSquare));
  if (scratch.totalMaterial < lowMaterial) {
    whiteCounter += 1;
    blackCounter += 1;
  }
  // The kings' own entries come after the queens', as in every other list.
  White::enterKingThreat(scratch);
  Black::enterKingThreat(scratch);
  addScore(scratch, whiteTerms - blackTerms + storm * pawnStormValue - dangerOf(whiteCounter) +
                        dangerOf(blackCounter));
}
