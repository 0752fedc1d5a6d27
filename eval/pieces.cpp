// Piece terms: blocked centre pawns, rooks and bishops in both phases, knights, bishop squares,
// outposts and the blocked c-pawn in the middlegame. One evaluating thread at a time.
#include "eval/eval.h"

#include "board/board.h"
#include "engine/settings.h"
#include "eval/sides.h"

namespace {

// Tells whether a code is empty or this side's rook: what may stand behind a free rook.
template <bool white>
bool freesRook(uint8_t code) {
  return code == emptySquare || code == Side<white>::rook;
}

// Returns the rook terms of one side in its own view, with the rooks' threat entries.
template <bool white>
int64_t rookTerms(EvalScratch& scratch) {
  using S = Side<white>;
  const uint8_t* board = boardSquares();
  const int32_t* rooks = S::rooks();
  int64_t value = 0;
  for (int slot = 0; slot < 2; ++slot) {
    const int s = rooks[slot];
    if (s == noSquare) continue;
    S::enterThreat(scratch, s, rookValue - pawnValue, rookValue - knightValue, true);
    const int f = fileOf(s);
    if (S::pawnsOnFile()[f] == 0)
      value += Side<!white>::pawnsOnFile()[f] == 0 ? rookOnOpenLine : rookOnHalfOpenLine;
    const int r = S::rank(s);
    if (r < 1) continue;
    if (r >= 6) value += rookOn7th;
    const bool narrowed = !freesRook<white>(board[s - S::up]) || (r >= 2 && !freesRook<white>(board[s - 2 * S::up]));
    if (!narrowed) continue;
    value -= narrowedRook;
    const int inward = f <= 3 ? 1 : -1;
    if (board[s + inward] != emptySquare || board[s + 2 * inward] != emptySquare)
      value -= 2 * static_cast<int64_t>(narrowedRook);
  }
  if (rooks[0] != noSquare && rooks[1] != noSquare && fileOf(rooks[0]) == fileOf(rooks[1])) value += doubledRooks;
  return value;
}

// Returns -trappedRook when the side's king on f1/g1 (or c1/b1) shuts in a rook of its own.
template <bool white>
int64_t trappedRookTerm() {
  using S = Side<white>;
  if (S::rooks()[0] == noSquare) return 0;
  const int king = S::kingSquare();
  if (S::rank(king) != 0) return 0;
  const int kingFile = fileOf(king);
  const bool kingSide = kingFile == 5 || kingFile == 6;
  if (!kingSide && kingFile != 1 && kingFile != 2) return 0;
  const uint8_t* board = boardSquares();
  // Files f, g, h as 5, 6, 7 on the king side; c, b, a on the queen side.
  const auto at = [&](int file, int rank) {
    return board[S::square(16 * rank + (kingSide ? file : 7 - file))];
  };
  const auto pawnAt = [&](int file, int rank) { return at(file, rank) == S::pawn; };
  bool trapped;
  if (at(6, 1) == S::rook) trapped = pawnAt(5, 1) && pawnAt(6, 2);
  else if (at(7, 1) == S::rook) trapped = (pawnAt(5, 1) || pawnAt(6, 1)) && pawnAt(7, 2);
  else if (at(6, 0) == S::rook) trapped = pawnAt(6, 1) || pawnAt(6, 2);
  else if (at(7, 0) == S::rook) trapped = pawnAt(7, 1) || pawnAt(7, 2);
  else trapped = false;
  return trapped ? -static_cast<int64_t>(trappedRook) : 0;
}

// Tells whether a forward diagonal of a bishop is shut by an own pawn or the edge one or two
// steps along it; beyond an edge nothing is read.
template <bool white>
bool diagonalShut(int s, int step) {
  const uint8_t* board = boardSquares();
  const uint8_t first = board[s + step];
  if (first == offBoard || first == Side<white>::pawn) return true;
  const uint8_t second = board[s + 2 * step];
  return second == offBoard || second == Side<white>::pawn;
}

// Returns the bishop terms of one side in its own view and adds its active-bishop count.
template <bool white>
int64_t bishopTerms(EvalScratch& scratch, int64_t& activeCount) {
  using S = Side<white>;
  const int32_t* bishops = S::bishops();
  const uint8_t colours = S::squareColours(*scratch.pawns);
  int64_t value = 0;
  for (int slot = 0; slot < 2; ++slot) {
    const int s = bishops[slot];
    if (s == noSquare) continue;
    const int r = S::rank(s), f = fileOf(s);
    const bool leftShut = (f <= 2 && r <= 2) || diagonalShut<white>(s, S::up - 1);
    const bool rightShut = (f >= 5 && r <= 2) || diagonalShut<white>(s, S::up + 1);
    if (leftShut && rightShut) value -= badBishop;
    S::enterThreat(scratch, s, bishopValue - pawnValue, 0, false);
    const int ownPawnsOnColour = isDarkSquare(s) ? (colours & 15) : (colours >> 4);
    activeCount += 3 - ownPawnsOnColour;
    if (slot == 1) value += pairOfBishops;
  }
  if (bishops[0] != noSquare) {
    const uint8_t* board = boardSquares();
    if (board[S::square(a7)] == S::bishop && board[S::square(b6)] == S::enemyPawn) value -= trappedBishop;
    if (board[S::square(h7)] == S::bishop && board[S::square(g6)] == S::enemyPawn) value -= trappedBishop;
  }
  return value;
}

// Tells whether an enemy pawn stands on the file on a rank ahead of rank (from this side).
template <bool white>
bool enemyPawnAhead(const PawnEntry& slot, int file, int rank) {
  if (white) return rankOf(slot.blackRearmost[file]) > rank;
  return rankOf(slot.whiteRearmost[file]) < rank;
}

// Tells whether a knight (or, without the pawn alternatives, a bishop) on s stands on an outpost.
template <bool white>
bool isOutpost(const PawnEntry& slot, int s, bool knight) {
  using S = Side<white>;
  if (outpostSquares[S::table][s] == 0) return false;   // files c to f only
  const uint8_t* board = boardSquares();
  if (board[s + S::up] != S::enemyPawn && S::attacks()[s] < 16) return false;
  const int r = rankOf(s), f = fileOf(s);
  if (enemyPawnAhead<white>(slot, f - 1, r) && !(knight && board[s + S::up - 1] == S::pawn)) return false;
  return !enemyPawnAhead<white>(slot, f + 1, r) || (knight && board[s + S::up + 1] == S::pawn);
}

// Returns the middlegame knight and bishop terms of one side in its own view, with the
// knights' threat entries.
template <bool white>
int64_t middlegameMinorTerms(EvalScratch& scratch) {
  using S = Side<white>;
  const PawnEntry& slot = *scratch.pawns;
  const uint8_t* board = boardSquares();
  int64_t value = 0;
  if (board[S::square(c2)] == S::pawn && board[S::square(d4)] == S::pawn && board[S::square(c3)] == S::knight)
    value -= blockedCPawn;
  S::enterKnightThreats(scratch);
  for (int i = 0; i < 2; ++i) {
    const int s = S::knights()[i];
    if (s == noSquare) continue;
    value += knightSquareTable[S::table][s];
    if (isOutpost<white>(slot, s, true)) value += outpost;
  }
  for (int i = 0; i < 2; ++i) {
    const int s = S::bishops()[i];
    if (s == noSquare) continue;
    value += bishopSquareTable[S::table][s];
    if (isOutpost<white>(slot, s, false)) value += outpost;
  }
  return value;
}

// Returns -blockedCenterPawn for each of the side's d- and e-pawns at home with its way blocked.
template <bool white>
int64_t blockedCentreTerm() {
  using S = Side<white>;
  const uint8_t* board = boardSquares();
  int64_t value = 0;
  if (board[S::square(d2)] == S::pawn && board[S::square(d3)] != emptySquare) value -= blockedCenterPawn;
  if (board[S::square(e2)] == S::pawn && board[S::square(e3)] != emptySquare) value -= blockedCenterPawn;
  return value;
}

}  // namespace

void scorePieceTerms(EvalScratch& scratch) {
  int64_t term = 0;
  if (scratch.pawns->centrePawnsHome == 1) term += blockedCentreTerm<true>() - blockedCentreTerm<false>();
  term += rookTerms<true>(scratch) + trappedRookTerm<true>();
  term -= rookTerms<false>(scratch) + trappedRookTerm<false>();
  int64_t whiteActive = 0, blackActive = 0;
  term += bishopTerms<true>(scratch, whiteActive);
  term -= bishopTerms<false>(scratch, blackActive);
  term += (whiteActive - blackActive) * activeBishop;
  addScore(scratch, term);
}

void scoreMiddlegamePieceTerms(EvalScratch& scratch) {
  addScore(scratch, middlegameMinorTerms<true>(scratch) - middlegameMinorTerms<false>(scratch));
}
