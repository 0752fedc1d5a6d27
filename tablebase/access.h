// The tablebase access component: six operations reached through one table of function
// pointers, which start-up uses as it is and tests replace with a double. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

// A material signature: White pawns, knights, bishops, rooks, queens, then Black's the same.
constexpr int tbSignatureEntries = 10;
// A square list per colour (squares 0-63, a1 = 0): three slots each for pawns, knights,
// bishops, rooks and queens in that order, then the king.
constexpr int tbListEntries = 16;
constexpr int tbSlotsPerKind = 3;
constexpr int tbKingSlot = 15;
constexpr uint32_t tbNoEnPassant = 127;

// A stored value: 32767 none, 0 draw, 32767 - n the side to move mates in n moves (n >= 1),
// n - 32766 it is mated in n moves (n >= 0).
constexpr int32_t tbNoValue = 32767;

// Computes the index of a position in one table from the square lists of the table's first
// and second colour, the en-passant square (0-63 or 127) and the invert flag (0 or 1).
using TbIndexFunction = uint64_t (*)(const uint32_t* firstList, const uint32_t* secondList,
                                     uint32_t enPassantSquare, uint32_t invert);

struct TablebaseAccess {
  // Registers the tables in a folder list separated by "," or ";"; returns how many (0 none).
  int32_t (*tbInitialise)(const char* paths);
  // Takes over a buffer from std::malloc as the cache; the caller never gets it back.
  void (*tbSetCache)(void* buffer, size_t bytes);
  // Returns the table of a material: 0 none, > 0 White is its first colour, < 0 the table of
  // the colour-exchanged material (its negation is the id).
  int32_t (*tbFindTable)(const uint32_t* signature);
  // Tells whether table id can be probed with its first (0) or second (1) colour to move.
  bool (*tbIsAvailable)(int32_t id, int32_t side);
  // Returns the index function of table id for a side to move (nullptr for an unknown table).
  TbIndexFunction (*tbIndexFunction)(int32_t id, int32_t side);
  // Returns the stored value of the position at index, from the side to move's view.
  int32_t (*tbProbe)(int32_t id, int32_t side, uint64_t index);
};

// The component reading the installed table files.
extern const TablebaseAccess tableFileAccess;
// The component in use: tableFileAccess unless a test has put a double in its place.
extern TablebaseAccess tablebaseAccess;

// What a table says about a position, seen from its side to move.
enum class TbOutcome : uint8_t { draw, sideToMoveWins, sideToMoveLoses, unknown };

// Returns the stored value of an outcome at a distance of plies half-moves to mate; a win at
// an even distance, a loss at an odd one or a distance beyond the search's mate scores is none.
int32_t tbValueOf(TbOutcome outcome, uint32_t plies);
