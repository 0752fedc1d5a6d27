// Book generator for measurements: plays random legal games from the start position with a
// fixed seed, stores every move with a random value letter under the engine's own keys, and
// writes the book with "writebook"'s writer; or times the start-up loader on a book file
// (median of 11 loads). One thread.
//
//   makebook MOVES FILE      e.g. makebook 100000 big.bkt
//   makebook time FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "book/book.h"
#include "engine/settings.h"
#include "search/search.h"

namespace {

constexpr int gamePlies = 40;

uint64_t generatorState = 0x9E3779B97F4A7C15ull;

// Returns a pseudo-random number below limit (xorshift; the same book on every run).
uint32_t randomBelow(uint32_t limit) {
  generatorState ^= generatorState << 13;
  generatorState ^= generatorState >> 7;
  generatorState ^= generatorState << 17;
  return static_cast<uint32_t>(generatorState % limit);
}

// Plays one random legal move and stores it; false when the side to move has none.
bool playRandomMove() {
  MoveList& list = plyRecords[0].moveList;
  generateMoves(list);
  for (int32_t tries = 0; tries < 4 * list.count + 4 && list.count > 0; ++tries) {
    const MoveRecord move = list.moves[randomBelow(static_cast<uint32_t>(list.count))];
    makeMove(move);
    if (moverLeftKingAttacked()) {
      unmakeMove(move);
      continue;
    }
    unmakeMove(move);
    const BookMove stored{move.from, move.to, move.promotion, static_cast<uint8_t>('a' + randomBelow(bookValueLetters))};
    addBookMove(static_cast<uint16_t>(position.keyLow & 0xFFFF), position.keyHigh, stored, true);
    makeMove(move);
    return true;
  }
  return false;
}

// Loads the book file 11 times into an empty book and prints the median time of one load.
int timeLoader(const char* fileName) {
  std::snprintf(bookFile, sizeof bookFile, "%s", fileName);
  std::vector<double> seconds;
  for (int run = 0; run < 11; ++run) {
    clearOpeningBook();
    const auto start = std::chrono::steady_clock::now();
    loadOpeningBook();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("load median %.1f ms (min %.1f, max %.1f)\n", seconds[5] * 1000, seconds.front() * 1000,
              seconds.back() * 1000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  resetSettings();
  initTables();
  if (argc == 3 && std::strcmp(argv[1], "time") == 0) return timeLoader(argv[2]);
  if (argc != 3 || std::atol(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: makebook MOVES FILE | makebook time FILE\n");
    return 2;
  }
  const uint32_t wanted = static_cast<uint32_t>(std::atol(argv[1]));
  while (openingBook.bookMoves < wanted) {
    setupInitialPosition();
    for (int ply = 0; ply < gamePlies && openingBook.bookMoves < wanted; ++ply)
      if (!playRandomMove()) break;
  }
  writeBook(argv[2]);
  std::printf("%u positions, %u moves\n", openingBook.bookPositions, openingBook.bookMoves);
  return 0;
}
