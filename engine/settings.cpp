// Settings: the tuning variables with their defaults and the reader of settings.ini.
// Written on the main thread at start-up only; read-only afterwards.
#include "engine/settings.h"
#include "engine/console.h"

#include "board/board.h"

#include <cstdio>
#include <cstring>

namespace {

// Both table defaults are powers of two (2^22 and 2^19), so the masks below, each size minus one,
// select every index bit of a table.
constexpr uint32_t defaultHashTables = 4194304;
constexpr uint32_t defaultPawnTables = 524288;
constexpr const char* defaultTBPath = "E:/TBs";
constexpr const char* defaultBookFile = "tovik.bkt";
// fgets fills at most 999 characters plus the terminator, so a longer line arrives as several
// pieces and each piece is tested on its own; a key split across two pieces matches in neither.
constexpr int settingsPieceSize = 1000;   // a line is read in pieces of at most 999 characters

}  // namespace

uint32_t nHashTables = defaultHashTables;
uint32_t nPawnTables = defaultPawnTables;
// Each mask must stay its table's size minus one; resetSettings and the tableSize rule always
// write both together.
uint32_t hashMask = defaultHashTables - 1;
uint32_t pawnTableMask = defaultPawnTables - 1;
// The signed numeric settings and their built-in defaults, listed once for the definitions
// and for resetSettings.
#define TOVIK_NUMERIC_SETTINGS(X)                                                            \
  X(pawnValue, 100) X(knightValue, 375) X(bishopValue, 380) X(rookValue, 580)                \
  X(queenValue, 1110) X(endgameMaterial, 5200) X(rookOn7th, 24) X(pairOfBishops, 20)         \
  X(activeBishop, 4) X(doublePawn, 12) X(isolatedPawn, 18) X(outpost, 20) X(centerPawn, 12)  \
  X(weakSquare, 4) X(unprotectedPawn, 5) X(blockedCPawn, 5) X(uncastledKing, 28)             \
  X(noShortCastling, 18) X(noLongCastling, 12) X(missingFianchettoBishop, 15)                \
  X(rightToMove, 8) X(centeredKing, 6) X(kingFarFromPassedPawn, 10)                          \
  X(rookBehindPassedPawn, 7) X(rookAgainstNoRook, 20) X(QNagainstQB, 20)                     \
  X(blockedCenterPawn, 20) X(backstandingPawn, 18) X(trappedBishop, 120) X(narrowedRook, 10) \
  X(trappedRook, 45) X(badBishop, 20) X(rookOnOpenLine, 16) X(rookOnHalfOpenLine, 10)        \
  X(doubledRooks, 10) X(centerControl, 5) X(spaceAdvantage, 5) X(pawnStormValue, 10)         \
  X(aspirationWindow, 25) X(maxCompensation, 70) X(maxExtensions, 12)                        \
  X(fewMovesExtValue1, 100) X(fewMovesExtValue2, 100) X(selectivity1, 1) X(selectivity2, 1)  \
  X(quickPlay, 0) X(TBdistance, 5) X(TBCacheSize, 33554432) X(considerPonderTime, 0)         \
  X(weightA, 9) X(weightB, 3) X(weightC, 1) X(weightD, 0) X(weightE, 0) X(weightF, 0)        \
  X(weightG, 0) X(showCurrentMove, 0) X(resignValue, 0)

// Each X(name, value) entry becomes "int32_t name = value;"; resetSettings expands the same list,
// so a numeric setting added there gets both its definition and its reset.
#define TOVIK_DEFINE_SETTING(name, value) int32_t name = value;
TOVIK_NUMERIC_SETTINGS(TOVIK_DEFINE_SETTING)
#undef TOVIK_DEFINE_SETTING
char TBPath[pathBufferSize];
char bookFile[pathBufferSize];

namespace {

// Chooses how applySetting treats the value text after a key; path and logSwitch keys have no
// int32_t target.
enum class Rule : uint8_t { nonNegative, weight, piece, tableSize, positiveElseZero, any, path, logSwitch };

// Piece values and evaluation weights above this count as it: far above any real weight, and
// low enough that no sum the evaluation and the material counts form can overflow 32 bits.
constexpr int32_t maxWeight = 100000;

// One recognised key and the targets its rule writes; fields its rule does not use are left null
// or 0 by the builders below.
struct SettingKey {
  const char* key;
  Rule rule;
  int32_t* value;         // numeric keys
  uint32_t* size;         // table sizes
  uint32_t* mask;         // table sizes
  char* text;             // paths
  uint8_t whiteCode;      // piece values
  uint8_t blackCode;
};

// With the default rule a negative value is ignored and the setting keeps its current value.
SettingKey number(const char* key, int32_t& value, Rule rule = Rule::nonNegative) {
  return {key, rule, &value, nullptr, nullptr, nullptr, 0, 0};
}
SettingKey weight(const char* key, int32_t& value) { return number(key, value, Rule::weight); }
SettingKey piece(const char* key, int32_t& value, uint8_t whiteCode, uint8_t blackCode) {
  return {key, Rule::piece, &value, nullptr, nullptr, nullptr, whiteCode, blackCode};
}
// A table key always names both a size and its mask, so neither can be set alone.
SettingKey table(const char* key, uint32_t& size, uint32_t& mask) {
  return {key, Rule::tableSize, nullptr, &size, &mask, nullptr, 0, 0};
}
SettingKey path(const char* key, char* text) {
  return {key, Rule::path, nullptr, nullptr, nullptr, text, 0, 0};
}

// The keys in the order in which every line is tested.
const SettingKey settingKeys[] = {
  table("nHashTables=", nHashTables, hashMask),
  table("nPawnTables=", nPawnTables, pawnTableMask),
  piece("pawnValue=", pawnValue, whitePawn, blackPawn),
  piece("knightValue=", knightValue, whiteKnight, blackKnight),
  piece("bishopValue=", bishopValue, whiteBishop, blackBishop),
  piece("rookValue=", rookValue, whiteRook, blackRook),
  piece("queenValue=", queenValue, whiteQueen, blackQueen),
  weight("endgameMaterial=", endgameMaterial),
  weight("rookOn7th=", rookOn7th),
  weight("pairOfBishops=", pairOfBishops),
  weight("activeBishop=", activeBishop),
  weight("doublePawn=", doublePawn),
  weight("isolatedPawn=", isolatedPawn),
  weight("outpost=", outpost),
  weight("centerPawn=", centerPawn),
  weight("weakSquare=", weakSquare),
  weight("unprotectedPawn=", unprotectedPawn),
  weight("blockedCPawn=", blockedCPawn),
  weight("uncastledKing=", uncastledKing),
  weight("noShortCastling=", noShortCastling),
  weight("noLongCastling=", noLongCastling),
  weight("missingFianchettoBishop=", missingFianchettoBishop),
  weight("rightToMove=", rightToMove),
  weight("centeredKing=", centeredKing),
  weight("kingFarFromPassedPawn=", kingFarFromPassedPawn),
  weight("rookBehindPassedPawn=", rookBehindPassedPawn),
  weight("rookAgainstNoRook=", rookAgainstNoRook),
  weight("QNagainstQB=", QNagainstQB),
  weight("blockedCenterPawn=", blockedCenterPawn),
  weight("backstandingPawn=", backstandingPawn),
  weight("trappedBishop=", trappedBishop),
  weight("narrowedRook=", narrowedRook),
  weight("trappedRook=", trappedRook),
  weight("badBishop=", badBishop),
  weight("rookOnOpenLine=", rookOnOpenLine),
  weight("rookOnHalfOpenLine=", rookOnHalfOpenLine),
  weight("doubledRooks=", doubledRooks),
  weight("centerControl=", centerControl),
  weight("spaceAdvantage=", spaceAdvantage),
  weight("pawnStormValue=", pawnStormValue),
  number("aspirationWindow=", aspirationWindow),
  number("maxCompensation=", maxCompensation),
  number("maxExtensions=", maxExtensions),
  number("fewMovesExtValue1=", fewMovesExtValue1),
  number("fewMovesExtValue2=", fewMovesExtValue2),
  number("selectivity1=", selectivity1),
  number("selectivity2=", selectivity2),
  number("quickPlay=", quickPlay, Rule::positiveElseZero),
  number("TBdistance=", TBdistance),
  number("TBCacheSize=", TBCacheSize),
  path("TBPath=", TBPath),
  path("bookFile=", bookFile),
  number("considerPonderTime=", considerPonderTime),
  number("weightA=", weightA),
  number("weightB=", weightB),
  number("weightC=", weightC),
  number("weightD=", weightD),
  number("weightE=", weightE),
  number("weightF=", weightF),
  number("weightG=", weightG),
  number("showCurrentMove=", showCurrentMove, Rule::any),
  number("resignValue=", resignValue),
  {"writeLogFile=", Rule::logSwitch, nullptr, nullptr, nullptr, nullptr, 0, 0},
};
// Fails the build when the key table's length changes, so adding or removing a key also means
// updating this count.
static_assert(sizeof settingKeys / sizeof settingKeys[0] == 63);

// Returns the largest power of two not above v (v > 0).
uint32_t roundDownToPowerOfTwo(uint32_t v) {
  // Comparing against v / 2 instead of doubling and testing size keeps size from overflowing.
  // Example: v = 1000000 gives 262144 <= 500000, doubling to 524288, which is above 500000, so
  // 524288 is returned.
  uint32_t size = 1;
  while (size <= v / 2) size <<= 1;
  return size;
}

// Copies a path value, cut to the buffer, and drops the line end characters after it.
void copyPathValue(char* target, const char* value) {
  // Cut to 255 characters so that the terminator always fits in the buffer.
  size_t length = std::strlen(value);
  if (length > pathBufferSize - 1) length = pathBufferSize - 1;
  // fgets keeps the line end, so a value at the end of a piece would otherwise carry "\n" or
  // "\r\n" into the path.
  std::memcpy(target, value, length);
  while (length > 0 && (target[length - 1] == '\n' || target[length - 1] == '\r')) --length;
  target[length] = '\0';
}

// Applies the value text that follows one key by the key's rule.
void applySetting(const SettingKey& setting, const char* value) {
  // A path takes the rest of the piece as it stands, trimmed only of line ends; every other rule
  // parses a number first.
  if (setting.rule == Rule::path) {
    copyPathValue(setting.text, value);
    return;
  }
  // parseInteger saturates, and capped also limits weights and piece values. Example:
  // rookValue=250000 yields number 250000 and capped 100000.
  const int32_t number = parseInteger(value);
  const int32_t capped = number < maxWeight ? number : maxWeight;
  switch (setting.rule) {
    case Rule::nonNegative:
      // A negative value is ignored, leaving the default or a value set earlier in the file.
      if (number >= 0) *setting.value = number;
      break;
    case Rule::weight:
      if (number >= 0) *setting.value = capped;
      break;
    case Rule::piece:
      if (number >= 0) {
        *setting.value = capped;
        // Both colours' entries in pieceValue get the same capped value as the named setting.
        pieceValue[setting.whiteCode] = capped;
        pieceValue[setting.blackCode] = capped;
      }
      break;
    case Rule::tableSize:
      // Zero is ignored, since the size must be positive for the rounding. Example: 3000000 rounds
      // down to 2097152 with mask 2097151.
      if (number != 0) {
        *setting.size = roundDownToPowerOfTwo(static_cast<uint32_t>(number));
        *setting.mask = *setting.size - 1;
      }
      break;
    case Rule::positiveElseZero:
      *setting.value = number > 0 ? number : 0;
      break;
    case Rule::any:
      *setting.value = number;
      break;
    case Rule::logSwitch:
      // Only 0 turns the log off; any other value leaves it as it is.
      if (number == 0) consoleThread.setLogEnabled(0);
      break;
    // Paths return before the switch; this case exists so that every enumerator is covered.
    case Rule::path:
      break;
  }
}

// Tests every key on one piece of a line; each key's first occurrence is cut out once used.
void applySettingsLine(char* line) {
  // Keys are tested in table order, and only the first occurrence of each key on a piece is used.
  for (const SettingKey& setting : settingKeys) {
    char* found = std::strstr(line, setting.key);
    if (found == nullptr) continue;
    const size_t keyLength = std::strlen(setting.key);
    applySetting(setting, found + keyLength);
    // Removes the key's own text and leaves its value in place; the + 1 moves the terminator too.
    std::memmove(found, found + keyLength, std::strlen(found + keyLength) + 1);
  }
}

}  // namespace

// Unlike atoi, the magnitude is capped at the 32-bit limit for its sign: "-2147483648" returns
// INT32_MIN, and "99999999999" returns 2147483647.
int32_t parseInteger(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
         *text == '\f')
    ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  int64_t magnitude = 0;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    // Reading stops at the limit, so the 64-bit magnitude never exceeds 2^31 and cannot overflow.
    if (magnitude >= limit) {
      magnitude = limit;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

void resetSettings() {
  nHashTables = defaultHashTables;
  nPawnTables = defaultPawnTables;
  // The masks are recomputed from the restored sizes so that each stays its size minus one.
  hashMask = nHashTables - 1;
  pawnTableMask = nPawnTables - 1;
#define TOVIK_RESET_SETTING(name, value) name = value;
  TOVIK_NUMERIC_SETTINGS(TOVIK_RESET_SETTING)
#undef TOVIK_RESET_SETTING
  copyPathValue(TBPath, defaultTBPath);
  copyPathValue(bookFile, defaultBookFile);
}

void readSettings() {
  // The path is relative, so the file is looked up in the working directory. Without the file,
  // every value stays as it is and the derived values below are not computed.
  FILE* file = std::fopen("settings.ini", "r");
  if (file == nullptr) return;
  char line[settingsPieceSize];
  while (std::fgets(line, sizeof line, file) != nullptr) applySettingsLine(line);
  std::fclose(file);
  // Computed only after the whole file is read, so they use the final piece values. Example with
  // the defaults: the larger minor value is 380, and the draw limit is 2·1110 + 2·100 + 380 =
  // 2800.
  maxMinorValue = knightValue > bishopValue ? knightValue : bishopValue;
  drawMaterialLimit = 2 * queenValue + 2 * pawnValue + maxMinorValue;
}
