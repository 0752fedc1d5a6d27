// Extensions and reductions of alpha-beta nodes: the entry extensions, the few-good-moves
// extension, the reduction test and the tactical and reducible-move predicates. Main thread.
#include "search/search.h"

#include <cstdlib>

#include "engine/settings.h"
#include "eval/eval.h"

namespace {

// Kind bits of a man's code. A queen carries both lineBit and diagonalBit, so a test written as
// code & lineBit also holds for queens, while a test of kind == lineBit holds for rooks alone.
constexpr uint8_t pawnBit = 0x04, knightBit = 0x08, kingBit = 0x10, lineBit = 0x20,
                  diagonalBit = 0x40;
constexpr uint8_t kindBits = 0x7C;        // the man's kind without its colour bits
constexpr uint8_t whiteBit = 0x01;
// The list must hold more than this many moves, so the few-moves test needs eleven or more.
constexpr int32_t fewMovesMinCount = 10;  // the few test needs more moves than this
// Only the first three entries of the sorted order can take the few-moves path.
constexpr int32_t fewMovesLastPosition = 2;
constexpr int32_t fewMovesReference = 3;  // the entry whose score the leaders are compared with

// A code with the top bit clear holds no man, so every predicate below tests isMan before it reads
// the kind bits.
bool isMan(uint8_t code) { return (code & 0x80) != 0; }
bool isPawn(uint8_t code) { return isMan(code) && (code & pawnBit); }
bool isKing(uint8_t code) { return isMan(code) && (code & kingBit); }

// Equal file and rank distances put a and b on one diagonal; this also holds when a == b, which
// callers rule out themselves.
bool onDiagonal(int a, int b) {
  return std::abs(fileOf(a) - fileOf(b)) == std::abs(rankOf(a) - rankOf(b));
}
// This also holds when a == b, so callers exclude that case.
bool onLine(int a, int b) { return fileOf(a) == fileOf(b) || rankOf(a) == rankOf(b); }

// Enemy pawn attacks are counted 16 per pawn in the attack maps.
bool attackedByPawnOf(bool whiteAttacker, int square) {
  // The attack maps are indexed with boardOffset, like the board itself.
  const uint8_t* map = whiteAttacker ? position.whiteAttackMap : position.blackAttackMap;
  return map[square + boardOffset] >= 16;
}

// Adds one ply and one extension and records its kind and protected side.
void takeExtension(PlyRecord& record, int32_t& depth, int32_t& extensions, uint32_t kind,
                   uint8_t side) {
  // Depth and the extension count rise together, so maxExtensions caps how many plies a line can
  // gain.
  depth += 1;
  extensions += 1;
  // mustSearchFullDepth reads extended and extensionSide at this node and at its child, so the
  // protected side's moves there are not reduced.
  record.extended = 1;
  record.extensionKind = kind;
  record.extensionSide = side;
}

// Tells whether the last move took back on the square of the move before, a like man.
bool isRecapture(int32_t ply) {
  // The ply-2 record holds the move before last and the ply-1 record the last move; the caller
  // guarantees ply >= 2.
  const PlyRecord& twoBack = plyRecords[ply - 2];
  const PlyRecord& oneBack = plyRecords[ply - 1];
  if (twoBack.moveTo != oneBack.moveTo) return false;
  const uint8_t first = twoBack.moveCaptured, second = oneBack.moveCaptured;
  if (first == emptySquare || second == emptySquare) return false;
  // Masking off the two low colour bits compares kinds, so pawn for pawn or rook for rook matches.
  if ((first & 0xFC) == (second & 0xFC)) return true;
  // Knights and bishops count as equal.
  const uint8_t pawnOrLine = pawnBit | lineBit;
  // Any two captured men with neither the pawn nor the line bit pass here, for example a knight
  // taken back for a bishop.
  return (first & pawnOrLine) == 0 && (second & pawnOrLine) == 0;
}

// Tells whether the side to move gives its second check in a row.
bool isRepeatedCheck(int32_t ply) {
  // The ply-1 side was in check and its reply did not land on the checking move's square, so it
  // did not take the checker; the same side was also in check at ply-3.
  const PlyRecord& oneBack = plyRecords[ply - 1];
  return oneBack.inCheck == 1 && oneBack.moveTo != plyRecords[ply - 2].moveTo &&
         plyRecords[ply - 3].inCheck == 1;
}

// Tells whether the bishop or rook that just moved now pins or skewers an enemy man.
bool isPinningMove(int32_t ply) {
  // The move is already made, so the mover stands on t.
  const int t = static_cast<int>(plyRecords[ply - 1].moveTo);
  const int f = static_cast<int>(plyRecords[ply - 1].moveFrom);
  const uint8_t mover = manOn(t);
  if (!isMan(mover)) return false;
  const bool bishop = (mover & kindBits) == diagonalBit;
  const bool rook = (mover & kindBits) == lineBit;
  if (!bishop && !rook) return false;
  const bool whiteMover = (mover & whiteBit) != 0;

  // Candidate targets in their order; 127 marks a missing man.
  int targets[4];
  int targetCount = 0;
  // Candidates are tried in this order: king, first queen, then both rooks for a bishop only. The
  // first one that qualifies is the target.
  targets[targetCount++] = whiteMover ? position.blackKingSquare : position.whiteKingSquare;
  targets[targetCount++] = whiteMover ? position.blackQueens[0] : position.whiteQueens[0];
  if (bishop) {
    const int32_t* rooks = whiteMover ? position.blackRooks : position.whiteRooks;
    targets[targetCount++] = rooks[0];
    targets[targetCount++] = rooks[1];
  }
  auto aligned = [bishop](int a, int b) { return bishop ? onDiagonal(a, b) : onLine(a, b); };

  int target = noSquare;
  for (int i = 0; i < targetCount; ++i) {
    const int candidate = targets[i];
    if (!isBoardSquare(candidate)) continue;
    // A candidate qualifies only when the move brought the line onto it: aligned from t but not
    // from f. A bishop or rook that already aimed at the candidate before moving gives no
    // extension.
    if (t != candidate && aligned(t, candidate) && (!aligned(f, candidate) || f == candidate)) {
      target = candidate;
      break;
    }
  }
  if (target == noSquare) return false;

  int step;
  if (bishop) {
    const bool above = rankOf(target) > rankOf(t);
    const bool right = fileOf(target) > fileOf(t);
    // Rows are 16 squares apart: 17 steps one rank up and one file right, 15 up and left, -15 down
    // and right, -17 down and left. A bishop on c1 aiming at g5 gets 17.
    step = above ? (right ? 17 : 15) : (right ? -15 : -17);
  } else if (fileOf(target) == fileOf(t)) {
    step = rankOf(target) > rankOf(t) ? 16 : -16;
  } else {
    step = fileOf(target) > fileOf(t) ? 1 : -1;
  }

  // seen marks that a first enemy man, or a screen, was met on the line.
  bool seen = false;
  // The scan runs from t to the board edge and does not stop at the target.
  for (int s = t + step; isBoardSquare(s); s += step) {
    const uint8_t code = manOn(s);
    if (!isMan(code)) continue;
    // Any pawn on the line, of either colour, ends the test.
    if (code & pawnBit) return false;
    if (isManOfColour(code, whiteMover)) continue;
    const uint8_t kind = code & kindBits;
    // An enemy man of the mover's own kind could take back along the same line.
    if (kind == (mover & kindBits)) return false;
    // Knights, and for a rook also bishops, count as screens: cheaper men standing in front of a
    // bigger one. The scan goes on past them.
    const bool minorScreen = bishop ? (code & knightBit) != 0
                                    : (code & knightBit) != 0 || kind == diagonalBit;
    if (minorScreen) {
      seen = true;
      continue;
    }
    // A second enemy man behind the first one or behind a screen makes a pin or skewer. Example:
    // white rook a1, black knight a4, black queen a7; the knight sets seen and the queen returns
    // true.
    if (seen) return true;
    seen = true;
  }
  return false;
}

// Tells whether the pawn on square has no enemy pawn in front of it on its own or a
// neighbouring file.
bool isPassedPawn(int square, bool white) {
  // Squares are rank * 16 + file, with ranks and files 0..7.
  const int file = fileOf(square);
  const uint8_t enemyPawn = white ? blackPawn : whitePawn;
  const int step = white ? 1 : -1;
  // The scan stops short of the final rank, which can hold no pawn. A white pawn on e5 (rank 4)
  // checks ranks 5 and 6 on the d, e and f files.
  const int lastRank = white ? 6 : 1;
  for (int rank = rankOf(square) + step; white ? rank <= lastRank : rank >= lastRank; rank += step)
    for (int f = file - 1; f <= file + 1; ++f)
      if (f >= 0 && f <= 7 && manOn(rank * 16 + f) == enemyPawn) return false;
  return true;
}

// The rule for a man that moves again right after its previous move.
bool isFollowUpMove(uint8_t mover, int from2, int to, bool white) {
  // Forward includes staying on the same rank.
  const bool forward = white ? rankOf(to) >= rankOf(from2) : rankOf(to) <= rankOf(from2);
  const int table = white ? whiteTable : blackTable;
  const uint8_t kind = mover & kindBits;
  // A pawn passes on its file alone: files f to h for White, files a to e for Black.
  if (kind & pawnBit) return white ? fileOf(to) >= 5 : fileOf(to) <= 4;
  if (kind & knightBit)
    return to != from2 && forward &&
           knightSquareTable[table][to] >= knightSquareTable[table][from2];
  if (kind & kingBit) {
    // A king counts only in the middlegame, only after covering at least two squares over its two
    // moves, and only when it does not advance.
    if (kingDistance(to, from2) < 2 || !isMiddlegame()) return false;
    return white ? rankOf(to) <= rankOf(from2) : rankOf(to) >= rankOf(from2);
  }
  // A bishop passes when it returns to from2 or leaves the diagonal of its previous move, moving
  // forward to a square worth no less.
  if (kind == diagonalBit)
    return (to == from2 || !onDiagonal(to, from2)) && forward &&
           bishopSquareTable[table][to] >= bishopSquareTable[table][from2];
  if (kind == lineBit)
    return (to == from2 || !onLine(to, from2)) && forward &&
           std::abs(fileOf(to) - 3) < std::abs(fileOf(from2) - 3);
  if (kind == (lineBit | diagonalBit)) {
    const int enemyKing = white ? position.blackKingSquare : position.whiteKingSquare;
    // A queen passes when it changes line and direction, moves forward, and ends no farther from
    // the enemy king.
    return (to == from2 || (!onLine(to, from2) && !onDiagonal(to, from2))) && forward &&
           kingDistance(to, enemyKing) <= kingDistance(from2, enemyKing);
  }
  return false;
}

bool isCastlingMove(int from, int to) {
  // The king standing on the target square tells a castling king apart from another man that moved
  // from e1 or e8.
  if (from == e1 && (to == g1 || to == c1)) return position.whiteKingSquare == to;
  if (from == e8 && (to == g8 || to == c8)) return position.blackKingSquare == to;
  return false;
}

bool hasPawnOfColour(int square, bool white) { return manOn(square) == (white ? whitePawn : blackPawn); }

// Searches a loop move at full depth (one ply less than the node).
int32_t searchFullDepth(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions) {
  // The child is searched at depth - 1 with the extension count unchanged: neither reduced nor
  // extended.
  return -alphaBeta(ply + 1, -beta, -alpha, depth - 1, extensions);
}

}  // namespace

bool takesFewMovesPath(const MoveList& list, int32_t index, int32_t depth, int32_t extensions,
                       bool allMovesStage) {
  // The node needs depth 3, or depth 2 in the all-moves stage.
  if (depth < (allMovesStage ? 2 : 3)) return false;
  if (list.count <= fewMovesMinCount || index > fewMovesLastPosition) return false;
  if (extensions >= maxExtensions) return false;
  const int32_t score = list.order[index]->score;
  if (score >= mateBand) return false;
  // The difference is taken in 64 bits, so two far-apart scores cannot overflow it. Example: entry
  // 1 scored 180 and entry 3 scored 60, a lead of 120; it qualifies when 120 exceeds
  // fewMovesExtValue2.
  return int64_t{score} - list.order[fewMovesReference]->score > fewMovesExtValue2;
}

bool mustSearchFullDepth(int32_t ply, int32_t from, int32_t to, int32_t index, int32_t selectivity) {
  // The first selectivity moves of the order are never reduced.
  if (index < selectivity) return true;
  if (sideToMoveInCheck()) return true;
  // Tactical moves are tested before reducible ones. A follow-up move that passes isFollowUpMove
  // stays at full depth; other follow-ups fall to isReducibleMove's first test.
  if (isTacticalMove(from, to, ply)) return true;
  // isReducibleMove decides only for the move at exactly the selectivity index; later moves are
  // reduced without consulting it.
  if (index == selectivity && !isReducibleMove(from, to, ply)) return true;
  // The move is already made, so the mover is the side not to move now.
  const uint8_t mover = static_cast<uint8_t>(1 - position.sideToMove);
  const PlyRecord& record = plyRecords[ply];
  if (record.extended == 1 && record.extensionSide == mover) return true;
  const PlyRecord& parent = plyRecords[ply - 1];
  return parent.extended == 1 && parent.extensionSide == mover;
}

void applyEntryExtensions(int32_t ply, int32_t& depth, int32_t& extensions) {
  PlyRecord& record = plyRecords[ply];
  const uint8_t toMove = position.sideToMove;
  const uint8_t notToMove = static_cast<uint8_t>(1 - toMove);
  // Each extension checks the cap again, so a later one is skipped once an earlier one reaches
  // maxExtensions. The ply guards keep the plyRecords indexes non-negative.
  if (ply >= 2 && extensions < maxExtensions && isRecapture(ply))
    takeExtension(record, depth, extensions, recaptureExtension, notToMove);
  if (ply >= 3 && extensions < maxExtensions && isRepeatedCheck(ply))
    takeExtension(record, depth, extensions, repeatedCheckExtension, toMove);
  // Depth is read after the earlier extensions: depth 1 plus a recapture extension becomes 2,
  // which lets the pin test run.
  if (depth >= 2 && extensions < maxExtensions && isPinningMove(ply))
    takeExtension(record, depth, extensions, pinExtension, notToMove);
}

int32_t searchFewExtendedHashMove(int32_t ply, int32_t alpha, int32_t beta, int32_t depth,
                                  int32_t extensions) {
  PlyRecord& record = plyRecords[ply];
  record.extensionSide = position.sideToMove;   // the side to move after the hash move
  record.extended = 1;
  record.extensionKind = fewMovesExtension;
  // The child gets depth rather than depth - 1, one ply more than a plain child, and the extension
  // is counted.
  const int32_t score = -alphaBeta(ply + 1, -beta, -alpha, depth, extensions + 1);
  record.extended = 0;
  return score;
}

int32_t searchLoopChild(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions,
                        const MoveList& list, int32_t index, int32_t selectivity, bool allMovesStage,
                        uint8_t& nodeFlags) {
  PlyRecord& record = plyRecords[ply];
  const MoveRecord& move = *list.order[index];

  // On the few-moves path the move is first searched at plain full depth.
  if (takesFewMovesPath(list, index, depth, extensions, allMovesStage)) {
    int32_t score = searchFullDepth(ply, alpha, beta, depth, extensions);
    if (score > alpha) {
      // Clearly better than the rest: search it once more, a ply deeper.
      nodeFlags |= fewExtendedFlag;
      // The earlier flag is put back afterwards, so an entry extension of this node stays visible
      // to later children.
      const uint8_t keptExtended = record.extended;
      record.extensionSide = position.sideToMove;
      record.extended = 1;
      record.extensionKind = fewMovesExtension;
      score = -alphaBeta(ply + 1, -beta, -alpha, depth, extensions + 1);
      record.extended = keptExtended;
    }
    return score;
  }

  if (mustSearchFullDepth(ply, move.from, move.to, index, selectivity))
    return searchFullDepth(ply, alpha, beta, depth, extensions);

  // The flag is set only while the reduced search runs.
  record.reducedSearch = 1;
  int32_t score;
  // Outside the all-moves stage a depth-2 node reduces straight to quiescence. Otherwise the child
  // gets depth - 2, one ply less than full. The null window around alpha only asks whether the
  // move beats alpha.
  if (!allMovesStage && depth == 2)
    score = -quiesce(ply + 1, -alpha - 1, -alpha, 0);
  else
    score = -alphaBeta(ply + 1, -alpha - 1, -alpha, depth - 2, extensions);
  record.reducedSearch = 0;
  // A reduced score above alpha is not kept; the move is searched again at full depth with the
  // full window.
  if (score > alpha) score = searchFullDepth(ply, alpha, beta, depth, extensions);
  return score;
}

bool isTacticalMove(int32_t from, int32_t to, int32_t ply) {
  // The move is already made, so the mover stands on to.
  const uint8_t mover = manOn(to);
  if (!isMan(mover)) return false;
  const bool white = (mover & whiteBit) != 0;
  const PlyRecord& record = plyRecords[ply];
  const int enemyKing = white ? position.blackKingSquare : position.whiteKingSquare;

  if (isPawn(mover)) {
    // A white pawn attacks to + 15 and to + 17 (one rank up, one file left or right); a black pawn
    // attacks to - 17 and to - 15.
    const int left = white ? to + 15 : to - 17, right = white ? to + 17 : to - 15;
    if (isManOfColour(manOn(left), !white) || isManOfColour(manOn(right), !white)) return true;
    // Advanced means rank 4 or higher for White, that is the fifth rank onward, and rank 3 or
    // lower for Black.
    const bool advanced = white ? rankOf(to) >= 4 : rankOf(to) <= 3;
    if (isPassedPawn(to, white) && (!isMiddlegame() || advanced)) return true;
  }
  // The man that moved two plies back moves again now.
  if (ply >= 2 && static_cast<uint32_t>(from) == plyRecords[ply - 2].moveTo &&
      isFollowUpMove(mover, static_cast<int>(plyRecords[ply - 2].moveFrom), to, white))
    return true;
  // A piece leaving a square attacked by an enemy pawn counts as tactical.
  if (!isPawn(mover) && attackedByPawnOf(!white, from)) return true;
  if (record.moveCaptured != emptySquare) return true;
  if (isCastlingMove(from, to)) return true;

  if (isMiddlegame()) {
    if (kingDistance(to, enemyKing) <= 1) return true;
    const int kingFile = fileOf(enemyKing);
    // lineBit holds for rooks and queens. The man lands within one file of the enemy king, arrives
    // from two or more files away, and the file holds no pawns. Example: rook a1 to f1 with the
    // king on g8 and no pawns on the f-file.
    if ((mover & lineBit) && std::abs(fileOf(to) - kingFile) <= 1 &&
        std::abs(fileOf(from) - kingFile) >= 2 && position.whitePawnsOnFile[fileOf(to)] == 0 &&
        position.blackPawnsOnFile[fileOf(to)] == 0)
      return true;
  } else if (isKing(mover)) {
    // In the endgame a king move counts when it advances toward the enemy or nears the centre
    // square.
    const int centre = white ? d4 : d5;
    const bool towardsEnemy = white ? rankOf(to) > rankOf(from) : rankOf(to) < rankOf(from);
    if (towardsEnemy || kingDistance(to, centre) < kingDistance(from, centre)) return true;
  }
  return false;
}

bool isReducibleMove(int32_t from, int32_t to, int32_t ply) {
  const uint8_t mover = manOn(to);
  if (!isMan(mover)) return false;
  const bool white = (mover & whiteBit) != 0;
  const uint8_t kind = mover & kindBits;

  // Follow-ups that isTacticalMove let through never reach this test from mustSearchFullDepth, so
  // the remaining follow-ups count as reducible.
  if (ply >= 2 && static_cast<uint32_t>(from) == plyRecords[ply - 2].moveTo) return true;
  if (isPawn(mover)) {
    const int file = fileOf(to);
    if (file == 0 || file == 7) return true;
    if (file == 1 || file == 6) {
      // For White, to - 17 and to - 33 are one and two ranks behind on the left file; both
      // neighbouring files need such a guard.
      const bool leftGuard = white ? hasPawnOfColour(to - 17, true) || hasPawnOfColour(to - 33, true)
                                   : hasPawnOfColour(to + 15, false) || hasPawnOfColour(to + 31, false);
      const bool rightGuard = white ? hasPawnOfColour(to - 15, true) || hasPawnOfColour(to - 31, true)
                                    : hasPawnOfColour(to + 17, false) || hasPawnOfColour(to + 33, false);
      if (leftGuard && rightGuard) return true;
    }
    // A central pawn that advances without a pawn of its own beside the square behind it.
    if (white) {
      if (to == d5 && !hasPawnOfColour(c4, true) && !hasPawnOfColour(e4, true)) return true;
      if (to == e5 && !hasPawnOfColour(d4, true) && !hasPawnOfColour(f4, true)) return true;
    } else {
      if (to == d4 && !hasPawnOfColour(c5, false) && !hasPawnOfColour(e5, false)) return true;
      if (to == e4 && !hasPawnOfColour(d5, false) && !hasPawnOfColour(f5, false)) return true;
    }
  }
  // A knight or bishop going back to its own first rank is reducible.
  if ((kind == knightBit || kind == diagonalBit) && rankOf(to) == (white ? 0 : 7)) return true;
  // A quiet king in the middlegame is reducible when on files a to d it does not move toward the
  // a-file, or on files e to h it does not move toward the h-file.
  if (isKing(mover) && isMiddlegame() && plyRecords[ply].inCheck == 0) {
    if (fileOf(from) <= 3 && fileOf(to) >= fileOf(from)) return true;
    if (fileOf(from) >= 4 && fileOf(to) <= fileOf(from)) return true;
  }
  // kind == lineBit matches rooks only. A rook off the d and e files, on its own first two ranks,
  // behind an own pawn one or two ranks ahead, is reducible.
  if (kind == lineBit && fileOf(to) != 3 && fileOf(to) != 4) {
    if (white && rankOf(to) <= 1 && (hasPawnOfColour(to + 16, true) || hasPawnOfColour(to + 32, true)))
      return true;
    if (!white && rankOf(to) >= 6 &&
        (hasPawnOfColour(to - 16, false) || hasPawnOfColour(to - 32, false)))
      return true;
  }
  // A piece landing on a square an enemy pawn attacks is reducible.
  if (!isPawn(mover) && attackedByPawnOf(!white, to)) return true;
  return false;
}
