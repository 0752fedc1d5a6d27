// Evaluation: the static score of the position from White's side, the pawn table and the
// working state of one call. Runs on one thread at a time (the search, or "eval" while idle).
#pragma once

#include <cstdint>
#include <type_traits>

// ---- Pawn table --------------------------------------------------------------------------------

constexpr int maxPassers = 8;
constexpr uint8_t noWhiteRearmost = 128;   // file without a White pawn
constexpr uint8_t noBlackRearmost = 0;     // file without a Black pawn

// One cache line per slot, the probe's key and valid flag side by side at its start.
struct alignas(64) PawnEntry {
  uint32_t key;                      // pawnKey of the structure held
  uint8_t valid;
  uint8_t whitePasserCount;
  uint8_t blackPasserCount;
  uint8_t pawnCentroid;
  int16_t score;                     // cached pawn score, positive favours White
  uint8_t whitePassers[maxPassers];
  uint8_t blackPassers[maxPassers];
  uint8_t whiteRearmost[8];
  uint8_t blackRearmost[8];
  uint8_t whiteStormKingSide;
  uint8_t whiteStormQueenSide;
  uint8_t blackStormKingSide;
  uint8_t blackStormQueenSide;
  uint8_t whiteSquareColours;        // low nibble dark squares, high nibble light squares
  uint8_t blackSquareColours;
  uint8_t centrePawnsHome;
  uint8_t centroidRoundedDown;
};
static_assert(sizeof(PawnEntry) == 64);
static_assert(std::is_trivially_copyable_v<PawnEntry>);

extern PawnEntry* pawnTable;        // nPawnTables slots, zero-filled before any search

// ---- Integer conventions ---------------------------------------------------------------------------

// Narrows a 64-bit sum to 16 bits by two's complement, as the cached pawn score wraps.
constexpr int16_t narrowTo16(int64_t value) {
  const uint16_t low = static_cast<uint16_t>(static_cast<uint64_t>(value));
  return low < 0x8000u ? static_cast<int16_t>(low) : static_cast<int16_t>(static_cast<int32_t>(low) - 0x10000);
}
// Narrows a 64-bit sum to 32 bits by two's complement, as the running score wraps.
constexpr int32_t narrowTo32(int64_t value) {
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(value));
  return low < 0x80000000u ? static_cast<int32_t>(low)
                           : static_cast<int32_t>(static_cast<int64_t>(low) - 0x100000000LL);
}

// ---- Working state of one evaluate call ----------------------------------------------------------

constexpr int maxHangingEntries = 8;       // two rooks, two bishops, two knights, queen, king
constexpr int32_t noRunner = 122;          // race value of a side without a runner

struct EvalScratch {
  int32_t score;                           // running score, White's view
  int32_t materialDifference;              // whiteMaterial - blackMaterial
  int32_t totalMaterial;                   // whiteMaterial + blackMaterial
  PawnEntry* pawns;                        // slot of the current pawn structure
  int32_t whiteRaceValue;
  int32_t blackRaceValue;
  int32_t whiteGains[maxHangingEntries];   // Black's gains for taking White's men
  int32_t blackGains[maxHangingEntries];   // White's gains for taking Black's men
  int32_t whiteGainCount;
  int32_t blackGainCount;
};

// ---- The frame ---------------------------------------------------------------------------------

// Starts the working state of one call: material sums, no runners, empty gain lists.
void startEvalScratch(EvalScratch& scratch);
// Scores the position from White's side; counts a node and polls the search clock.
int32_t evaluate();
// Tells whether the material says middlegame (the phase test shared by evaluation and search).
bool isMiddlegame();

// ---- Terms (each in its own file) ---------------------------------------------------------------

// Finds the pawn-table slot of pawnKey, rebuilding it in place on a miss.
PawnEntry* findPawnEntry();
// Returns the passed-pawn terms that depend on kings and rooks, and sets the race values.
int32_t scorePassedPawnTerms(EvalScratch& scratch);
// Returns the endgame bonus of a supported far passer against rooks only, White's view.
int32_t supportedPasserTerm(const EvalScratch& scratch);
// Returns the endgame race adjustment from the two race values, White's view.
int32_t raceAdjustment(const EvalScratch& scratch);
// Adds the blocked centre pawns, rook and bishop terms of both phases.
void scorePieceTerms(EvalScratch& scratch);
// Adds the middlegame knight, bishop-square, outpost and blocked c-pawn terms.
void scoreMiddlegamePieceTerms(EvalScratch& scratch);
// Adds the middlegame king safety of both kings.
void scoreKingSafety(EvalScratch& scratch);
// Runs the ordered endgame sequence, side to move and mobility included.
void scoreEndgame(EvalScratch& scratch);
// Applies the endgame scaling and the draw rules to s, the endgame score up to mobility.
int32_t scaleEndgameScore(const EvalScratch& scratch, int32_t s);
// Applies the hanging-piece bonus from the two gain lists.
void applyHangingBonus(EvalScratch& scratch);
// Returns the shelter value of the White king.
int32_t whiteKingShelter();
// Returns the shelter value of the Black king.
int32_t blackKingShelter();
