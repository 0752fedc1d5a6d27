// Board and move generation: the one position, its tables and keys, moves, make/unmake,
// attack tests, set-up, edit mode and the game record. Used by both threads, one writer at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

// ---- Squares, piece codes and sentinels -------------------------------------------------------

constexpr int boardOffset = 33;        // square s lives at board index s + 33
constexpr int boardEntries = 186;

constexpr uint8_t emptySquare = 3;
constexpr uint8_t offBoard = 0;

constexpr int noSquare = 127;          // empty list slot, missing king, lost castling right
constexpr int noEnPassant = 123;
constexpr int noMove = 124;            // from-square of a stored move that holds no move

constexpr uint8_t whitePawn = 0x85, whiteKnight = 0x89, whiteBishop = 0xC1;
constexpr uint8_t whiteRook = 0xA1, whiteQueen = 0xE1, whiteKing = 0x91;
constexpr uint8_t blackPawn = 0x86, blackKnight = 0x8A, blackBishop = 0xC2;
constexpr uint8_t blackRook = 0xA2, blackQueen = 0xE2, blackKing = 0x92;

// Most men of one kind a side may hold in a set-up (pawns, knights, bishops, rooks, queens).
constexpr int maxPawns = 8, maxKnights = 10, maxBishops = 10, maxRooks = 10, maxQueens = 9;
// Every list has room for its set-up limit, eight promotions and the 127 behind the last man,
// so promotions in a maximal set-up never write past a list.
constexpr int listRoom(int setupLimit) { return setupLimit + 8 + 1; }

enum Square : int {
  a1 = 0, b1, c1, d1, e1, f1, g1, h1,
  a2 = 16, b2, c2, d2, e2, f2, g2, h2,
  a3 = 32, b3, c3, d3, e3, f3, g3, h3,
  a4 = 48, b4, c4, d4, e4, f4, g4, h4,
  a5 = 64, b5, c5, d5, e5, f5, g5, h5,
  a6 = 80, b6, c6, d6, e6, f6, g6, h6,
  a7 = 96, b7, c7, d7, e7, f7, g7, h7,
  a8 = 112, b8, c8, d8, e8, f8, g8, h8
};

constexpr int fileOf(int square) { return square & 15; }
constexpr int rankOf(int square) { return square >> 4; }

// Tells whether a square number names a board square (0x88 test); markers such as 127 do not.
constexpr bool isBoardSquare(int square) { return square >= 0 && square < 128 && (square & 0x88) == 0; }
// Returns how many files (fileDistance) or ranks (rankDistance) lie between two squares.
constexpr int fileDistance(int a, int b) { return fileOf(a) > fileOf(b) ? fileOf(a) - fileOf(b) : fileOf(b) - fileOf(a); }
constexpr int rankDistance(int a, int b) { return rankOf(a) > rankOf(b) ? rankOf(a) - rankOf(b) : rankOf(b) - rankOf(a); }
// Returns the king distance of two squares: the larger of the file and rank distances.
constexpr int kingDistance(int a, int b) {
  return fileDistance(a, b) > rankDistance(a, b) ? fileDistance(a, b) : rankDistance(a, b);
}
// Tells whether a board value is a man of the given colour (white: true for White).
constexpr bool isManOfColour(uint8_t code, bool white) {
  return (code & 0x80) != 0 && (code & (white ? 0x01 : 0x02)) != 0;
}

// ---- The position -----------------------------------------------------------------------------

struct Position {
  uint8_t board[boardEntries];
  uint32_t pawnKey;
  int32_t whiteKingSquare;
  int32_t blackKingSquare;
  int32_t whiteMen;
  int32_t blackMen;
  int32_t whiteMaterial;
  int32_t blackMaterial;
  int32_t whiteCounts[5];              // pawns, knights, bishops, rooks, queens
  int32_t blackCounts[5];
  int32_t whitePawnsOnFile[8];
  int32_t blackPawnsOnFile[8];
  int32_t whiteRooks[listRoom(maxRooks)];
  int32_t whitePawns[listRoom(maxPawns)];
  int32_t whiteKnights[listRoom(maxKnights)];
  int32_t whiteBishops[listRoom(maxBishops)];
  int32_t whiteQueens[listRoom(maxQueens)];
  int32_t blackRooks[listRoom(maxRooks)];
  int32_t blackPawns[listRoom(maxPawns)];
  int32_t blackKnights[listRoom(maxKnights)];
  int32_t blackBishops[listRoom(maxBishops)];
  int32_t blackQueens[listRoom(maxQueens)];
  uint8_t whiteAttackMap[boardEntries]; // 16 per pawn attacker, 1 per knight attacker
  uint8_t blackAttackMap[boardEntries];
  uint32_t keyLow;
  uint32_t keyHigh;
  uint8_t sideToMove;                  // 1 White, 0 Black
  uint8_t castlingRooks[4];            // White queen side, White king side, Black queen side, Black king side
  uint8_t enPassantSquare;
  uint8_t halfMoveClock;
};
static_assert(std::is_trivially_copyable_v<Position>);

extern Position position;

// Returns the board value of a square of the board (the border around it reads as 0).
inline uint8_t manAt(int square) { return position.board[square + boardOffset]; }
// Returns the board value of any square number; off the board (or a marker) reads as the border.
inline uint8_t manOn(int square) { return isBoardSquare(square) ? manAt(square) : offBoard; }

// Kinds with a piece list, in the order of the counts: pawn, knight, bishop, rook, queen.
constexpr int kindCount = 5;
constexpr uint8_t whiteKindCodes[kindCount] = {whitePawn, whiteKnight, whiteBishop, whiteRook, whiteQueen};
constexpr uint8_t blackKindCodes[kindCount] = {blackPawn, blackKnight, blackBishop, blackRook, blackQueen};
constexpr int32_t setupLimits[kindCount] = {maxPawns, maxKnights, maxBishops, maxRooks, maxQueens};

// Returns the list index (0 pawn .. 4 queen) of a man's kind; -1 for a king or no man.
constexpr int kindOf(uint8_t code) {
  if ((code & 0x80) == 0 || (code & 0x10) != 0) return -1;
  if (code & 0x04) return 0;
  if (code & 0x08) return 1;
  if ((code & 0x60) == 0x60) return 4;
  if (code & 0x40) return 2;
  if (code & 0x20) return 3;
  return -1;
}

// Returns the piece list of one kind and colour of a record (white: true for White).
inline int32_t* pieceListOf(Position& p, int kind, bool white) {
  int32_t* const whiteLists[kindCount] = {p.whitePawns, p.whiteKnights, p.whiteBishops, p.whiteRooks, p.whiteQueens};
  int32_t* const blackLists[kindCount] = {p.blackPawns, p.blackKnights, p.blackBishops, p.blackRooks, p.blackQueens};
  return white ? whiteLists[kind] : blackLists[kind];
}
// Returns the number of slots of a kind's list.
constexpr int listSlots(int kind) { return listRoom(setupLimits[kind]); }

// ---- Moves and move lists ---------------------------------------------------------------------

struct MoveRecord {
  uint8_t from;
  uint8_t to;
  uint8_t promotion;                   // code of the new man, 0 none
  uint8_t castling;                    // 0 none, 1 king side, 2 queen side
  uint8_t captured;                    // board value of `to` before the move, 3 none
  int32_t sortKey;
  int32_t score;
  int32_t nodes;
};
static_assert(sizeof(MoveRecord) == 20);

// Large enough for any set-up the engine accepts (the 218-move record position fits with room).
constexpr int maxMoves = 256;

struct MoveList {
  MoveRecord moves[maxMoves];
  MoveRecord* order[maxMoves];
  int32_t count;
};

extern MoveList scratchMoveList;

// Keys in the order of the position's, and one record never straddles two cache lines.
struct alignas(32) UndoRecord {
  uint32_t keyLow;
  uint32_t keyHigh;
  uint32_t pawnKey;
  uint8_t castlingRooks[4];
  uint8_t enPassantSquare;
  uint8_t halfMoveClock;
  uint8_t pending;
};
static_assert(sizeof(UndoRecord) == 32);

// ---- Start-up tables (built by initTables) ----------------------------------------------------

extern uint32_t zobristLow[256][128];
extern uint32_t zobristHigh[256][128];
extern int32_t pieceValue[256];
extern int32_t maxMinorValue;
extern int32_t drawMaterialLimit;

// Per-colour tables take this first index; per-square tables have 128 entries so that a missing
// king (127) still reads inside them (0 there).
constexpr int whiteTable = 0, blackTable = 1;
constexpr int squareEntries = 128;
extern int32_t knightSquareTable[2][squareEntries];
extern int32_t bishopSquareTable[2][squareEntries];
extern int32_t kingShelterTable[2][8][256];    // [king colour][row near the king][code on that square]
constexpr int kingDangerEntries = 100;
extern int32_t kingDanger[kingDangerEntries];
constexpr int directionOffset = 119;           // entry of square difference d at d + 119
extern int32_t directionTable[2 * directionOffset + 1];

// Tells whether every square strictly between from and to (on one line) is empty; board is
// indexed by square (the position's board plus boardOffset).
inline bool pathIsEmpty(const uint8_t* board, int from, int to) {
  const int step = directionTable[to - from + directionOffset];
  for (int s = from + step; s != to; s += step)
    if (board[s] != emptySquare) return false;
  return true;
}

extern uint8_t outpostSquares[2][squareEntries];
extern uint8_t uncastledSquares[2][squareEntries];
extern int32_t passedPawnBonus[8];
extern int32_t connectedPasserBonus[8];
extern int32_t passerKingNearBonus[8];

constexpr uint32_t setupKeyLowStart = 1234567890u;
constexpr uint32_t setupKeyHighStart = 1357902468u;

void initTables();
double randomUniform();
// Computes both key words of the current board by the set-up rule (all 64 squares, no side term).
void computeSetupKeys(uint32_t& low, uint32_t& high);

// ---- Make/unmake, attack tests, generators (moves) --------------------------------------------

// Game moves the record holds: more than the longest game the 50-move rule allows.
constexpr int maxGamePlies = 12000;
// Records kept free for a search line (plies, null moves, the game-end test) above the game moves.
constexpr int undoSearchReserve = 128;
constexpr int undoStackSize = maxGamePlies + undoSearchReserve;
extern UndoRecord undoStack[undoStackSize];
extern int undoTop;                    // index of the record that holds, or will hold, the current state

void saveUndoState();
void resetUndoStack();
// Tells whether a game move may still be played (fewer than maxGamePlies since the set-up); when
// not, a typed move is refused with a message and the engine claims a draw instead of moving.
bool hasRoomForGameMove();
void makeMove(const MoveRecord& move);
void unmakeMove(const MoveRecord& move);
// Returns the keyLow the position will have once the side to move plays move, as makeMove
// computes it; read ahead of the move to ask the cache for the next table slot.
inline uint32_t keyLowAfter(const MoveRecord& move) {
  const uint8_t code = position.board[boardOffset + move.from];
  uint32_t key = position.keyLow ^ zobristLow[code][move.from] ^ zobristLow[code][move.to] ^ 1u;
  if (move.promotion != 0) key ^= zobristLow[move.promotion][move.to];
  if (move.captured != emptySquare) key ^= zobristLow[move.captured][move.to];
  if (move.castling != 0) {
    const bool white = position.sideToMove == 1;
    key ^= move.castling == 1 ? (white ? 4u : 0x10u) : (white ? 8u : 0x20u);
  }
  return key;
}

bool attackedByWhite(int square);
bool attackedByBlack(int square);
bool isPseudoLegal(int from, int to);

void generateMoves(MoveList& list);
void generateQuietMoves(MoveList& list);
void generateCaptures(MoveList& list, int32_t minVictimValue);
void generateKingMoves(MoveList& list);
void generateCapturesOfSquare(MoveList& list, int square);
void findGeneratedMove(int from, int to, int castling, MoveRecord& record);
// Writes a promotion code from outside input (typed letter, book byte) into a matched record when
// the record is a promotion and the code is one of the mover's four pieces; tells whether it did.
bool applyPromotionCode(MoveRecord& record, uint8_t code);

// ---- Game record, set-up, edit mode, mirror, printing, game end (board) -----------------------

extern std::vector<MoveRecord> gameMoves;
extern std::vector<uint32_t> keyHistoryLow;
extern std::vector<uint32_t> keyHistoryHigh;
// What the keys leave out of a game position but the rules of a repeated position count: the
// castling rook squares and the en-passant square, one entry beside each pair of key words.
struct PositionRights {
  uint8_t castlingRooks[4];
  uint8_t enPassantSquare;
};
extern std::vector<PositionRights> rightsHistory;
extern int32_t savedWhiteKing;
extern int32_t savedBlackKing;
extern uint8_t savedSide;

void clearGameHistory();
// Appends the current position's keys and rights to the game record, after a set-up or a move.
void recordGamePosition();
// Drops the newest position's keys and rights, when its move is taken back.
void dropNewestGamePosition();
void computePawnKey();
void saveKingSquares();
void rebuildAttackMaps();
void rebuildDerivedState();

// Fischer random chess: castling rooks are the nearest rooks beside the king, not the corners.
// Written by the input thread, read by the search.
extern std::atomic<uint8_t> chess960;
// The side to move before edit mode began, restored when it ends.
extern std::atomic<uint8_t> editSavedSide;

void setupInitialPosition();
// Callers keep it, edit mode and mirroring from running while a search reads the board.
int loadEPD(const char* text);
void deriveCastlingRooks();
// Empties the 64 squares, lists, counts, men, material, files and kings; White to move, no
// en-passant square, clock 0. Leaves rights, keys, maps and the game record alone.
void clearPlacement();
// Puts one man (king included) on an empty square with its list, count, men, material and file;
// refuses (false) when its list is full or its colour already has a king.
bool addMan(uint8_t code, int square);

void clearBoard();
void placePiece(const char* token);
void leaveEditMode();
void mirrorPosition();

void printBoard();
bool checkGameEnd(bool claim);
bool leavesOwnKingAttacked(const MoveRecord& move);

// Test aid: recomputes everything derivable from the board except the keys (which depend on the
// path since the set-up) and compares; on a mismatch *whyNot names the first field that differs.
bool isPositionConsistent(const char** whyNot = nullptr);
