// Book move choice of the think driver: the lookup, the weighted draw among the position's book
// moves, and playing and announcing the chosen move without a search. Main thread.
#include "search/search.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "book/book.h"
#include "engine/console.h"
#include "engine/output.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"

namespace {

constexpr auto ponderWaitPause = std::chrono::milliseconds(50);

// Draws uniformly from 0 to 32767 with the runtime's generator, seeded once at start-up.
int32_t drawFromRuntime() { return std::rand() & 0x7FFF; }

// Returns the play weight of a value letter.
int64_t weightOf(uint8_t value) {
  const int32_t weights[bookValueLetters] = {weightA, weightB, weightC, weightD, weightE, weightF, weightG};
  return isValueLetter(value) ? weights[value - 'a'] : 0;
}

// Finds the record of a book move, with the book's promotion applied where it names one of the
// mover's pieces; false when the position has no such move or it would leave the king attacked.
bool matchBookMove(const BookMove& move, MoveRecord& record) {
  if (!findBookMoveRecord(move.from, move.to, record)) return false;
  applyPromotionCode(record, move.promotion);
  makeMove(record);
  const bool illegal = moverLeftKingAttacked();
  unmakeMove(record);
  return !illegal;
}

// While pondering: waits without searching until a stop or a ponder hit ends the wait.
void waitWhilePondering() {
  if (!pondering.load()) return;
  if (!stopSearch.load()) {
    stopOnPonderHit = 1;
    // A hit that came before the flag was up cleared pondering without a stop.
    while (!stopSearch.load() && pondering.load()) std::this_thread::sleep_for(ponderWaitPause);
  }
  stopOnPonderHit = 0;
}

// Makes the matched move, records it and announces it as a book move.
void playAndAnnounce(const MoveRecord& record, uint8_t value) {
  gameMoves.push_back(record);
  makeMove(record);
  saveKingSquares();
  recordGamePosition();

  if (xboardMode.load()) {
    sendFormatted("tellics %s bookMove (value %c)", computerOpponent.load() == 1 ? "kibitz" : "whisper",
                  static_cast<char>(value));
  } else {
    sendFormatted("bookMove (value %c)", static_cast<char>(value));
  }
  consoleThread.setHoldInput(1);

  bestPromotion = record.promotion;
  plyRecords[0].pvFrom[0] = record.from;
  plyRecords[0].pvTo[0] = record.to;
  plyRecords[0].pvFrom[1] = noMove;
  // Coordinates, the promotion letter or a blank: five characters, as for a searched move.
  writeSquare(mainLineText, record.from);
  writeSquare(mainLineText + 2, record.to);
  const char letter = promotionLetter(record.promotion);
  mainLineText[4] = letter != 0 ? letter : ' ';
  mainLineText[5] = '\0';
  sendFormatted("move %s", mainLineText);
  if (!xboardMode.load()) printBoard();
}

}  // namespace

BookDrawFunction bookDrawFunction = drawFromRuntime;

int32_t chooseBookMoveIndex(const BookEntry& entry, int32_t draw) {
  int64_t total = 0;
  for (const BookMove& move : entry.moves) total += weightOf(move.value);
  if (total < 1) return -1;
  int64_t r = static_cast<int64_t>(static_cast<double>(total) * (draw / 32767.0));
  if (r >= total) r = total - 1;
  if (r < 0) r = 0;
  int64_t n = r + 1;
  for (size_t i = 0; i < entry.moves.size(); ++i) {
    n -= weightOf(entry.moves[i].value);
    if (n <= 0) return static_cast<int32_t>(i);
  }
  return -1;
}

bool playBookMove() {
  const BookEntry* entry = findBookEntry(position.keyLow, position.keyHigh);
  if (entry == nullptr || analyzeMode.load() || !hasRoomForGameMove()) return false;
  const int32_t chosen = chooseBookMoveIndex(*entry, bookDrawFunction());
  if (chosen < 0) return false;
  const BookMove move = entry->moves[static_cast<size_t>(chosen)];
  MoveRecord record;
  if (!matchBookMove(move, record)) return false;

  waitWhilePondering();
  skipPonder = 1;
  ponderMoveFrom = 0;
  ponderMoveTo = 0;
  if (discardResult.load()) return true;
  playAndAnnounce(record, move.value);
  return true;
}
