// Book commands: "showbook", "bookstats", "addmove", "rmmove", "writebook" and "importbook" on the
// current position. Input thread; all but "bookstats" do nothing while a search runs.
#include "book/book.h"

#include "book/bookcommands.h"
#include "engine/output.h"
#include "engine/signals.h"

#include <cstring>

namespace {

// A move token of "addmove" or "rmmove" after its squares and promotion letter are checked.
struct BookToken {
  int from;
  int to;
  uint8_t promotion;
  int64_t valueIndex;   // where the value letter of "addmove" stands
};

enum class TokenStatus { ok, coordinates, promotion };

// Reads squares and promotion letter of a move token such as e2e4a or e7e8Qb.
TokenStatus parseBookToken(const char* text, BookToken& token) {
  const size_t length = std::strlen(text);
  auto at = [&](int64_t index) { return characterAt(text, length, index); };
  token.from = (at(0) - 'a') + 16 * (at(1) - '1');
  token.to = (at(2) - 'a') + 16 * (at(3) - '1');
  token.promotion = 0;
  token.valueIndex = 4;
  if (token.from < 0 || token.from > 119 || token.to < 0 || token.to > 119) return TokenStatus::coordinates;
  const uint8_t man = position.board[token.from + boardOffset];
  const bool whitePromotes = rankOf(token.from) == 6 && rankOf(token.to) == 7 && man == whitePawn;
  const bool blackPromotes = rankOf(token.from) == 1 && rankOf(token.to) == 0 && man == blackPawn;
  if (whitePromotes || blackPromotes) {
    token.promotion = bookPromotionCode(at(4), whitePromotes);
    if (token.promotion == 0) return TokenStatus::promotion;
    token.valueIndex = 5;
  }
  return TokenStatus::ok;
}

// Reads a move token for the handler named; prints the handler's refusal and returns false when
// its squares or its promotion letter are wrong.
bool readBookToken(const char* text, const char* handler, BookToken& token) {
  const TokenStatus status = parseBookToken(text, token);
  if (status == TokenStatus::coordinates) sendFormatted("error in %s: coordinates out of range!", handler);
  if (status == TokenStatus::promotion) sendFormatted("error in %s: promotion error!", handler);
  return status == TokenStatus::ok;
}

}  // namespace

uint8_t bookPromotionCode(char letter, bool white) {
  switch (letter) {
    case 'Q': return white ? whiteQueen : blackQueen;
    case 'R': return white ? whiteRook : blackRook;
    case 'B': return white ? whiteBishop : blackBishop;
    case 'N': return white ? whiteKnight : blackKnight;
    default: return 0;
  }
}

char characterAt(const char* text, size_t length, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= length) return 0;
  return text[index];
}

bool findBookMoveRecord(int from, int to, MoveRecord& record) {
  for (int castling = 0; castling <= 2; ++castling) {
    findGeneratedMove(from, to, castling, record);
    if (record.from != noMove) return true;
  }
  return false;
}

void printBookSize() {
  sendFormatted("Book contains %i positions and %i moves now.", static_cast<int32_t>(openingBook.bookPositions),
                static_cast<int32_t>(openingBook.bookMoves));
  printBookStatistics();
}

void printBookGrowth(uint32_t positionsBefore, uint32_t movesBefore) {
  sendFormatted("...%i new positions, %i new moves.",
                static_cast<int32_t>(openingBook.bookPositions - positionsBefore),
                static_cast<int32_t>(openingBook.bookMoves - movesBefore));
  printBookSize();
}

void printBookStatistics() {
  sendToGui("The book contains:");
  for (int letter = 0; letter < bookValueLetters; ++letter)
    sendFormatted("%7i moves with value %c", static_cast<int32_t>(openingBook.bookValueCount[letter]),
                  static_cast<char>('a' + letter));
}

void receivedShowBook() {
  if (thinking.load()) return;
  const BookEntry* entry = findBookEntry(position.keyLow, position.keyHigh);
  // While pondering the board holds the predicted reply, not the game's position.
  if (entry == nullptr || pondering.load()) {
    sendToGui("No moves for this position in the opening book!");
    return;
  }
  sendToGui("The following moves are in the opening book:");
  for (const BookMove& move : entry->moves) {
    sendFormatted("%c%c - %c%c (value %c)", 'a' + move.from % 16, '1' + move.from / 16, 'a' + move.to % 16,
                  '1' + move.to / 16, static_cast<char>(move.value));
  }
}

void receivedBookStats() { printBookStatistics(); }

void receivedImportBook(const char* fileName) {
  if (thinking.load()) return;
  importTextBook(fileName);
}

void receivedWriteBook(const char* fileName) {
  if (thinking.load()) return;
  writeBook(fileName);
}

void receivedAddMove(const char* moveText) {
  if (thinking.load()) return;
  BookToken token;
  if (!readBookToken(moveText, "receivedAddMove", token)) return;
  const char value = characterAt(moveText, std::strlen(moveText), token.valueIndex);
  if (!isValueLetter(value)) {
    sendToGui("error in receivedAddMove: value out of range!");
    return;
  }
  MoveRecord record;
  if (!findBookMoveRecord(token.from, token.to, record)) {
    sendToGui("error in receivedAddMove: illegal move!");
    return;
  }
  const uint32_t positionsBefore = openingBook.bookPositions, movesBefore = openingBook.bookMoves;
  // The typed squares and promotion are stored: castling as the king's move, an under-promotion
  // with its own piece.
  const BookMove move{static_cast<uint8_t>(token.from), static_cast<uint8_t>(token.to), token.promotion,
                      static_cast<uint8_t>(value)};
  addBookMove(static_cast<uint16_t>(position.keyLow & 0xFFFF), position.keyHigh, move, true);
  printBookGrowth(positionsBefore, movesBefore);
}

void receivedRMMove(const char* moveText) {
  if (thinking.load()) return;
  BookToken token;
  if (!readBookToken(moveText, "receivedRMMove", token)) return;
  const uint32_t movesBefore = openingBook.bookMoves;
  removeBookMove(position.keyLow, position.keyHigh, static_cast<uint8_t>(token.from),
                 static_cast<uint8_t>(token.to), token.promotion);
  if (openingBook.bookMoves + 1 != movesBefore) {
    sendToGui("error in receivedRMMove: move not found in book!");
    return;
  }
  printBookSize();
}
