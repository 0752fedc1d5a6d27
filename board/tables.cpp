// Start-up tables: the board border, piece values, piece-square and king tables, directions and
// the Zobrist keys from a fixed-seed generator. Built once on the main thread before any search.
#include <cmath>

#include "board/board.h"
#include "engine/settings.h"

uint32_t zobristLow[256][128];
uint32_t zobristHigh[256][128];
int32_t pieceValue[256];
int32_t maxMinorValue;
int32_t drawMaterialLimit;
int32_t knightSquareTable[2][squareEntries];
int32_t bishopSquareTable[2][squareEntries];
int32_t kingShelterTable[2][8][256];
int32_t kingDanger[kingDangerEntries];
int32_t directionTable[2 * directionOffset + 1];
uint8_t outpostSquares[2][squareEntries];
uint8_t uncastledSquares[2][squareEntries];
int32_t passedPawnBonus[8];
int32_t connectedPasserBonus[8];
int32_t passerKingNearBonus[8];

namespace {

// Generator state; only the drawing of the Zobrist tables uses it, and it starts fresh each time.
int32_t randomState = 1;
int32_t randomHeld = 0;
int32_t randomShuffle[32];

constexpr int32_t randomMultiplier = 16807;
constexpr int32_t randomModulus = 2147483647;
constexpr int32_t randomQuotient = 127773;
constexpr int32_t randomRemainder = 2836;
constexpr int32_t shuffleDivisor = 67108864;   // 2^31 / 32
constexpr double randomScale = 1.0 / 2147483647;
constexpr double randomCeiling = 1.0 - 1.2e-7;

// Advances the Park-Miller word by one step without overflow (Schrage).
void stepRandomState() {
  const int32_t k = randomState / randomQuotient;
  randomState = randomMultiplier * (randomState - k * randomQuotient) - randomRemainder * k;
  if (randomState < 0) randomState += randomModulus;
}

// Converts one draw in (0, 1) to a key word.
uint32_t keyWordOf(double r) {
  double t = 1.0 - r;
  t = t - r;
  t = t * 2147483648.0;
  const int32_t word = static_cast<int32_t>(t);
  return static_cast<uint32_t>(word);
}

// White's knight values, rank 8 first, files a to h.
constexpr int32_t whiteKnightValues[8][8] = {
  {-35, -35, -35, -35, -35, -35, -35, -35},
  {-15, -15, -15, -15, -15, -15, -15, -15},
  {-10, 0, 10, 15, 15, 15, 5, 0},
  {-5, 0, 10, 10, 10, 10, 5, 0},
  {-10, -15, 5, 10, 10, 5, -5, -5},
  {-10, 0, 10, 0, 0, 10, 0, -10},
  {-15, -20, -10, 0, 0, -10, -20, -15},
  {-15, -15, -15, -15, -15, 0, -15, -15},
};

// White's bishop values, rank 8 first, files a to h.
constexpr int32_t whiteBishopValues[8][8] = {
  {-20, -20, -20, -20, -20, -20, -20, -20},
  {-15, -10, -10, -10, -10, -10, -10, -15},
  {0, 5, 10, 15, 15, 15, 10, 10},
  {0, 5, 5, 5, 5, 5, 5, 0},
  {5, 0, 10, 5, 5, 10, 0, 5},
  {0, 10, 5, 10, 10, 5, 10, 0},
  {0, 5, 0, 0, 5, 0, 5, 0},
  {-5, -10, -10, -10, -10, -10, -10, -5},
};

// Shelter worth per row near the king, for pawn, knight, bishop, rook, queen of the king's colour.
constexpr int32_t shelterValues[8][kindCount] = {
  {4, 2, 2, 2, 2}, {4, 2, 2, 2, 2}, {4, 1, 2, 2, 2}, {5, 2, 3, 2, 2},
  {4, 1, 2, 2, 2}, {2, 1, 2, 1, 1}, {3, 1, 2, 1, 1}, {2, 1, 2, 1, 1},
};

constexpr int32_t passedValues[8] = {0, 10, 10, 25, 45, 70, 100, 0};
constexpr int32_t connectedValues[8] = {0, 0, 5, 10, 20, 35, 50, 0};
constexpr int32_t kingNearValues[8] = {0, 10, 20, 30, 45, 60, 80, 0};

// Puts 0 on every board entry and 3 on the 64 squares, and clears both attack maps.
void initBoardBorder() {
  for (int i = 0; i < boardEntries; ++i) {
    position.board[i] = offBoard;
    position.whiteAttackMap[i] = 0;
    position.blackAttackMap[i] = 0;
  }
  for (int square = 0; square < 128; ++square)
    if ((square & 0x88) == 0) position.board[square + boardOffset] = emptySquare;
}

// Fills pieceValue and the two derived material values from the current settings.
void initPieceValues() {
  for (int code = 0; code < 256; ++code) pieceValue[code] = 0;
  pieceValue[whitePawn] = pieceValue[blackPawn] = pawnValue;
  pieceValue[whiteKnight] = pieceValue[blackKnight] = knightValue;
  pieceValue[whiteBishop] = pieceValue[blackBishop] = bishopValue;
  pieceValue[whiteRook] = pieceValue[blackRook] = rookValue;
  pieceValue[whiteQueen] = pieceValue[blackQueen] = queenValue;
  pieceValue[emptySquare] = 0;
  maxMinorValue = knightValue > bishopValue ? knightValue : bishopValue;
  drawMaterialLimit = 2 * queenValue + 2 * pawnValue + maxMinorValue;
}

// Fills the per-square tables of both colours; Black reads White's values with the rank mirrored.
void initSquareTables() {
  for (int colour = 0; colour < 2; ++colour)
    for (int square = 0; square < squareEntries; ++square) {
      knightSquareTable[colour][square] = 0;
      bishopSquareTable[colour][square] = 0;
      outpostSquares[colour][square] = 0;
      uncastledSquares[colour][square] = 0;
    }
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    const int rank = rankOf(square), file = fileOf(square);
    knightSquareTable[whiteTable][square] = whiteKnightValues[7 - rank][file];
    knightSquareTable[blackTable][square] = whiteKnightValues[rank][file];
    bishopSquareTable[whiteTable][square] = whiteBishopValues[7 - rank][file];
    bishopSquareTable[blackTable][square] = whiteBishopValues[rank][file];
    const uint8_t outpost = file >= 2 && file <= 5 && rank >= 2 && rank <= 5;
    outpostSquares[whiteTable][square] = outpost;
    outpostSquares[blackTable][square] = outpost;
    const bool wing = file <= 2 || file >= 6;
    uncastledSquares[whiteTable][square] = !(wing && rank <= 1);
    uncastledSquares[blackTable][square] = !(wing && rank >= 6);
  }
}

// Fills the unit step for every difference of two squares on one line or diagonal.
void initDirectionTable() {
  for (int32_t& entry : directionTable) entry = 0;
  for (int from = 0; from < 128; ++from) {
    if (from & 0x88) continue;
    for (int to = 0; to < 128; ++to) {
      if ((to & 0x88) || to == from) continue;
      const int fileStep = (fileOf(to) > fileOf(from)) - (fileOf(to) < fileOf(from));
      const int rankStep = (rankOf(to) > rankOf(from)) - (rankOf(to) < rankOf(from));
      const int fileDistance = fileOf(to) - fileOf(from), rankDistance = rankOf(to) - rankOf(from);
      const bool line = fileDistance == 0 || rankDistance == 0;
      const bool diagonal = fileDistance == rankDistance || fileDistance == -rankDistance;
      if (line || diagonal) directionTable[to - from + directionOffset] = fileStep + 16 * rankStep;
    }
  }
}

// Fills the shelter tables of both king colours and the king-danger curve.
void initKingTables() {
  for (auto& colour : kingShelterTable)
    for (auto& row : colour)
      for (int32_t& entry : row) entry = 0;
  for (int row = 0; row < 8; ++row)
    for (int kind = 0; kind < kindCount; ++kind) {
      kingShelterTable[whiteTable][row][whiteKindCodes[kind]] = shelterValues[row][kind];
      kingShelterTable[blackTable][row][blackKindCodes[kind]] = shelterValues[row][kind];
    }
  for (int i = 0; i < kingDangerEntries; ++i) {
    const double x = static_cast<double>(i * i) / static_cast<double>(20 + i) + 1.0;
    kingDanger[i] = static_cast<int32_t>(std::log(x) * 80.0);
  }
}

// Fills the three passed-pawn tables.
void initPasserTables() {
  for (int rank = 0; rank < 8; ++rank) {
    passedPawnBonus[rank] = passedValues[rank];
    connectedPasserBonus[rank] = connectedValues[rank];
    passerKingNearBonus[rank] = kingNearValues[rank];
  }
}

// Draws both Zobrist tables in the fixed order; border columns are drawn and thrown away.
void initZobristTables() {
  for (int code = 0; code < 256; ++code)
    for (int square = 0; square < 128; ++square) zobristLow[code][square] = zobristHigh[code][square] = 0;
  randomState = 1;
  randomHeld = 0;
  for (int code = 0; code < 256; ++code)
    for (int i = 21; i <= 98; ++i) {
      const double first = randomUniform();
      const double second = randomUniform();
      const int column = i % 10;
      if (column == 0 || column == 9) continue;
      const int square = 16 * (i / 10 - 2) + (column - 1);
      zobristHigh[code][square] = keyWordOf(first);
      zobristLow[code][square] = keyWordOf(second);
    }
}

}  // namespace

// Returns the next draw of the shuffled minimal standard generator, in (0, 1).
double randomUniform() {
  if (randomState <= 0 || randomHeld == 0) {
    randomState = -randomState > 1 ? -randomState : 1;
    for (int j = 39; j >= 0; --j) {
      stepRandomState();
      if (j < 32) randomShuffle[j] = randomState;
    }
    randomHeld = randomShuffle[0];
  }
  stepRandomState();
  const int j = randomHeld / shuffleDivisor;
  randomHeld = randomShuffle[j];
  randomShuffle[j] = randomState;
  const double value = randomHeld * randomScale;
  return value < randomCeiling ? value : randomCeiling;
}

// Builds every start-up table; reads the piece-value settings as they stand.
void initTables() {
  initBoardBorder();
  initPieceValues();
  initSquareTables();
  initDirectionTable();
  initKingTables();
  initPasserTables();
  initZobristTables();
}

// Computes both key words of the current board by the set-up rule (all 64 squares, no side term).
void computeSetupKeys(uint32_t& low, uint32_t& high) {
  low = setupKeyLowStart;
  high = setupKeyHighStart;
  for (int square = 0; square < 128; ++square) {
    if (square & 0x88) continue;
    const uint8_t code = position.board[square + boardOffset];
    low ^= zobristLow[code][square];
    high ^= zobristHigh[code][square];
  }
}
