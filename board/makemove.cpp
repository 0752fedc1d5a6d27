// Making and unmaking moves with incremental keys and the lazily filled undo stack; called by
// whichever thread owns the position at the time (search, move input, undo, book import).
#include "board/board.h"

UndoRecord undoStack[undoStackSize];
int undoTop = 0;

namespace {

constexpr int knightJumps[8] = {-33, -31, -18, -14, 14, 18, 31, 33};

// Compile-time view of one colour's fields, so that the hot path has no side tests.
template <bool white>
struct Side {
  static constexpr uint8_t pawn = white ? whitePawn : blackPawn;
  static constexpr uint8_t knight = white ? whiteKnight : blackKnight;
  static constexpr uint8_t bishop = white ? whiteBishop : blackBishop;
  static constexpr uint8_t rook = white ? whiteRook : blackRook;
  static constexpr uint8_t queen = white ? whiteQueen : blackQueen;
  static constexpr uint8_t king = white ? whiteKing : blackKing;
  static constexpr int forward = white ? 16 : -16;
  static constexpr int firstRank = white ? 0 : 112;
  static constexpr int queenSideRight = white ? 0 : 2;
  static constexpr int kingSideRight = white ? 1 : 3;
  // The four knight jumps that stay on the board from the last rank (towards the own side).
  static constexpr int backJumps[4] = {white ? -33 : 14, white ? -31 : 18, white ? -18 : 31, white ? -14 : 33};

  static int32_t* pawns() { return white ? position.whitePawns : position.blackPawns; }
  static int32_t* counts() { return white ? position.whiteCounts : position.blackCounts; }
  static int32_t* pawnsOnFile() { return white ? position.whitePawnsOnFile : position.blackPawnsOnFile; }
  static uint8_t* attackMap() { return (white ? position.whiteAttackMap : position.blackAttackMap) + boardOffset; }
  static int32_t& men() { return white ? position.whiteMen : position.blackMen; }
  static int32_t& material() { return white ? position.whiteMaterial : position.blackMaterial; }
  static int32_t& kingSquare() { return white ? position.whiteKingSquare : position.blackKingSquare; }

  // Returns the list of a kind (0 pawn .. 4 queen).
  static int32_t* list(int kind) {
    switch (kind) {
      case 0: return white ? position.whitePawns : position.blackPawns;
      case 1: return white ? position.whiteKnights : position.blackKnights;
      case 2: return white ? position.whiteBishops : position.blackBishops;
      case 3: return white ? position.whiteRooks : position.blackRooks;
      default: return white ? position.whiteQueens : position.blackQueens;
    }
  }

  // Adds (or with a negative amount removes) the attacks of a pawn on square s.
  static void addPawnAttacks(int s, int amount) {
    uint8_t* map = attackMap();
    map[s + forward - 1] = static_cast<uint8_t>(map[s + forward - 1] + amount);
    map[s + forward + 1] = static_cast<uint8_t>(map[s + forward + 1] + amount);
  }
};

// Returns the list index (0 pawn .. 4 queen) of a man that has a list; the code is not a king.
inline int kindIndexOf(uint8_t code) {
  if (code & 0x04) return 0;
  if (code & 0x08) return 1;
  if ((code & 0x60) == 0x60) return 4;
  return (code & 0x40) ? 2 : 3;
}

// Adds amount at the eight knight jumps of s; unrolled, so that each update has a fixed offset.
inline void addKnightAttacks(uint8_t* map, int s, int amount) {
  uint8_t* at = map + s;
#pragma GCC unroll 8
  for (int jump : knightJumps) at[jump] = static_cast<uint8_t>(at[jump] + amount);
}

// Replaces square from by to in the first count slots of a list.
inline void replaceInList(int32_t* list, int32_t count, int from, int to) {
  for (int slot = 0; slot < count; ++slot)
    if (list[slot] == from) {
      list[slot] = to;
      return;
    }
}

// Removes square s from a list: the last man fills its slot and the last slot gets 127.
inline void removeFromList(int32_t* list, int32_t& count, int s) {
  for (int slot = 0; slot < count; ++slot)
    if (list[slot] == s) {
      list[slot] = list[count - 1];
      list[count - 1] = noSquare;
      --count;
      return;
    }
}

// Appends square s at slot count.
inline void appendToList(int32_t* list, int32_t& count, int s) {
  list[count] = s;
  ++count;
}

// Moves the undo top one record up and marks it pending; the last record is never passed.
inline void pushUndo() {
  if (undoStack[undoTop].pending) saveUndoState();
  if (undoTop < undoStackSize - 1) ++undoTop;
  undoStack[undoTop].pending = 1;
}

template <bool white>
void makeMoveFor(const MoveRecord& move) {
  using M = Side<white>;
  using E = Side<!white>;
  Position& p = position;
  uint8_t* board = p.board + boardOffset;
  const int from = move.from;
  const int to = move.to;

  pushUndo();
  // The clock stops at 255 rather than wrap: a long game must not forget the 50-move rule.
  if (p.halfMoveClock < 255) ++p.halfMoveClock;
  p.sideToMove = white ? 0 : 1;
  const uint8_t code = board[from];
  board[from] = emptySquare;
  uint32_t keyLow = p.keyLow ^ zobristLow[code][from] ^ zobristLow[code][to] ^ 1u;
  uint32_t keyHigh = p.keyHigh ^ zobristHigh[code][from] ^ zobristHigh[code][to] ^ 1u;

  switch (code) {
    case M::pawn: {
      p.halfMoveClock = 0;
      uint8_t* map = M::attackMap();
      if (move.promotion != 0) {
        const uint8_t promotion = move.promotion;
        p.enPassantSquare = noEnPassant;
        keyLow ^= zobristLow[promotion][to];
        keyHigh ^= zobristHigh[promotion][to];
        board[to] = promotion;
        --M::pawnsOnFile()[from & 15];
        p.pawnKey -= zobristLow[code][from];
        M::addPawnAttacks(from, -16);
        int32_t* counts = M::counts();
        removeFromList(M::pawns(), counts[0], from);
        const int kind = kindIndexOf(promotion);
        appendToList(M::list(kind), counts[kind], to);
        M::material() += pieceValue[promotion] - pieceValue[code];
        if (kind == 1)
          for (int jump : M::backJumps) ++map[to + jump];
        break;
      }
      board[to] = code;
      p.pawnKey += zobristLow[code][to] - zobristLow[code][from];
      M::addPawnAttacks(from, -16);
      M::addPawnAttacks(to, 16);
      replaceInList(M::pawns(), M::counts()[0], from, to);
      const int step = to - from;
      if (step == M::forward) {
        p.enPassantSquare = noEnPassant;
      } else if (step == 2 * M::forward) {
        p.enPassantSquare = static_cast<uint8_t>(from + M::forward);
      } else {
        --M::pawnsOnFile()[from & 15];
        ++M::pawnsOnFile()[to & 15];
        if (move.captured == emptySquare) {
          // En passant: the victim's entries stay in the keys.
          const int victim = to - M::forward;
          board[victim] = emptySquare;
          --E::men();
          p.pawnKey -= zobristLow[E::pawn][victim];
          E::addPawnAttacks(victim, -16);
          removeFromList(E::pawns(), E::counts()[0], victim);
          --E::pawnsOnFile()[to & 15];
          E::material() -= pieceValue[E::pawn];
        }
        p.enPassantSquare = noEnPassant;
      }
      break;
    }
    case M::knight: {
      p.enPassantSquare = noEnPassant;
      board[to] = code;
      uint8_t* map = M::attackMap();
      addKnightAttacks(map, from, -1);
      addKnightAttacks(map, to, 1);
      replaceInList(M::list(1), M::counts()[1], from, to);
      break;
    }
    case M::bishop:
      p.enPassantSquare = noEnPassant;
      board[to] = code;
      replaceInList(M::list(2), M::counts()[2], from, to);
      break;
    case M::queen:
      p.enPassantSquare = noEnPassant;
      board[to] = code;
      replaceInList(M::list(4), M::counts()[4], from, to);
      break;
    case M::rook:
      p.enPassantSquare = noEnPassant;
      board[to] = code;
      replaceInList(M::list(3), M::counts()[3], from, to);
      if (from == p.castlingRooks[M::queenSideRight])
        p.castlingRooks[M::queenSideRight] = noSquare;
      else if (from == p.castlingRooks[M::kingSideRight])
        p.castlingRooks[M::kingSideRight] = noSquare;
      break;
    default: {  // the king
      p.enPassantSquare = noEnPassant;
      board[to] = code;
      M::kingSquare() = to;
      if (move.castling != 0) {
        const bool kingSide = move.castling == 1;
        const uint32_t wing = kingSide ? (white ? 4u : 0x10u) : (white ? 8u : 0x20u);
        keyLow ^= wing;
        keyHigh ^= wing;
        const int rookFrom = p.castlingRooks[kingSide ? M::kingSideRight : M::queenSideRight];
        const int rookTo = M::firstRank + (kingSide ? 5 : 3);
        if (rookFrom != to) board[rookFrom] = emptySquare;
        board[rookTo] = M::rook;
        replaceInList(M::list(3), M::counts()[3], rookFrom, rookTo);
      }
      p.castlingRooks[M::queenSideRight] = noSquare;
      p.castlingRooks[M::kingSideRight] = noSquare;
      break;
    }
  }

  const uint8_t captured = move.captured;
  if (captured != emptySquare) {
    p.halfMoveClock = 0;
    keyLow ^= zobristLow[captured][to];
    keyHigh ^= zobristHigh[captured][to];
    --E::men();
    if (captured != E::king) {
      const int kind = kindIndexOf(captured);
      if (kind == 0) {
        --E::pawnsOnFile()[to & 15];
        p.pawnKey -= zobristLow[captured][to];
        E::addPawnAttacks(to, -16);
      } else if (kind == 1) {
        addKnightAttacks(E::attackMap(), to, -1);
      } else if (kind == 3) {
        if (to == p.castlingRooks[E::queenSideRight]) p.castlingRooks[E::queenSideRight] = noSquare;
        if (to == p.castlingRooks[E::kingSideRight]) p.castlingRooks[E::kingSideRight] = noSquare;
      }
      removeFromList(E::list(kind), E::counts()[kind], to);
      E::material() -= pieceValue[captured];
    }
  }
  p.keyLow = keyLow;
  p.keyHigh = keyHigh;
}

template <bool white>
void unmakeMoveFor(const MoveRecord& move) {
  using M = Side<white>;
  using E = Side<!white>;
  Position& p = position;
  uint8_t* board = p.board + boardOffset;
  const int from = move.from;
  const int to = move.to;
  const uint8_t captured = move.captured;

  if (undoTop > 0) --undoTop;
  const UndoRecord& saved = undoStack[undoTop];
  p.keyHigh = saved.keyHigh;
  p.keyLow = saved.keyLow;
  p.pawnKey = saved.pawnKey;
  for (int i = 0; i < 4; ++i) p.castlingRooks[i] = saved.castlingRooks[i];
  p.enPassantSquare = saved.enPassantSquare;
  p.halfMoveClock = saved.halfMoveClock;

  if (move.promotion != 0) {
    const uint8_t promotion = move.promotion;
    board[from] = M::pawn;
    board[to] = captured;
    int32_t* counts = M::counts();
    appendToList(M::pawns(), counts[0], from);
    ++M::pawnsOnFile()[from & 15];
    M::addPawnAttacks(from, 16);
    const int kind = kindIndexOf(promotion);
    removeFromList(M::list(kind), counts[kind], to);
    M::material() -= pieceValue[promotion] - pieceValue[M::pawn];
    if (kind == 1) {
      uint8_t* map = M::attackMap();
      for (int jump : M::backJumps) --map[to + jump];
    }
  } else {
    const uint8_t code = board[to];
    board[to] = captured;
    board[from] = code;
    switch (code) {
      case M::pawn:
        M::addPawnAttacks(from, 16);
        M::addPawnAttacks(to, -16);
        replaceInList(M::pawns(), M::counts()[0], to, from);
        if ((to - from) & 1) {
          ++M::pawnsOnFile()[from & 15];
          --M::pawnsOnFile()[to & 15];
          if (captured == emptySquare) {
            const int victim = to - M::forward;
            board[victim] = E::pawn;
            ++E::men();
            ++E::pawnsOnFile()[to & 15];
            appendToList(E::pawns(), E::counts()[0], victim);
            E::addPawnAttacks(victim, 16);
            E::material() += pieceValue[E::pawn];
          }
        }
        break;
      case M::knight: {
        uint8_t* map = M::attackMap();
        addKnightAttacks(map, from, 1);
        addKnightAttacks(map, to, -1);
        replaceInList(M::list(1), M::counts()[1], to, from);
        break;
      }
      case M::bishop: replaceInList(M::list(2), M::counts()[2], to, from); break;
      case M::rook: replaceInList(M::list(3), M::counts()[3], to, from); break;
      case M::queen: replaceInList(M::list(4), M::counts()[4], to, from); break;
      default:  // the king
        M::kingSquare() = from;
        if (move.castling != 0) {
          const bool kingSide = move.castling == 1;
          const int rookTo = M::firstRank + (kingSide ? 5 : 3);
          const int rookFrom = p.castlingRooks[kingSide ? M::kingSideRight : M::queenSideRight];
          if (from != rookTo) board[rookTo] = emptySquare;
          board[rookFrom] = M::rook;
          replaceInList(M::list(3), M::counts()[3], rookTo, rookFrom);
        }
        break;
    }
  }

  if (captured != emptySquare) {
    ++E::men();
    if (captured != E::king) {
      const int kind = kindIndexOf(captured);
      appendToList(E::list(kind), E::counts()[kind], to);
      E::material() += pieceValue[captured];
      if (kind == 0) {
        ++E::pawnsOnFile()[to & 15];
        E::addPawnAttacks(to, 16);
      } else if (kind == 1) {
        addKnightAttacks(E::attackMap(), to, 1);
      }
    }
  }
  p.sideToMove = white ? 1 : 0;
}

}  // namespace

// Saves the current keys, pawn key, castling rooks, en-passant square and clock at the undo top.
void saveUndoState() {
  UndoRecord& record = undoStack[undoTop];
  record.keyHigh = position.keyHigh;
  record.keyLow = position.keyLow;
  record.pawnKey = position.pawnKey;
  for (int i = 0; i < 4; ++i) record.castlingRooks[i] = position.castlingRooks[i];
  record.enPassantSquare = position.enPassantSquare;
  record.halfMoveClock = position.halfMoveClock;
  record.pending = 0;
}

// Empties the undo stack: the first record becomes the top and is pending.
void resetUndoStack() {
  undoTop = 0;
  undoStack[0].pending = 1;
}

// Tells whether one more game move leaves room on the undo stack for a full search line.
bool hasRoomForGameMove() {
  return undoTop < undoStackSize - undoSearchReserve;
}

// Plays a pseudo-legal move of the side to move and pushes its undo record.
void makeMove(const MoveRecord& move) {
  if (position.sideToMove == 1)
    makeMoveFor<true>(move);
  else
    makeMoveFor<false>(move);
}

// Takes back the move made last and pops its undo record.
void unmakeMove(const MoveRecord& move) {
  if (position.sideToMove == 1)
    unmakeMoveFor<false>(move);
  else
    unmakeMoveFor<true>(move);
}
