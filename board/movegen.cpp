// Pseudo-legal move generators (all moves, quiet moves, captures, king moves, captures of one
// square) in their fixed order; they read the position and fill the caller's list, either thread.
#include "board/board.h"
#include "engine/settings.h"

namespace {

// A list being filled, its count held apart until the generator ends: the byte stores of each
// record may alias anything, and a count in the list would be stored and reloaded for every move.
struct ListWriter {
  // The MoveList that receives the records; appendMove writes its moves and order arrays directly,
  // and only the count is kept outside it.
  MoveList* target;
  // Records written so far; each generator copies it into target.count as its last step, so
  // target.count is stale while the list is filling.
  int32_t count;
};

// Appends one record; a full list takes nothing more, so no set-up can write past it.
inline MoveRecord* appendMove(ListWriter& list, int from, int to, uint8_t promotion, uint8_t castling,
                              uint8_t captured) {
  const int32_t n = list.count;
  // At maxMoves the move is dropped and nullptr is returned, so a caller must test the result
  // before touching the record, as appendCapture does.
  if (n >= maxMoves) return nullptr;
  MoveRecord& record = list.target->moves[n];
  record.from = static_cast<uint8_t>(from);
  record.to = static_cast<uint8_t>(to);
  record.promotion = promotion;
  record.castling = castling;
  record.captured = captured;
  // order starts as pointers into moves in generation order, so a caller can reorder moves by
  // permuting order without moving the records.
  list.target->order[n] = &record;
  list.count = n + 1;
  return &record;
}

// Appends a capture record with its ordering key.
inline void appendCapture(ListWriter& list, int from, int to, uint8_t promotion, uint8_t captured, int32_t sortKey) {
  // The sort key is written only when the record fit; a dropped capture leaves nothing behind.
  MoveRecord* record = appendMove(list, from, to, promotion, 0, captured);
  if (record != nullptr) record->sortKey = sortKey;
}

// Compile-time facts of one colour: codes, pawn geometry, step orders, castling squares.
template <bool white>
struct Mover {
  static constexpr uint8_t pawn = white ? whitePawn : blackPawn;
  static constexpr uint8_t knight = white ? whiteKnight : blackKnight;
  static constexpr uint8_t bishop = white ? whiteBishop : blackBishop;
  static constexpr uint8_t rook = white ? whiteRook : blackRook;
  static constexpr uint8_t queen = white ? whiteQueen : blackQueen;
  static constexpr uint8_t king = white ? whiteKing : blackKing;
  static constexpr uint8_t enemyBits = white ? 0x82 : 0x81;   // c & enemyBits == enemyBits: enemy man
  static constexpr uint8_t targetBit = white ? 2 : 1;         // c & targetBit: empty or enemy man
  static constexpr uint8_t ownBits = white ? 0x81 : 0x82;
  static constexpr int forward = white ? 16 : -16;
  static constexpr int captureA = white ? 15 : -17;           // towards the a-file
  static constexpr int captureH = white ? 17 : -15;           // towards the h-file
  static constexpr int enPassantRank = white ? 0x50 : 0x20;   // rank bits of a usable en-passant square
  static constexpr int firstRank = white ? 0 : 112;
  static constexpr int queenSideRight = white ? 0 : 2;
  static constexpr int kingSideRight = white ? 1 : 3;
  // Queen comes first: the quiet generator skips index 0 and the capture generator emits the queen
  // push on its own, so together they produce each push-promotion once.
  static constexpr uint8_t promotions[4] = {queen, rook, bishop, knight};
  // Forward jumps come before backward ones for either colour, e.g. white's first four are +31,
  // +33, +14, +18; this fixes the order in which knight moves appear in the list.
  static constexpr int knightSteps[8] = {white ? 31 : -33, white ? 33 : -31, white ? 14 : -18, white ? 18 : -14,
                                         white ? -33 : 31, white ? -31 : 33, white ? -18 : 14, white ? -14 : 18};
  static constexpr int bishopSteps[4] = {white ? 15 : -17, white ? 17 : -15, white ? -17 : 15, white ? -15 : 17};
  // Forward first, then the two sideways directions, backward last, mirrored for black as in the
  // other step tables.
  static constexpr int rookSteps[4] = {white ? 16 : -16, -1, 1, white ? -16 : 16};
  // Three forward steps, then sideways, then three backward steps, seen from the mover.
  static constexpr int kingSteps[8] = {white ? 15 : -17, white ? 16 : -16, white ? 17 : -15, -1, 1,
                                       white ? -17 : 15, white ? -16 : 16, white ? -15 : 17};

  // Tells whether a pawn on s moves onto the last rank.
  static bool promotes(int s) { return white ? s >= a7 : s <= h2; }
  // Tells whether a pawn on s may push two squares.
  static bool mayPushTwice(int s) { return white ? s <= h2 : s >= a7; }
  // Used only by castling, for the king's square and the squares it passes.
  static bool attackedByOpponent(int s) { return white ? attackedByBlack(s) : attackedByWhite(s); }

  static const int32_t* pawns() { return white ? position.whitePawns : position.blackPawns; }
  static const int32_t* knights() { return white ? position.whiteKnights : position.blackKnights; }
  static const int32_t* bishops() { return white ? position.whiteBishops : position.blackBishops; }
  static const int32_t* rooks() { return white ? position.whiteRooks : position.blackRooks; }
  static const int32_t* queens() { return white ? position.whiteQueens : position.blackQueens; }
  static const int32_t* counts() { return white ? position.whiteCounts : position.blackCounts; }
  static int kingSquare() { return white ? position.whiteKingSquare : position.blackKingSquare; }
  // Offset like the board, so it is indexed by square; makeMove keeps it at 16 per attacking pawn
  // plus 1 per attacking knight.
  static const uint8_t* attackMap() { return (white ? position.whiteAttackMap : position.blackAttackMap) + boardOffset; }
};

// Shifted by boardOffset so that square numbers index it directly, as the attack maps are.
inline const uint8_t* boardSquares() { return position.board + boardOffset; }

// Jumping man (knight or king): every step onto an empty square or an enemy man.
template <bool white, int stepCount>
inline void generateSteps(ListWriter& list, const uint8_t* board, int s, const int (&steps)[stepCount]) {
  for (int step : steps) {
    const uint8_t c = board[s + step];
    // The code is stored in captured as read, so a step to an empty square records emptySquare and
    // a capture records the victim.
    if (c & Mover<white>::targetBit) appendMove(list, s, s + step, 0, 0, c);
  }
}

// Sliding man: each direction outward, quiet squares and a final capture in walking order.
template <bool white, int stepCount>
inline void generateWalks(ListWriter& list, const uint8_t* board, int s, const int (&steps)[stepCount]) {
  for (int step : steps) {
    int t = s + step;
    uint8_t c;
    // Quiet squares are appended nearest first until the first non-empty entry stops the walk.
    while ((c = board[t]) == emptySquare) {
      appendMove(list, s, t, 0, 0, emptySquare);
      t += step;
    }
    // The stopping entry becomes a capture only when it is an enemy man; an own man or any other
    // entry ends the direction with no record.
    if ((c & Mover<white>::enemyBits) == Mover<white>::enemyBits) appendMove(list, s, t, 0, 0, c);
  }
}

// Castling records on both wings under the conditions that serve standard and Fischer random chess;
// the writer goes in and comes back by value, so that its count never has to live in memory.
template <bool white>
ListWriter generateCastling(ListWriter list, const uint8_t* board) {
  using M = Mover<white>;
  const int king = M::kingSquare();
  // A side without a king gets no castling; the callers also skip this call in that case.
  if (king == noSquare) return list;
  const int f1 = M::firstRank + 5, g1 = M::firstRank + 6;
  const int b1 = M::firstRank + 1, c1 = M::firstRank + 2, d1 = M::firstRank + 3;

  const int kingRook = position.castlingRooks[M::kingSideRight];
  if (kingRook != noSquare) {
    // The king's target g1 may be occupied only by the castling king or rook themselves, which
    // covers Fischer random set-ups where either already stands there.
    bool allowed = board[g1] == emptySquare || g1 == king || g1 == kingRook;
    // With the king already on g1 the loop below checks nothing, so f1, where the rook lands, is
    // tested here.
    if (king == g1 && board[f1] != emptySquare) allowed = false;
    // Every square from just right of the king through f1 must be empty except the castling rook;
    // e.g. king e1 and rook h1 test only f1.
    for (int s = king + 1; allowed && s <= f1; ++s)
      if (board[s] != emptySquare && s != kingRook) allowed = false;
    // The king must not be in check and every square from king+1 through f1 must be unattacked;
    // castling code 1 marks the king-side record.
    if (allowed && !M::attackedByOpponent(king)) {
      for (int s = king + 1; allowed && s <= f1; ++s)
        if (M::attackedByOpponent(s)) allowed = false;
      if (allowed) appendMove(list, king, g1, 0, 1, emptySquare);
    }
  }

  const int queenRook = position.castlingRooks[M::queenSideRight];
  if (queenRook != noSquare) {
    // King on a1 or b1: only d1 and c1 must be empty and the king unattacked, and the function
    // returns because the queen side is handled last.
    if (king < c1) {
      if (board[d1] == emptySquare && board[c1] == emptySquare && !M::attackedByOpponent(king))
        appendMove(list, king, c1, 0, 2, emptySquare);
      return list;
    }
    bool allowed = board[c1] == emptySquare || c1 == king || c1 == queenRook;
    if (king == c1 && board[d1] != emptySquare) allowed = false;
    // A rook on a1 passes b1 on its way to d1, so b1 must be empty too; e.g. standard king e1 and
    // rook a1 need b1, c1 and d1 empty.
    if (queenRook == M::firstRank && board[b1] != emptySquare) allowed = false;
    // Squares from just left of the king down to d1 must be empty except the castling rook, and
    // after the check test also unattacked; castling code 2 marks the queen side.
    for (int s = king - 1; allowed && s >= d1; --s)
      if (board[s] != emptySquare && s != queenRook) allowed = false;
    if (allowed && !M::attackedByOpponent(king)) {
      for (int s = king - 1; allowed && s >= d1; --s)
        if (M::attackedByOpponent(s)) allowed = false;
      if (allowed) appendMove(list, king, c1, 0, 2, emptySquare);
    }
  }
  return list;
}

template <bool white>
void generateMovesFor(MoveList& target) {
  // The writer starts at zero, so any earlier content of target is overwritten rather than
  // extended.
  ListWriter list{&target, 0};
  using M = Mover<white>;
  const uint8_t* board = boardSquares();
  const int32_t* counts = M::counts();
  const int enPassant = position.enPassantSquare;
  // Only a square whose rank bits equal enPassantRank and whose 0x08 file bit is clear is taken;
  // any other value yields no en-passant move.
  const bool enPassantUsable = (enPassant & 0xF0) == M::enPassantRank && !(enPassant & 0x08);

  const int32_t* pawns = M::pawns();
  for (int slot = 0; slot < counts[0]; ++slot) {
    const int s = pawns[slot];
    const bool promotes = M::promotes(s);
    // The a-side capture comes first, then the h-side; a capture onto the last rank becomes four
    // records, queen down to knight.
    for (int side : {M::captureA, M::captureH}) {
      const uint8_t c = board[s + side];
      if ((c & M::enemyBits) != M::enemyBits) continue;
      if (promotes)
        for (uint8_t piece : M::promotions) appendMove(list, s, s + side, piece, 0, c);
      else
        appendMove(list, s, s + side, 0, 0, c);
    }
    // The en-passant record has captured emptySquare; makeMove recognises en passant by a diagonal
    // pawn step that captures nothing and removes the pawn behind the target.
    if (enPassantUsable && (enPassant == s + M::captureA || enPassant == s + M::captureH))
      appendMove(list, s, enPassant, 0, 0, emptySquare);
    if (board[s + M::forward] == emptySquare) {
      if (promotes) {
        for (uint8_t piece : M::promotions) appendMove(list, s, s + M::forward, piece, 0, emptySquare);
        // A promoting pawn stands on the rank before last, so no double push is possible and the
        // loop moves on.
        continue;
      }
      appendMove(list, s, s + M::forward, 0, 0, emptySquare);
      // Nested under the single-push test, so a double push needs both squares ahead empty.
      if (M::mayPushTwice(s) && board[s + 2 * M::forward] == emptySquare)
        appendMove(list, s, s + 2 * M::forward, 0, 0, emptySquare);
    }
  }
  const int32_t* knights = M::knights();
  for (int slot = 0; slot < counts[1]; ++slot) generateSteps<white>(list, board, knights[slot], M::knightSteps);
  const int32_t* bishops = M::bishops();
  for (int slot = 0; slot < counts[2]; ++slot) generateWalks<white>(list, board, bishops[slot], M::bishopSteps);
  const int32_t* rooks = M::rooks();
  for (int slot = 0; slot < counts[3]; ++slot) generateWalks<white>(list, board, rooks[slot], M::rookSteps);
  const int32_t* queens = M::queens();
  for (int slot = 0; slot < counts[4]; ++slot) {
    generateWalks<white>(list, board, queens[slot], M::bishopSteps);
    generateWalks<white>(list, board, queens[slot], M::rookSteps);
  }
  const int king = M::kingSquare();
  if (king != noSquare) {
    generateSteps<white>(list, board, king, M::kingSteps);
    // Castling comes last, after the king's steps; it gets the writer by value and returns it with
    // the new count.
    list = generateCastling<white>(list, board);
  }
  // Only now does the caller's list see the count.
  target.count = list.count;
}

// Jumping man's steps onto empty squares only.
template <int stepCount>
inline void generateQuietSteps(ListWriter& list, const uint8_t* board, int s, const int (&steps)[stepCount]) {
  for (int step : steps)
    if (board[s + step] == emptySquare) appendMove(list, s, s + step, 0, 0, emptySquare);
}

// Sliding man's walks up to the first square that is not empty.
template <int stepCount>
inline void generateQuietWalks(ListWriter& list, const uint8_t* board, int s, const int (&steps)[stepCount]) {
  for (int step : steps)
    for (int t = s + step; board[t] == emptySquare; t += step) appendMove(list, s, t, 0, 0, emptySquare);
}

template <bool white>
void generateQuietMovesFor(MoveList& target) {
  ListWriter list{&target, 0};
  using M = Mover<white>;
  const uint8_t* board = boardSquares();
  const int32_t* counts = M::counts();
  const int32_t* pawns = M::pawns();
  for (int slot = 0; slot < counts[0]; ++slot) {
    const int s = pawns[slot];
    // A blocked pawn has no quiet move; pawn captures and en passant belong to generateCaptures.
    if (board[s + M::forward] != emptySquare) continue;
    if (M::promotes(s)) {
      // Starts at index 1, giving rook, bishop and knight; the queen push-promotion is produced by
      // generateCaptures instead.
      for (int i = 1; i < 4; ++i) appendMove(list, s, s + M::forward, M::promotions[i], 0, emptySquare);
      continue;
    }
    appendMove(list, s, s + M::forward, 0, 0, emptySquare);
    if (M::mayPushTwice(s) && board[s + 2 * M::forward] == emptySquare)
      appendMove(list, s, s + 2 * M::forward, 0, 0, emptySquare);
  }
  const int32_t* knights = M::knights();
  for (int slot = 0; slot < counts[1]; ++slot) generateQuietSteps(list, board, knights[slot], M::knightSteps);
  const int32_t* bishops = M::bishops();
  for (int slot = 0; slot < counts[2]; ++slot) generateQuietWalks(list, board, bishops[slot], M::bishopSteps);
  const int32_t* rooks = M::rooks();
  for (int slot = 0; slot < counts[3]; ++slot) generateQuietWalks(list, board, rooks[slot], M::rookSteps);
  const int32_t* queens = M::queens();
  for (int slot = 0; slot < counts[4]; ++slot) {
    generateQuietWalks(list, board, queens[slot], M::bishopSteps);
    generateQuietWalks(list, board, queens[slot], M::rookSteps);
  }
  const int king = M::kingSquare();
  if (king != noSquare) {
    generateQuietSteps(list, board, king, M::kingSteps);
    list = generateCastling<white>(list, board);
  }
  target.count = list.count;
}

template <bool white>
void generateCapturesFor(MoveList& target, int32_t minVictimValue) {
  ListWriter list{&target, 0};
  using M = Mover<white>;
  const uint8_t* board = boardSquares();
  const int32_t* counts = M::counts();
  // minVictimValue filters every capture, pawn captures included, so a threshold above the pawn's
  // value excludes all pawn victims.
  auto qualifies = [minVictimValue](uint8_t c) {
    return (c & M::enemyBits) == M::enemyBits && pieceValue[c] >= minVictimValue;
  };
  const int enPassant = position.enPassantSquare;
  // En passant only ever takes a pawn, so it is dropped once the threshold exceeds pawnValue.
  const bool enPassantUsable =
      (enPassant & 0xF0) == M::enPassantRank && !(enPassant & 0x08) && minVictimValue <= pawnValue;

  const int32_t pawnCost = pieceValue[M::pawn];
  const int32_t* pawns = M::pawns();
  for (int slot = 0; slot < counts[0]; ++slot) {
    const int s = pawns[slot];
    const bool promotes = M::promotes(s);
    for (int side : {M::captureA, M::captureH}) {
      const uint8_t c = board[s + side];
      if (!qualifies(c)) continue;
      // The key weighs the victim five times and subtracts the mover's value, so a more valuable
      // victim ranks first and, for the same victim, a cheaper capturer ranks higher.
      const int32_t key = 5 * pieceValue[c] - pawnCost;
      if (promotes)
        for (uint8_t piece : M::promotions) appendCapture(list, s, s + side, piece, c, key);
      else
        appendCapture(list, s, s + side, 0, c, key);
    }
    if (enPassantUsable && (enPassant == s + M::captureA || enPassant == s + M::captureH))
      appendCapture(list, s, enPassant, 0, emptySquare, 5 * pieceValue[board[enPassant]] - pawnCost);
    const int ahead = s + M::forward;
    // A pawn one step from the last rank with an empty square ahead yields the queen
    // push-promotion here, whatever minVictimValue is.
    if ((s & 0x70) == (white ? 0x60 : 0x10) && board[ahead] == emptySquare)
      appendCapture(list, s, ahead, M::queen, emptySquare, 5 * pieceValue[emptySquare] - pawnCost);
  }
  auto stepCaptures = [&](int s, const int* steps, int stepCount, int32_t moverValue) {
    for (int i = 0; i < stepCount; ++i) {
      const uint8_t c = board[s + steps[i]];
      if (qualifies(c)) appendCapture(list, s, s + steps[i], 0, c, 5 * pieceValue[c] - moverValue);
    }
  };
  // Skips the empty squares of each ray and tests only the first occupied entry.
  auto walkCaptures = [&](int s, const int* steps, int stepCount, int32_t moverValue) {
    for (int i = 0; i < stepCount; ++i) {
      int t = s + steps[i];
      while (board[t] == emptySquare) t += steps[i];
      const uint8_t c = board[t];
      if (qualifies(c)) appendCapture(list, s, t, 0, c, 5 * pieceValue[c] - moverValue);
    }
  };
  const int32_t* knights = M::knights();
  for (int slot = 0; slot < counts[1]; ++slot) stepCaptures(knights[slot], M::knightSteps, 8, pieceValue[M::knight]);
  const int32_t* bishops = M::bishops();
  for (int slot = 0; slot < counts[2]; ++slot) walkCaptures(bishops[slot], M::bishopSteps, 4, pieceValue[M::bishop]);
  const int32_t* rooks = M::rooks();
  for (int slot = 0; slot < counts[3]; ++slot) walkCaptures(rooks[slot], M::rookSteps, 4, pieceValue[M::rook]);
  const int32_t* queens = M::queens();
  for (int slot = 0; slot < counts[4]; ++slot) {
    walkCaptures(queens[slot], M::bishopSteps, 4, pieceValue[M::queen]);
    walkCaptures(queens[slot], M::rookSteps, 4, pieceValue[M::queen]);
  }
  const int king = M::kingSquare();
  // The king also captures, keyed with its own value as the mover.
  if (king != noSquare) stepCaptures(king, M::kingSteps, 8, pieceValue[M::king]);
  target.count = list.count;
}

template <bool white>
void generateKingMovesFor(MoveList& target) {
  ListWriter list{&target, 0};
  const int king = Mover<white>::kingSquare();
  // Steps onto empty or enemy squares only; castling is not generated here.
  if (king != noSquare) generateSteps<white>(list, boardSquares(), king, Mover<white>::kingSteps);
  target.count = list.count;
}

template <bool white>
void generateCapturesOfSquareFor(MoveList& target, int t) {
  ListWriter list{&target, 0};
  using M = Mover<white>;
  const uint8_t* board = boardSquares();
  const int32_t* counts = M::counts();
  // Read once and stored as captured in every record, whichever man makes the capture.
  const uint8_t c = board[t];
  // A zero entry means no own pawn or knight attacks t, since makeMove adds 16 per pawn and 1 per
  // knight, so both searches are skipped.
  if (M::attackMap()[t] != 0) {
    const bool lastRank = white ? t >= a8 : t <= h1;
    // A pawn on t - captureH reaches t towards the h-file, so it is the a-side one; e.g. white t =
    // 0x44 checks 0x33 first and then 0x35.
    for (int from : {t - M::captureH, t - M::captureA}) {  // a-side pawn first
      if (board[from] != M::pawn) continue;
      if (lastRank)
        for (uint8_t piece : M::promotions) appendMove(list, from, t, piece, 0, c);
      else
        appendMove(list, from, t, 0, 0, c);
    }
    const int32_t* knights = M::knights();
    for (int slot = 0; slot < counts[1]; ++slot) {
      const int s = knights[slot];
      // A knight attacks t when the file and rank gaps are 1 and 2 in either order.
      const int fileGap = fileDistance(s, t), rankGap = rankDistance(s, t);
      if ((fileGap == 1 && rankGap == 2) || (fileGap == 2 && rankGap == 1)) appendMove(list, s, t, 0, 0, c);
    }
  }
  auto slide = [&](const int32_t* squares, int32_t count, bool diagonals, bool lines) {
    for (int slot = 0; slot < count; ++slot) {
      const int s = squares[slot];
      // An own slider standing on t itself cannot capture there.
      if (s == t) continue;
      const int fileGap = fileDistance(s, t), rankGap = rankDistance(s, t);
      // Bishops need equal gaps, rooks a shared file or rank, queens either; pathIsEmpty then
      // decides on the squares between.
      const bool aligned = (diagonals && fileGap == rankGap) || (lines && (fileGap == 0 || rankGap == 0));
      if (aligned && pathIsEmpty(board, s, t)) appendMove(list, s, t, 0, 0, c);
    }
  };
  slide(M::bishops(), counts[2], true, false);
  slide(M::rooks(), counts[3], false, true);
  slide(M::queens(), counts[4], true, true);
  target.count = list.count;
}

}  // namespace

// Fills list with every pseudo-legal move of the side to move in the fixed generation order.
void generateMoves(MoveList& list) {
  // 1 means white to move, the same test makeMove uses.
  list.count = 0;
  if (position.sideToMove == 1)
    generateMovesFor<true>(list);
  else
    generateMovesFor<false>(list);
}

// Fills list with the moves that take nothing, castling included (queen push-promotions excluded).
void generateQuietMoves(MoveList& list) {
  list.count = 0;
  if (position.sideToMove == 1)
    generateQuietMovesFor<true>(list);
  else
    generateQuietMovesFor<false>(list);
}

// Fills list with the captures of victims worth at least minVictimValue, and the queen push-promotions.
void generateCaptures(MoveList& list, int32_t minVictimValue) {
  list.count = 0;
  if (position.sideToMove == 1)
    generateCapturesFor<true>(list, minVictimValue);
  else
    generateCapturesFor<false>(list, minVictimValue);
}

// Fills list with the steps of the side to move's king (no castling).
void generateKingMoves(MoveList& list) {
  list.count = 0;
  if (position.sideToMove == 1)
    generateKingMovesFor<true>(list);
  else
    generateKingMovesFor<false>(list);
}

// Fills list with the captures of the man on square by pawns, knights, bishops, rooks and queens.
void generateCapturesOfSquare(MoveList& list, int square) {
  list.count = 0;
  // Any bit outside 0x77 rules the square out, e.g. 0x08 (the file bit) or a negative value, and
  // the list stays empty.
  if (square & ~0x77) return;  // no board square
  if (position.sideToMove == 1)
    generateCapturesOfSquareFor<true>(list, square);
  else
    generateCapturesOfSquareFor<false>(list, square);
}
