// Text book import: the value dialogue on standard input, then every numbered line of the text
// played on the engine's own board from the start position and stored move by move. Input
// thread, while no search runs.
#include "book/book.h"

#include "engine/output.h"
#include "engine/settings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int importLineCapacity = 4095;    // longer lines end the import
constexpr size_t maxImportPlies = 255;      // deeper moves of a line are skipped

// The user's value letter ('a'..'g', or '0' to play without storing) per mark: 'a'..'g', then
// '-', then no mark.
constexpr int dashMark = 7, noMark = 8;
struct ImportSettings {
  char valueOf[9];
  bool overwrite;
};

enum class LineRead { line, end, tooLong };

// Reads one answer character of the dialogue: the character after the line end that the previous
// input left behind (a carriage return before it is dropped too). False at the end of input.
bool readAnswer(char& answer) {
  const int lineEnd = std::getchar();
  if (lineEnd == EOF) return false;
  int c = std::getchar();
  if (lineEnd == '\r' && c == '\n') c = std::getchar();
  if (c == EOF) return false;
  answer = static_cast<char>(c);
  return true;
}

// Asks with prompt until the answer is '0' or 'a'..'g'; false at the end of input.
bool askValue(const char* prompt, char& value) {
  for (;;) {
    sendToGui(prompt);
    if (!readAnswer(value)) return false;
    if (value == '0' || isValueLetter(value)) return true;
    sendToGui("Value must be zero or in the range from a-g!");
  }
}

// Reads one whitespace-delimited token's first character; the separator after it stays unread.
// False at the end of input.
bool readFirstOfToken(char& first) {
  int c = std::getchar();
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') c = std::getchar();
  if (c == EOF) return false;
  first = static_cast<char>(c);
  while (c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f')
    c = std::getchar();
  if (c != EOF) std::ungetc(c, stdin);
  return true;
}

// Runs the dialogue; false when the input ended during it.
bool askImportSettings(ImportSettings& settings) {
  char prompt[128];
  for (int mark = 0; mark < bookValueLetters; ++mark) {
    std::snprintf(prompt, sizeof prompt,
                  "Please enter the import value for moves with value '%c' (0: ignore those moves)", 'a' + mark);
    if (!askValue(prompt, settings.valueOf[mark])) return false;
  }
  if (!askValue("Please enter a value from a-g for moves with '-' (0: ignore those moves)",
                settings.valueOf[dashMark]))
    return false;
  if (!askValue("Please enter a value from a-g for moves without value (0: ignore those moves)",
                settings.valueOf[noMark]))
    return false;
  sendToGui("If a move already exists in the book: overwrite it with new value? (y/n)");
  char first;
  if (!readFirstOfToken(first)) return false;
  settings.overwrite = first == 'y';
  return true;
}

// Reads one line without its line end (and a carriage return before it) into line, which has
// room for importLineCapacity + 2 characters.
LineRead readImportLine(FILE* file, char* line, int& length) {
  length = 0;
  int c = std::getc(file);
  if (c == EOF) return LineRead::end;
  while (c != EOF && c != '\n') {
    if (length > importLineCapacity) return LineRead::tooLong;
    line[length++] = static_cast<char>(c);
    c = std::getc(file);
  }
  if (length > 0 && line[length - 1] == '\r') --length;
  if (length > importLineCapacity) return LineRead::tooLong;
  line[length] = '\0';
  return LineRead::line;
}

// Ends the process on a promotion letter the text may not hold: the line reaches the log first.
[[noreturn]] void failOnPromotion(FILE* file, std::vector<MoveRecord>& stack) {
  std::fclose(file);
  std::vector<MoveRecord>().swap(stack);
  sendToGui("Error in importTextBook(): promotion error!");
  exitEngine(1);
}

// Plays and stores the moves of one text line, after taking back the moves beyond its ply.
void importLine(FILE* file, const char* line, int length, std::vector<MoveRecord>& stack,
                const ImportSettings& settings) {
  auto at = [&](int64_t index) { return characterAt(line, static_cast<size_t>(length), index); };
  const int64_t number = parseInteger(line);
  int64_t ply = 2 * number - 2;
  if (ply < 0) return;
  const void* blank = std::memchr(line, ' ', static_cast<size_t>(length));
  if (blank == nullptr) return;
  const int64_t blankIndex = static_cast<const char*>(blank) - line;
  if (at(blankIndex - 1) == '-') ply = 2 * number - 1;
  while (static_cast<int64_t>(stack.size()) > ply) {
    unmakeMove(stack.back());
    stack.pop_back();
  }

  int64_t cursor = blankIndex + 1;
  while (at(cursor) != ';' && at(cursor) != '\0') {
    if (stack.size() >= maxImportPlies) return;
    const int from = (at(cursor) - 'A') + 16 * (at(cursor + 1) - '1');
    const int to = (at(cursor + 2) - 'A') + 16 * (at(cursor + 3) - '1');
    cursor += 4;
    uint8_t promotion = 0;
    if (at(cursor) == '/') {
      promotion = bookPromotionCode(at(cursor + 1), position.sideToMove == 1);
      if (promotion == 0) failOnPromotion(file, stack);
      cursor += 2;
    }
    cursor += 1;
    const char mark = at(cursor);
    char value;
    if (isValueLetter(mark)) {
      value = settings.valueOf[mark - 'a'];
      cursor += 2;
    } else if (mark == '-') {
      value = settings.valueOf[dashMark];
      cursor += 2;
    } else {
      value = settings.valueOf[noMark];
    }

    MoveRecord record;
    if (from < 0 || from > 119 || to < 0 || to > 119 || !findBookMoveRecord(from, to, record)) continue;
    // "/X" counts only for a real promotion; a promotion without it keeps the queen.
    applyPromotionCode(record, promotion);
    if (value != '0') {
      const BookMove move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), record.promotion,
                          static_cast<uint8_t>(value)};
      addBookMove(static_cast<uint16_t>(position.keyLow & 0xFFFF), position.keyHigh, move, settings.overwrite);
    }
    makeMove(record);
    stack.push_back(record);
  }
}

}  // namespace

void importTextBook(const char* fileName) {
  setupInitialPosition();
  FILE* file = std::fopen(fileName, "r");
  if (file == nullptr) {
    sendToGui("Error: file does not exist!");
    return;
  }
  const uint32_t positionsBefore = openingBook.bookPositions, movesBefore = openingBook.bookMoves;
  sendFormatted("Current book contains %i positions with %i moves.", static_cast<int32_t>(positionsBefore),
                static_cast<int32_t>(movesBefore));
  ImportSettings settings{};
  if (!askImportSettings(settings)) {
    // The input has ended: nothing is imported, and the console ends the engine next.
    std::fclose(file);
    return;
  }
  sendToGui("Importing opening book...");

  std::vector<MoveRecord> stack;
  static char line[importLineCapacity + 2];
  int length = 0;
  while (readImportLine(file, line, length) == LineRead::line) importLine(file, line, length, stack, settings);
  std::fclose(file);
  // The import's moves leave nothing on the board or in the game record.
  setupInitialPosition();
  printBookGrowth(positionsBefore, movesBefore);
}
