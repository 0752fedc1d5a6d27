// Search: per-ply records, transposition table, clock and counters, alpha-beta, null move,
// quiescence, and the entry points of extensions, ordering and check evasions. Main thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "board/board.h"
#include "engine/settings.h"   // hashMask and pawnTableMask, for the prefetches
#include "eval/eval.h"
#include "search/clock.h"

// ---- Scores and bounds ---------------------------------------------------------------------------

constexpr int32_t infiniteScore = 30000;   // the infinite bound, and the result of a stopped node
constexpr int32_t mateBand = 29000;        // scores this far from 0 count as mate scores
constexpr int32_t illegalPreSearchScore = -130000;

// ---- Per-ply records -------------------------------------------------------------------------------

constexpr int maxPly = 100;
// A node at this ply or deeper scores statically: no row, no store, records 96..99 stay free.
constexpr int plyBound = 96;

constexpr uint32_t nullMoveMarker = 125;    // moveFrom/moveTo while the node searches its null move
constexpr uint32_t preSearchMarker = 126;   // moveFrom/moveTo while the node's pre-search runs

// extensionKind values
constexpr uint32_t recaptureExtension = 0, repeatedCheckExtension = 1, pinExtension = 2;
constexpr uint32_t fewMovesExtension = 3, singleReplyExtension = 4;

struct KillerMove {
  uint32_t from;                     // noMove when there is none
  uint32_t to;
};

struct PlyRecord {
  uint32_t moveFrom;                 // move searched from this node now, or a marker
  uint32_t moveTo;
  uint8_t moveCaptured;              // board value taken by that move, 3 none
  uint8_t nullMoveActive;
  uint8_t reducedSearch;
  uint8_t extended;
  uint8_t extensionSide;             // 1 White, 0 Black
  uint32_t extensionKind;
  uint32_t entryKeyLow;
  uint32_t entryKeyHigh;
  MoveList moveList;
  uint32_t pvFrom[maxPly];           // triangular row: record p uses entries p, p + 1, ...
  uint32_t pvTo[maxPly];
  uint8_t inCheck;
  KillerMove killerMove;
  MoveRecord hashMove;               // from noMove when there is none
};
static_assert(std::is_trivially_copyable_v<PlyRecord>);

extern PlyRecord plyRecords[maxPly];

// Clears nullMoveActive in every record (start-up).
void clearNullMoveFlags();
// Empties the row of the node at ply.
void clearRow(int32_t ply);
// Sets the row of ply to the move from-to followed by the row of ply + 1.
void copyRowBehindMove(int32_t ply, uint32_t from, uint32_t to);

// ---- Transposition table -------------------------------------------------------------------------

struct TTEntry {
  uint32_t lock;                     // keyHigh of the stored position
  int16_t score;                     // node-relative mate scores
  uint8_t bound;                     // 0 exact, 1 lower, 2 upper
  uint8_t from;                      // noMove when no move is stored
  uint8_t to;
  int8_t depth;                      // quiescence stores 0 or less
  uint8_t flags;                     // every flag but currentSearchFlag, which the tag carries
  uint8_t generation;                // search generation of the last store or hit; 0 none
};
static_assert(sizeof(TTEntry) == 12);
static_assert(std::is_trivially_copyable_v<TTEntry>);

constexpr uint8_t exactBound = 0, lowerBound = 1, upperBound = 2;

constexpr uint8_t singleReplyFlag = 0x01;
constexpr uint8_t currentSearchFlag = 0x02;
constexpr uint8_t nullMoveBestFlag = 0x04;
constexpr int drawDistanceShift = 3;
constexpr uint8_t drawDistanceMask = 0x38;
constexpr uint8_t fewExtendedFlag = 0x40;

extern TTEntry* transpositionTable;  // nHashTables slots, zero-filled before any search

// A slot counts as written in the current search when its tag equals the search's generation.
// Generations run 1..255 and wrap; each search preparation resets the tags of one of
// generationSweepParts parts of the table, so a tag is gone long before its value returns.
constexpr uint32_t generationSweepParts = 128;
static_assert(generationSweepParts < 255);
extern uint8_t searchGeneration;
extern uint32_t generationSweepPart;  // the part the next preparation resets

// Returns the slot of the current position (keyLow & hashMask).
TTEntry& currentSlot();
// Asks the cache for the slot of a keyLow; both ends, as one slot in eight spans two lines.
inline void prefetchSlotOf(uint32_t keyLow) {
  const TTEntry* slot = &transpositionTable[keyLow & hashMask];
  __builtin_prefetch(slot);
  __builtin_prefetch(reinterpret_cast<const char*>(slot) + sizeof(TTEntry) - 1);
}
// Plays a move of the search and asks the cache for both table slots of the new position, so
// that the loads overlap the legality test instead of stalling the probes.
inline void makeSearchMove(const MoveRecord& move) {
  makeMove(move);
  prefetchSlotOf(position.keyLow);
  __builtin_prefetch(&pawnTable[position.pawnKey & pawnTableMask]);
}
// Asks the cache for the table slot of the position after move, while the one before is searched.
inline void prefetchSlotAfter(const MoveRecord& move) { prefetchSlotOf(keyLowAfter(move)); }
// Tells whether a slot was stored or hit since this search's preparation.
inline bool isCurrentSearchSlot(const TTEntry& slot) { return slot.generation == searchGeneration; }
// Converts a score of a node at ply into its stored, node-relative form.
int32_t encodeScore(int32_t score, int32_t ply);
// Converts a stored score back into the scale of a node at ply.
int32_t decodeScore(int32_t stored, int32_t ply);
// Returns the draw-distance bits (already shifted) for the current half-move clock.
uint8_t drawDistanceBits();
// Tells whether a slot may answer a node at the current half-move clock.
bool isUsableByClock(const TTEntry& slot);
// Stores into the current slot by the replacement rule; nothing while stopSearch is set.
void storeEntry(int32_t ply, int32_t depth, int32_t score, uint8_t bound, uint32_t from, uint32_t to,
                uint8_t flags);
// Ends the current-search standing of every slot: starts the next generation. Cheap per search.
void clearCurrentSearchFlags();
// Puts the generation and the sweep back to their start-up values (the table is zero-filled).
void resetSearchGenerations();

// The alpha-beta probe; may extend, return a score (true), set the hash move or take the killer.
bool probeForAlphaBeta(int32_t ply, int32_t alpha, int32_t beta, int32_t& depth, int32_t& extensions,
                       uint8_t& nodeFlags, bool& singleReplyFromTable, int32_t& result);
// The quiescence-rule probe of quiesce (movesFromUpperBound false) and of the evasion search (true).
bool probeForQuiescence(int32_t ply, int32_t alpha, int32_t beta, bool movesFromUpperBound,
                        int32_t& result);
// The pre-search's node-slot probe for a move not yet made; true when the slot answers it.
bool probePreSearchNodeSlot(int32_t ply, const MoveRecord& move, int32_t reducedDepth, int32_t& score);
// The pre-search's child-slot probe after a move was made; true when the slot gives a value.
bool probePreSearchChildSlot(int32_t ply, int32_t nodeDepth, int32_t& value);

// ---- Root search values -----------------------------------------------------------------------------

// Values of the root search that prepareSearch resets.
extern uint32_t bestPromotion;
extern uint8_t bestMoveKind;
extern int8_t rootMoveRank[128][128];

// Serves a status request at a quiescence or evasion node (current line or "stat01").
void printSearchStatus(int32_t ply);

// ---- Alpha-beta, null move, quiescence ---------------------------------------------------------------

// Searches a node below the root; fail-soft, 30000 when stopped on entry.
int32_t alphaBeta(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions);
// Searches captures beyond the horizon.
int32_t quiesce(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth);
// Tells whether the node at ply may try a null move (material, side and last move).
bool nullMoveAllowed(int32_t ply);
// Tries the null move of a node (when allowed); true when it cuts the node off with nullScore.
bool searchNullMove(int32_t ply, int32_t& alpha, int32_t beta, int32_t depth, int32_t extensions,
                    uint8_t nodeFlags, int32_t& best, bool& raised, bool& searched, int32_t& nullScore);
// Completes a hash move given by its squares: queen promotion of a pawn, no castling, captured man.
void completeHashMove(MoveRecord& move);
// Tells whether a move takes a king (possible only from an illegal position).
bool isKingCapture(const MoveRecord& move);
// Returns the score of a won king capture for the side to move at ply.
int32_t kingCaptureScore(int32_t ply);
// Returns the static score from the side to move's view (the answer of a node at the ply bound).
int32_t staticScoreForSideToMove();
// Returns a window bound computed in 64 bits, clamped well inside the 32-bit range.
int32_t clampWindow(int64_t bound);
// Tells whether the side to move is in check.
bool sideToMoveInCheck();
// Tells whether the side that just moved left its own king attacked.
bool moverLeftKingAttacked();
// Tells whether a repetition of the current position at ply is in the records or the game.
bool isRepetition(int32_t ply);
// Orders list.order descending by sortKey with the engine's exchange sort.
void exchangeSortBySortKey(MoveList& list);
// Sets list.order to generation order.
void resetOrder(MoveList& list);

// ---- Extensions, reductions, ordering, check evasions ------------------------------------------------

// Takes the recapture, repeated-check and pin extensions at node entry.
void applyEntryExtensions(int32_t ply, int32_t& depth, int32_t& extensions);
// Searches the hash move with the few-good-moves extension.
int32_t searchFewExtendedHashMove(int32_t ply, int32_t alpha, int32_t beta, int32_t depth,
                                  int32_t extensions);
// Child search of a quiet-stage or all-moves-stage move: few test, reduction test, full depth.
int32_t searchLoopChild(int32_t ply, int32_t alpha, int32_t beta, int32_t depth, int32_t extensions,
                        const MoveList& list, int32_t index, int32_t selectivity, bool allMovesStage,
                        uint8_t& nodeFlags);
// Tells whether the loop move at index takes the few-good-moves path (its pre-search score
// clearly above the fourth entry's).
bool takesFewMovesPath(const MoveList& list, int32_t index, int32_t depth, int32_t extensions,
                       bool allMovesStage);
// Tells whether a made loop move at index is searched at full depth rather than reduced.
bool mustSearchFullDepth(int32_t ply, int32_t from, int32_t to, int32_t index, int32_t selectivity);
// Tells whether a made move is tactical (never reduced).
bool isTacticalMove(int32_t from, int32_t to, int32_t ply);
// Tells whether a made move may be reduced at the first reducible position.
bool isReducibleMove(int32_t from, int32_t to, int32_t ply);
// Orders a stage's list by shallow searches; -30000 to go on, anything else is the node's result.
int32_t scoreMovesByShallowSearch(MoveList* list, int32_t ply, int32_t low, int32_t high,
                                  int32_t reducedDepth, int32_t nodeDepth, int32_t nodeBeta);
// Gives the quiet moves of a depth-2 node their static keys and sorts them.
void orderQuietMovesStatically(MoveList& list);
// Tells whether the man just moved to square gives a contact check.
bool isContactCheck(int32_t square);
// Searches the replies to a contact check from square checker.
int32_t searchCheckEvasions(int32_t ply, int32_t alpha, int32_t beta, int32_t qdepth, int32_t checker);

// ---- Fixed-depth search driver (tests and tools) -----------------------------------------------------

// Runs plain fixed-depth iterations over the root moves; returns the score. Tests and tools only:
// the engine plays through the think driver.
int32_t searchFixedDepthForTest(int32_t depth, uint32_t* rootFrom, uint32_t* rootTo);

// ---- Think driver, root search and thinking output ---------------------------------------------------

// Deepest iteration the driver starts: leaves room below the nominal depth for extensions and
// quiescence before the ply bound, and keeps rootMoveRank's signed byte from wrapping.
constexpr int32_t maxIterationDepth = 64;
static_assert(maxIterationDepth < plyBound && maxIterationDepth <= 127);

extern int32_t iterationDepth;       // depth of the running iteration
extern int32_t lastScore;            // result of the last root search, kept between searches
extern int32_t previousScore;        // lastScore when the running iteration began
extern uint8_t easyMove;             // 1 while the easy-move rule has cut this move's time
extern uint8_t repeatingDepth;       // 1 while a ponder search repeats its last depth
extern int32_t rootMoveIndex;        // position of the root move being searched
extern uint8_t rootMoveChanged;      // a new root move began; cleared by its "stat01" line

constexpr int mainLineTextSize = 512;
extern char mainLineText[mainLineTextSize];  // principal variation, each move and a blank
extern char bestMoveText[6];                 // text of "move %s"
extern char ponderMoveText[5];               // second move of the variation (xboard mode)
extern uint32_t bestFrom, bestTo;            // first move of the printed variation
extern uint32_t ponderMoveFrom, ponderMoveTo;  // its second move; noMove when it has none
extern int32_t pvScore;                      // score of the printed variation
extern int32_t pvDepth;                      // iteration of the printed variation

// Finds, plays and announces the engine's move (or ponders); main thread.
void think(int32_t depthLimit);
// Searches one iteration over the generated root moves; 30000 when stopped.
int32_t searchRoot(int32_t alpha, int32_t beta, int32_t depth, int32_t extensions);
// Gives back the time the easy-move rule took away, when a later root move becomes the best.
void withdrawEasyMove();
// The root search the driver calls: searchRoot, or a scripted one in tests of the time rules.
using RootSearchFunction = int32_t (*)(int32_t alpha, int32_t beta, int32_t depth, int32_t extensions);
extern RootSearchFunction rootSearchFunction;
// Plays a move from the opening book; true when think must end (a move was played or dropped).
bool playBookMove();
struct BookEntry;
// Returns the index of the entry's move that a draw from 0 to 32767 chooses by the play weights;
// -1 when no move carries a positive weight.
int32_t chooseBookMoveIndex(const BookEntry& entry, int32_t draw);
// The draw of the book move choice: uniform on 0..32767; tests put a fixed draw in its place.
using BookDrawFunction = int32_t (*)();
extern BookDrawFunction bookDrawFunction;

// Prints the principal variation and derives the move texts and squares from it; while the
// last depth is repeated, prints only a variation or score that differs from the last printed.
void printMainLine();
// Makes a move that no search has scored the one to play, without a thinking line: the
// variation is the move alone, depth and score 0, no ponder move.
void takeUnsearchedMove(const MoveRecord& move);
// Announces a fail low of the iteration (console mode only).
void printFailLow();
// Announces a fail high at the root (console mode only).
void printFailHigh();
// Writes the coordinates of a 0x88 square (two characters, no terminator).
void writeSquare(char* text, uint32_t square);
// Returns the promotion letter of a promotion code of either colour, 0 for none.
char promotionLetter(uint32_t code);
