// Thinking output: the principal-variation lines of both styles, fail-low and fail-high lines,
// the status output at quiescence and evasion nodes, and the move texts. Main thread.
#include "search/search.h"

#include <cstdio>
#include <cstring>

#include "engine/output.h"
#include "engine/settings.h"
#include "engine/state.h"

char mainLineText[mainLineTextSize];
char bestMoveText[6];
char ponderMoveText[5];
uint32_t bestFrom = 0, bestTo = 0;
uint32_t ponderMoveFrom = noMove, ponderMoveTo = noMove;
int32_t pvScore = 0;
int32_t pvDepth = 0;

namespace {

// Each move of the variation takes four coordinates and a blank, the first also a letter.
static_assert(maxPly * 5 + 1 + 1 <= mainLineTextSize);

// Fifteen characters of heading, at most 23 per ply and the node count with its brackets.
constexpr int currentLineSize = 15 + maxPly * 23 + 16;
char currentLine[currentLineSize];

// The variation and score of the last thinking lines sent: a repeated depth that finds them
// again stays silent.
char printedLineText[mainLineTextSize];
int32_t printedScore = 0;

// Tells whether the variation just built repeats the last printed one with the same score, in
// an iteration that only repeats the last depth.
bool repeatsLastPrinted() {
  return repeatingDepth == 1 && lastScore == printedScore &&
         std::strcmp(mainLineText, printedLineText) == 0;
}

const char* const extensionTags[] = {"(++ rcp) ", "(++ kht) ", "(++ pin) ", "(++ few) ", "(++ sng) "};

// Converts seconds to a whole count of the given unit, truncated, kept inside the 32-bit range.
int32_t truncateTime(double seconds, double unitsPerSecond) {
  const double units = seconds * unitsPerSecond;
  if (!(units > -2147483647.0)) return units != units ? 0 : -2147483647;
  if (units > 2147483647.0) return 2147483647;
  return static_cast<int32_t>(units);
}

// Appends text at length, never past the buffer's end.
void appendText(char* buffer, int size, int& length, const char* text) {
  while (*text != '\0' && length < size - 1) buffer[length++] = *text++;
  buffer[length] = '\0';
}

// Builds mainLineText from row 0 of the root record.
void buildMainLineText() {
  const PlyRecord& root = plyRecords[0];
  int length = 0;
  for (int index = 0; index < maxPly && root.pvFrom[index] != static_cast<uint32_t>(noMove); ++index) {
    writeSquare(mainLineText + length, root.pvFrom[index]);
    writeSquare(mainLineText + length + 2, root.pvTo[index]);
    length += 4;
    if (index == 0) {
      const char letter = promotionLetter(bestPromotion);
      if (letter != 0) mainLineText[length++] = letter;
    }
    mainLineText[length++] = ' ';
  }
  mainLineText[length] = '\0';
}

// Copies the second move of mainLineText into ponderMoveText; empty when there is none.
void derivePonderMoveText() {
  const int start = mainLineText[4] == ' ' ? 5 : 6;
  int length = 0;
  // mainLineText ends after its first move when the variation has no second one.
  if (std::strlen(mainLineText) >= static_cast<size_t>(start) + 4) {
    for (; length < 4; ++length) ponderMoveText[length] = mainLineText[start + length];
  }
  ponderMoveText[length] = '\0';
}

// Sets bestMoveText from mainLineText, or to the castling text in Fischer random chess.
void deriveBestMoveText() {
  if (bestMoveKind == 0 || !chess960.load()) {
    std::memcpy(bestMoveText, mainLineText, 5);
    bestMoveText[5] = '\0';
  } else {
    std::snprintf(bestMoveText, sizeof bestMoveText, "%s", bestMoveKind == 1 ? "O-O" : "O-O-O");
  }
}

// Sends the line being searched down to the node at ply.
void printCurrentLine(int32_t ply) {
  if (ply >= 0 && ply < maxPly) plyRecords[ply].moveFrom = noMove;
  int length = 0;
  currentLine[0] = '\0';
  appendText(currentLine, currentLineSize, length, "\nCurrent line: ");
  for (int32_t k = 0; k < ply && k < maxPly; ++k) {
    const PlyRecord& record = plyRecords[k];
    if (record.moveFrom == static_cast<uint32_t>(noMove)) break;
    if (record.moveFrom == nullMoveMarker) {
      appendText(currentLine, currentLineSize, length, "-- ");
      continue;
    }
    if (record.moveFrom == preSearchMarker) {
      appendText(currentLine, currentLineSize, length, "MO ");
      break;
    }
    char move[6];
    writeSquare(move, record.moveFrom);
    writeSquare(move + 2, record.moveTo);
    move[4] = ' ';
    move[5] = '\0';
    appendText(currentLine, currentLineSize, length, move);
    if (record.extended == 1 && record.extensionKind < sizeof extensionTags / sizeof extensionTags[0])
      appendText(currentLine, currentLineSize, length, extensionTags[record.extensionKind]);
    if (record.reducedSearch == 1) appendText(currentLine, currentLineSize, length, "(-- sel) ");
  }
  char count[24];
  std::snprintf(count, sizeof count, "(%i)\n", static_cast<int32_t>(nodeCount));
  appendText(currentLine, currentLineSize, length, count);
  sendToGui(currentLine);
}

// Sends the "stat01" line of the root move being searched.
void printRootMoveStatus() {
  rootMoveChanged = 0;
  const PlyRecord& root = plyRecords[0];
  char move[5];
  writeSquare(move, root.moveFrom);
  writeSquare(move + 2, root.moveTo);
  move[4] = '\0';
  const int32_t count = root.moveList.count;
  sendFormatted("stat01: %i %i %i %i %i %s", truncateTime(searchElapsedSeconds(), 100.0),
                static_cast<int32_t>(nodeCount), iterationDepth, count - rootMoveIndex - 1, count,
                move);
}

}  // namespace

void writeSquare(char* text, uint32_t square) {
  text[0] = static_cast<char>('a' + (square & 15));
  text[1] = static_cast<char>('1' + ((square >> 4) & 15));
}

char promotionLetter(uint32_t code) {
  switch (code) {
    case whiteKnight: case blackKnight: return 'N';
    case whiteBishop: case blackBishop: return 'B';
    case whiteRook: case blackRook: return 'R';
    case whiteQueen: case blackQueen: return 'Q';
    default: return 0;
  }
}

void printMainLine() {
  pvDepth = iterationDepth;
  getCurrentTime(currentTime);
  buildMainLineText();
  const PlyRecord& root = plyRecords[0];
  if (root.pvFrom[1] == static_cast<uint32_t>(noMove)) {
    ponderMoveFrom = noMove;
    ponderMoveTo = noMove;
  } else {
    ponderMoveFrom = root.pvFrom[1];
    ponderMoveTo = root.pvTo[1];
  }
  pvScore = lastScore;
  const double elapsed = searchElapsedSeconds();
  const bool silent = repeatsLastPrinted();
  if (!silent) {
    std::memcpy(printedLineText, mainLineText, sizeof printedLineText);
    printedScore = lastScore;
  }
  if (xboardMode.load()) {
    if (!silent)
      sendFormatted("%i %i %i %i %s tb=%i/%i", iterationDepth, lastScore, truncateTime(elapsed, 100.0),
                    static_cast<int32_t>(nodeCount), mainLineText, tbHits, tbProbes);
    derivePonderMoveText();
  } else if (!silent) {
    sendFormatted("\nHauptvariante (T=%i/%i): %s", iterationDepth, static_cast<int32_t>(selDepth),
                  mainLineText);
    sendFormatted("Wert: %i", pvScore);
    sendFormatted("Knoten: %i", static_cast<int32_t>(nodeCount));
    sendFormatted("Verstrichene Zeit: %.3f", elapsed);
    sendFormatted("Tablebaserate: %i/%i", tbHits, tbProbes);
  }
  deriveBestMoveText();
  bestFrom = root.pvFrom[0];
  bestTo = root.pvTo[0];
}

void takeUnsearchedMove(const MoveRecord& move) {
  PlyRecord& root = plyRecords[0];
  root.pvFrom[0] = move.from;
  root.pvTo[0] = move.to;
  root.pvFrom[1] = noMove;
  bestPromotion = move.promotion;
  bestMoveKind = move.castling;
  pvDepth = 0;
  pvScore = 0;
  getCurrentTime(currentTime);
  buildMainLineText();
  ponderMoveFrom = noMove;
  ponderMoveTo = noMove;
  derivePonderMoveText();
  deriveBestMoveText();
  bestFrom = move.from;
  bestTo = move.to;
}

void printFailLow() {
  if (!xboardMode.load()) sendFormatted("FailLow bei T=%i!", iterationDepth);
}

void printFailHigh() {
  if (!xboardMode.load()) sendFormatted("FailHigh bei T=%i!", iterationDepth);
}

void printSearchStatus(int32_t ply) {
  statusRequest = 0;
  if (showCurrentLine.load() == 1)
    printCurrentLine(ply);
  else if (rootMoveChanged == 1 && showCurrentMove == 1 && xboardMode.load())
    printRootMoveStatus();
}
