// The settings reader over a table of settings.ini files, and the shared integer reader.
#include <gtest/gtest.h>

#include "board/board.h"
#include "engine/console.h"
#include "engine/settings.h"
#include "engine/state.h"
#include "tests/moves_support.h"
#include "tests/scratch.h"
#include "tests/session.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both set-up and tear-down return to the start-up state, so a settings.ini file or a changed
// variable left by one test never reaches the next.
class Settings : public ::testing::Test {
protected:
  // Start-up's own order: tables from the defaults, then the path defaults.
  void SetUp() override { resetToStartUp(); }
  void TearDown() override { resetToStartUp(); }
  // The file is removed first, so readSettings in a later test finds no file unless that test
  // writes one. Logging is switched back on at the end because some cases expect writeLogFile to
  // turn it off.
  static void resetToStartUp() {
    std::remove("settings.ini");
    initTables();
    resetSettings();
    consoleThread.setLogEnabled(1);
  }
};

// One row of the table: a name that SCOPED_TRACE shows on failure, the whole text written to
// settings.ini, and a check run after readSettings.
struct Case {
  const char* name;
  std::string file;
  std::function<void()> check;
};

// Each mask is the size less one, so 4194304 gives 4194303. The draw limit follows the rule the
// later cases use, 2 × queen + 2 × pawn + largest minor: 2 × 1110 + 2 × 100 + 380 = 2800.
void expectDefaults() {
  EXPECT_EQ(nHashTables, 4194304u);
  EXPECT_EQ(hashMask, 4194303u);
  EXPECT_EQ(nPawnTables, 524288u);
  EXPECT_EQ(pawnTableMask, 524287u);
  EXPECT_EQ(pawnValue, 100);
  EXPECT_EQ(knightValue, 375);
  EXPECT_EQ(queenValue, 1110);
  EXPECT_EQ(maxMinorValue, 380);
  EXPECT_EQ(drawMaterialLimit, 2800);
  EXPECT_EQ(pieceValue[whitePawn], 100);
  EXPECT_EQ(pieceValue[blackQueen], 1110);
  EXPECT_EQ(centerPawn, 12);
  EXPECT_EQ(blockedCenterPawn, 20);
  EXPECT_EQ(TBCacheSize, 33554432);
  EXPECT_EQ(weightA, 9);
  EXPECT_EQ(showCurrentMove, 0);
  EXPECT_STREQ(TBPath, "E:/TBs");
  EXPECT_STREQ(bookFile, "tovik.bkt");
  EXPECT_EQ(consoleThread.logEnabled, 1);
}

// Returns a line of 2500 characters whose keys stand inside, and across, the 999-character pieces.
std::string longLine() {
  // The pieces cover 0–998, 999–1997 and 1998–2996. pawnValue at 999 begins the second piece.
  // knightValue spans 1990–2004 and is cut at 1998, so it is never found and keeps its default.
  // rookValue at 2100–2112 lies wholly in the third piece.
  std::string line(2500, 'x');
  line.replace(999, 12, "pawnValue=90");            // starts the second piece
  line.replace(1990, 15, "knightValue=300");        // cut by the end of the second piece
  line.replace(2100, 13, "rookValue=600");          // inside the third piece
  return line + "\n";
}

}  // namespace

// The fixture has removed settings.ini, so this is the run without a file.
TEST_F(Settings, WithoutFileEveryDefaultStays) {
  readSettings();
  expectDefaults();
}

// Each case starts again from the start-up state, so only its own file can explain what its check
// sees.
TEST_F(Settings, ReadsEachFileByTheKeyRules) {
  const Case cases[] = {
      {"table size rounded down", "nHashTables=1000000\nnPawnTables=1000\n", [] {
         // 1000000 is rounded down to the power of two below it, 2^19 = 524288. 1000 becomes 2^9 =
         // 512.
         EXPECT_EQ(nHashTables, 524288u);
         EXPECT_EQ(hashMask, 524287u);
         EXPECT_EQ(nPawnTables, 512u);
         EXPECT_EQ(pawnTableMask, 511u);
       }},
      {"table size one", "nHashTables=1\nnPawnTables=5000000\n", [] {
         // 1 is already a power of two (2^0), so its mask is 0. 5000000 drops to 2^22 = 4194304.
         EXPECT_EQ(nHashTables, 1u);
         EXPECT_EQ(hashMask, 0u);
         EXPECT_EQ(nPawnTables, 4194304u);
       }},
      {"table size zero refused", "nHashTables=0\nnPawnTables=abc\n", [] {
         // For a table size, zero and text without digits both keep the default. For a piece
         // value, text without digits is taken as 0 (see the case below).
         EXPECT_EQ(nHashTables, 4194304u);
         EXPECT_EQ(hashMask, 4194303u);
         EXPECT_EQ(nPawnTables, 524288u);
       }},
      {"absurd table sizes", "nHashTables=-1\nnPawnTables=99999999999\n", [] {
         EXPECT_EQ(nHashTables, 2147483648u);   // -1 read as unsigned
         EXPECT_EQ(hashMask, 2147483647u);
         EXPECT_EQ(nPawnTables, 1073741824u);   // saturated to 2^31 - 1, rounded down
       }},
      {"negative piece value refused", "pawnValue=-5\n", [] {
         // A refused value leaves the key's own variable and its pieceValue entry both at the
         // default.
         EXPECT_EQ(pawnValue, 100);
         EXPECT_EQ(pieceValue[whitePawn], 100);
       }},
      {"piece value without digits is 0", "pawnValue=abc\nrookValue=\n", [] {
         // An empty value after the "=" also counts as 0, and both colours' entries follow the new
         // value.
         EXPECT_EQ(pawnValue, 0);
         EXPECT_EQ(pieceValue[whitePawn], 0);
         EXPECT_EQ(pieceValue[blackPawn], 0);
         EXPECT_EQ(rookValue, 0);
         EXPECT_EQ(pieceValue[blackRook], 0);
       }},
      {"queen value feeds the draw limit", "queenValue=1000\n", [] {
         EXPECT_EQ(pieceValue[whiteQueen], 1000);
         // 2 × 1000 + 2 × 100 + 380 = 2580.
         EXPECT_EQ(drawMaterialLimit, 2580);
       }},
      {"knight value feeds the largest minor", "knightValue=400\n", [] {
         EXPECT_EQ(pieceValue[blackKnight], 400);
         EXPECT_EQ(maxMinorValue, 400);
         // 400 exceeds the default largest minor of 380 and replaces it, so the limit becomes 2 ×
         // 1110 + 2 × 100 + 400 = 2820.
         EXPECT_EQ(drawMaterialLimit, 2820);
       }},
      {"key inside a longer line", "   some text knightValue=300 and more\n", [] {
         // A key is found anywhere in a line, after leading blanks and other words.
         EXPECT_EQ(knightValue, 300);
       }},
      {"several keys on one line", "pawnValue=90 knightValue=290\n", [] {
         EXPECT_EQ(pawnValue, 90);
         EXPECT_EQ(knightValue, 290);
       }},
      {"first occurrence in a line counts", "pawnValue=90 pawnValue=80\n", [] {
         EXPECT_EQ(pawnValue, 90);
       }},
      {"later line wins", "pawnValue=90\npawnValue=80\n", [] { EXPECT_EQ(pawnValue, 80); }},
      {"cut key lets the rest of the line form a key", "knighpawnValue=tValue=300\n", [] {
         // "pawnValue=" is found first and its value "tValue=300" has no digits, so the pawn value
         // is 0. For knightValue to become 300, the found key text must be taken out of the line,
         // which joins "knigh" and "tValue=300".
         EXPECT_EQ(pawnValue, 0);
         EXPECT_EQ(knightValue, 300);
       }},
      {"keys are case-sensitive and take no blank", "PawnValue=90\npawnValue =80\n", [] {
         // Neither line matches a key, so the pawn value keeps its default of 100.
         EXPECT_EQ(pawnValue, 100);
       }},
      {"centerPawn= is not found in blockedCenterPawn=", "blockedCenterPawn=30\n", [] {
         // The search for "centerPawn=" must not match the tail of "blockedCenterPawn=", or
         // centerPawn would also become 30.
         EXPECT_EQ(blockedCenterPawn, 30);
         EXPECT_EQ(centerPawn, 12);
       }},
      {"CRLF lines and remarks after numbers", "rookOn7th= 25 remark\r\nbadBishop=33\r\n", [] {
         // A blank before the number, words after it and the carriage return all leave the value
         // read.
         EXPECT_EQ(rookOn7th, 25);
         EXPECT_EQ(badBishop, 33);
       }},
      {"quickPlay and showCurrentMove", "quickPlay=-3\nshowCurrentMove=-1\nresignValue=-9\n", [] {
         // quickPlay and resignValue end at 0 for a negative value, while showCurrentMove accepts
         // -1.
         EXPECT_EQ(quickPlay, 0);
         EXPECT_EQ(showCurrentMove, -1);
         EXPECT_EQ(resignValue, 0);
       }},
      {"numbers saturate", "aspirationWindow=99999999999\nTBCacheSize=-99999999999\n", [] {
         // 99999999999 saturates to INT32_MAX. A negative cache size is refused and keeps its
         // default.
         EXPECT_EQ(aspirationWindow, INT32_MAX);
         EXPECT_EQ(TBCacheSize, 33554432);
       }},
      {"piece values and weights above 100000 count as 100000",
       "rookValue=1000000000\nqueenValue=2147483647\nendgameMaterial=100001\nrightToMove=2147483647\n"
       "pawnStormValue=100000\naspirationWindow=100001\n",
       [] {
         EXPECT_EQ(rookValue, 100000);
         EXPECT_EQ(pieceValue[blackRook], 100000);
         EXPECT_EQ(pieceValue[whiteQueen], 100000);
         // Only the queen's cap enters the limit; pawn and largest minor stay at 100 and 380,
         // giving 200580. The rook takes no part in it.
         EXPECT_EQ(drawMaterialLimit, 2 * 100000 + 2 * 100 + 380);
         EXPECT_EQ(endgameMaterial, 100000);
         EXPECT_EQ(rightToMove, 100000);
         EXPECT_EQ(pawnStormValue, 100000);
         EXPECT_EQ(aspirationWindow, 100001);   // a search margin, not a weight
       }},
      {"path loses its line end only", "TBPath=D:/tb\r\nbookFile= my book.bkt  \n", [] {
         EXPECT_STREQ(TBPath, "D:/tb");
         // Only the line end is dropped; the blanks before and after the name stay part of the
         // path.
         EXPECT_STREQ(bookFile, " my book.bkt  ");
       }},
      {"empty path", "bookFile=\n", [] { EXPECT_STREQ(bookFile, ""); }},
      {"path takes the rest of the line, keys included", "TBPath=D:/tb bookFile=x.bkt\n", [] {
         // The path swallows the rest of the line, yet "bookFile=" is still found inside that
         // text.
         EXPECT_STREQ(TBPath, "D:/tb bookFile=x.bkt");
         EXPECT_STREQ(bookFile, "x.bkt");
       }},
      {"over-long path is cut to 255 characters", "bookFile=" + std::string(400, 'p') + "\n", [] {
         // 400 characters are cut to 255.
         EXPECT_EQ(std::string(bookFile), std::string(255, 'p'));
       }},
      {"NUL ends the text of a line", std::string("pawnValue=90\0knightValue=300\n", 29), [] {
         // The length 29 keeps the embedded NUL in the string. Text after the NUL is never seen,
         // so the knight value keeps 375.
         EXPECT_EQ(pawnValue, 90);
         EXPECT_EQ(knightValue, 375);
       }},
      {"long line read in pieces of 999", longLine(), [] {
         EXPECT_EQ(pawnValue, 90);
         EXPECT_EQ(knightValue, 375);
         EXPECT_EQ(rookValue, 600);
       }},
      {"writeLogFile=0 switches the log off", "writeLogFile=0\n", [] {
         // A value of 0, a word or an empty value all switch the log off; among these cases only
         // "1" keeps it on.
         EXPECT_EQ(consoleThread.logEnabled, 0);
       }},
      {"writeLogFile with a word", "writeLogFile=no\n", [] { EXPECT_EQ(consoleThread.logEnabled, 0); }},
      {"writeLogFile empty", "writeLogFile=", [] { EXPECT_EQ(consoleThread.logEnabled, 0); }},
      {"writeLogFile=1 keeps it on", "writeLogFile=1\n", [] { EXPECT_EQ(consoleThread.logEnabled, 1); }},
  };
  // The same order for every row: reset, write, read, check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetToStartUp();
    writeTextFile("settings.ini", c.file);
    readSettings();
    c.check();
  }
}

// One file sets every key to a value other than its default; each must arrive in its own
// variable, so a misspelt or swapped key fails. Values differ from each other for that reason.
TEST_F(Settings, EveryKeyTakesEffect) {
  // Each reader renders its variables as text. Joining several with "/" lets one comparison check
  // a size and its mask, or a value and both colours' table entries.
  struct Row {
    const char* line;
    std::function<std::string()> read;
    const char* expected;
  };
  // The reader captures the variable by reference, so it reads the value at check time, after
  // readSettings, not when the table is built.
  auto number = [](const int32_t& variable) { return [&variable] { return std::to_string(variable); }; };
  const Row rows[] = {
      {"nHashTables=1024", [] { return std::to_string(nHashTables) + "/" + std::to_string(hashMask); }, "1024/1023"},
      {"nPawnTables=2048", [] { return std::to_string(nPawnTables) + "/" + std::to_string(pawnTableMask); }, "2048/2047"},
      {"pawnValue=101", [] { return std::to_string(pawnValue) + "/" + std::to_string(pieceValue[whitePawn]) + "/" + std::to_string(pieceValue[blackPawn]); }, "101/101/101"},
      {"knightValue=302", [] { return std::to_string(knightValue) + "/" + std::to_string(pieceValue[whiteKnight]) + "/" + std::to_string(pieceValue[blackKnight]); }, "302/302/302"},
      {"bishopValue=303", [] { return std::to_string(bishopValue) + "/" + std::to_string(pieceValue[whiteBishop]) + "/" + std::to_string(pieceValue[blackBishop]); }, "303/303/303"},
      {"rookValue=504", [] { return std::to_string(rookValue) + "/" + std::to_string(pieceValue[whiteRook]) + "/" + std::to_string(pieceValue[blackRook]); }, "504/504/504"},
      {"queenValue=905", [] { return std::to_string(queenValue) + "/" + std::to_string(pieceValue[whiteQueen]) + "/" + std::to_string(pieceValue[blackQueen]); }, "905/905/905"},
      {"endgameMaterial=4006", number(endgameMaterial), "4006"},
      {"rookOn7th=1009", number(rookOn7th), "1009"},
      {"pairOfBishops=1010", number(pairOfBishops), "1010"},
      {"activeBishop=1011", number(activeBishop), "1011"},
      {"doublePawn=1012", number(doublePawn), "1012"},
      {"isolatedPawn=1013", number(isolatedPawn), "1013"},
      {"outpost=1014", number(outpost), "1014"},
      {"centerPawn=1015", number(centerPawn), "1015"},
      {"weakSquare=1016", number(weakSquare), "1016"},
      {"unprotectedPawn=1017", number(unprotectedPawn), "1017"},
      {"blockedCPawn=1018", number(blockedCPawn), "1018"},
      {"uncastledKing=1019", number(uncastledKing), "1019"},
      {"noShortCastling=1020", number(noShortCastling), "1020"},
      {"noLongCastling=1021", number(noLongCastling), "1021"},
      {"missingFianchettoBishop=1022", number(missingFianchettoBishop), "1022"},
      {"rightToMove=1023", number(rightToMove), "1023"},
      {"centeredKing=1024", number(centeredKing), "1024"},
      {"kingFarFromPassedPawn=1025", number(kingFarFromPassedPawn), "1025"},
      {"rookBehindPassedPawn=1026", number(rookBehindPassedPawn), "1026"},
      {"rookAgainstNoRook=1027", number(rookAgainstNoRook), "1027"},
      {"QNagainstQB=1028", number(QNagainstQB), "1028"},
      {"blockedCenterPawn=1029", number(blockedCenterPawn), "1029"},
      {"backstandingPawn=1030", number(backstandingPawn), "1030"},
      {"trappedBishop=1031", number(trappedBishop), "1031"},
      {"narrowedRook=1032", number(narrowedRook), "1032"},
      {"trappedRook=1033", number(trappedRook), "1033"},
      {"badBishop=1034", number(badBishop), "1034"},
      {"rookOnOpenLine=1035", number(rookOnOpenLine), "1035"},
      {"rookOnHalfOpenLine=1036", number(rookOnHalfOpenLine), "1036"},
      {"doubledRooks=1037", number(doubledRooks), "1037"},
      {"centerControl=1038", number(centerControl), "1038"},
      {"spaceAdvantage=1039", number(spaceAdvantage), "1039"},
      {"pawnStormValue=1040", number(pawnStormValue), "1040"},
      {"aspirationWindow=1041", number(aspirationWindow), "1041"},
      {"maxCompensation=1042", number(maxCompensation), "1042"},
      {"maxExtensions=43", number(maxExtensions), "43"},
      {"fewMovesExtValue1=1044", number(fewMovesExtValue1), "1044"},
      {"fewMovesExtValue2=1045", number(fewMovesExtValue2), "1045"},
      {"selectivity1=46", number(selectivity1), "46"},
      {"selectivity2=47", number(selectivity2), "47"},
      {"quickPlay=48", number(quickPlay), "48"},
      {"TBdistance=49", number(TBdistance), "49"},
      {"TBCacheSize=1050", number(TBCacheSize), "1050"},
      {"TBPath=/tb/fifty-one", [] { return std::string(TBPath); }, "/tb/fifty-one"},
      {"bookFile=fifty-two.bkt", [] { return std::string(bookFile); }, "fifty-two.bkt"},
      {"considerPonderTime=1", number(considerPonderTime), "1"},
      {"weightA=54", number(weightA), "54"},
      {"weightB=55", number(weightB), "55"},
      {"weightC=56", number(weightC), "56"},
      {"weightD=57", number(weightD), "57"},
      {"weightE=58", number(weightE), "58"},
      {"weightF=59", number(weightF), "59"},
      {"weightG=60", number(weightG), "60"},
      {"showCurrentMove=1", number(showCurrentMove), "1"},
      {"resignValue=1062", number(resignValue), "1062"},
      {"writeLogFile=0", [] { return std::to_string(consoleThread.logEnabled); }, "0"},
  };
  // 58 numeric keys plus the two table sizes, the two paths and writeLogFile make 63. A key added
  // to or dropped from the table must change this count.
  static_assert(sizeof rows / sizeof rows[0] == 63);
  std::string file;
  for (const Row& row : rows) file += std::string(row.line) + "\n";
  writeTextFile("settings.ini", file);
  readSettings();
  for (const Row& row : rows) EXPECT_EQ(row.read(), row.expected) << row.line;
  // The bishop's 303 beats the knight's 302 as the largest minor, so the limit is 2 × 905 + 2 ×
  // 101 + 303 = 2315.
  EXPECT_EQ(maxMinorValue, 303);
  EXPECT_EQ(drawMaterialLimit, 2 * 905 + 2 * 101 + 303);
}

// The cases expect the following: leading blanks, tabs and line ends are skipped; an optional sign
// is taken; digits are read up to the first other character. A blank after the sign gives 0, and
// values outside the int32_t range stop at its bounds.
TEST(ParseInteger, ReadsLikeAtoiAndSaturates) {
  const std::pair<const char*, int32_t> cases[] = {
      {"42", 42},          {"  \t+17x", 17},        {"-8 9", -8},           {"", 0},
      {"abc", 0},          {"- 5", 0},              {"\r\n12", 12},         {"007", 7},
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
  };
  // The quotes show blanks and line ends in the text of a failing case.
  for (const auto& [text, value] : cases) EXPECT_EQ(parseInteger(text), value) << '"' << text << '"';
}

namespace {

// Every numeric key whose largest value start-up accepts on any machine (the table sizes are
// bounded by the memory instead).
const char* const numericKeys[] = {
    "pawnValue", "knightValue", "bishopValue", "rookValue", "queenValue", "endgameMaterial",
    "rookOn7th", "pairOfBishops", "activeBishop", "doublePawn", "isolatedPawn", "outpost",
    "centerPawn", "weakSquare", "unprotectedPawn", "blockedCPawn", "uncastledKing",
    "noShortCastling", "noLongCastling", "missingFianchettoBishop", "rightToMove", "centeredKing",
    "kingFarFromPassedPawn", "rookBehindPassedPawn", "rookAgainstNoRook", "QNagainstQB",
    "blockedCenterPawn", "backstandingPawn", "trappedBishop", "narrowedRook", "trappedRook",
    "badBishop", "rookOnOpenLine", "rookOnHalfOpenLine", "doubledRooks", "centerControl",
    "spaceAdvantage", "pawnStormValue", "aspirationWindow", "maxCompensation", "maxExtensions",
    "fewMovesExtValue1", "fewMovesExtValue2", "selectivity1", "selectivity2", "quickPlay",
    "TBdistance", "TBCacheSize", "considerPonderTime", "weightA", "weightB", "weightC", "weightD",
    "weightE", "weightF", "weightG", "showCurrentMove", "resignValue"};

// Positions searched in turn: the start, an endgame of queen and knight against queen and
// bishop with a passer, and a rook against a bare king with a pawn.
const char* const searchedPositions[] = {"", "2q3k1/5pp1/4n3/1P6/8/2B5/5PPP/3Q2K1w",
                                         "8/5k2/8/3P4/8/8/8/4K2Rb"};

// Tells whether text ("e2e4", "b7b8q") is a legal move after the set-up of epd ("" the start).
bool isLegalMove(const std::string& epd, const std::string& text) {
  // Each call rebuilds the tables and standard chess, so no earlier call or setting shapes the
  // moves generated. A set-up that loadEPD refuses counts as no legal move.
  chess960 = 0;
  initTables();
  if (epd.empty())
    setupInitialPosition();
  else if (loadEPD(epd.c_str()) != 1)
    return false;
  static MoveList list;
  generateMoves(list);
  for (int i = 0; i < list.count; ++i) {
    const MoveRecord& move = list.moves[i];
    // This compares a prefix: "e7e8" would also match a promotion named "e7e8q".
    if (moves_test::moveName(move).substr(0, text.size()) != text) continue;
    // The generated moves may leave the mover's own king attacked. Each candidate is made, its
    // king checked and the move undone, so the next candidate starts from the same position. A
    // side of 1 is tested against black's attacks.
    const uint8_t mover = position.sideToMove;
    makeMove(move);
    const bool legal = mover == 1 ? !attackedByBlack(position.whiteKingSquare)
                                  : !attackedByWhite(position.blackKingSquare);
    unmakeMove(move);
    // Several generated moves can share the prefix; any legal one is enough.
    if (legal) return true;
  }
  return false;
}

}  // namespace

// Each numeric key at its largest value, then all of them at once: the engine stays defined
// (a sanitizer report ends it) and plays a legal move in each position under a short clock.
TEST(SettingsExtremes, LargestValuesKeepTheSearchDefinedAndLegal) {
  // One file per key, then one file with all 58 keys together: 59 files in all.
  std::vector<std::string> files;
  std::string all;
  for (const char* key : numericKeys) {
    files.push_back(std::string(key) + "=2147483647\n");
    all += files.back();
  }
  files.push_back(all);
  constexpr size_t batch = 4;   // engines that search side by side
  // 59 files in batches of 4 gives 14 full batches and a last one of 3.
  for (size_t first = 0; first < files.size(); first += batch) {
    std::vector<std::unique_ptr<Session>> engines;
    for (size_t i = first; i < files.size() && i < first + batch; ++i)
      engines.push_back(std::make_unique<Session>(
          std::initializer_list<Session::File>{{"settings.ini", files[i]}}));
    // An empty entry sends no "epd", so that engine searches the start position. Each later
    // position replaces the board the previous move left.
    for (const char* epd : searchedPositions) {
      for (auto& engine : engines) {
        if (*epd != '\0') engine->send(std::string("epd ") + epd);
        // The clock is sent again before each "go", so every search gets the same short allowance.
        engine->send("level 0 1 0");
        engine->send("time 100");
        engine->send("go");
      }
      // All engines of the batch are searching before the first answer is awaited.
      for (size_t i = 0; i < engines.size(); ++i) {
        SCOPED_TRACE(files[first + i].substr(0, 40));
        Session& engine = *engines[i];
        ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
        std::string move;
        // The scan runs back from the last line and stops at the latest line that starts with
        // "move ". The text after "move " is kept.
        for (size_t at = engine.lines().size(); at-- > 0 && move.empty();)
          if (engine.lines()[at].rfind("move ", 0) == 0) move = engine.lines()[at].substr(5);
        // Only the first word is kept, in lower case, matching the form isLegalMove compares, as
        // in "b7b8q".
        move = move.substr(0, move.find(' '));
        for (char& c : move) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Legality is judged in this test process from the same EPD, not by the engine under test.
        EXPECT_TRUE(isLegalMove(epd, move)) << epd << ": " << move;
      }
    }
    // Each engine of the batch must end with exit code 0 after "quit" before the next batch
    // starts.
    for (size_t i = 0; i < engines.size(); ++i) {
      SCOPED_TRACE(files[first + i].substr(0, 40));
      engines[i]->send("quit");
      EXPECT_EQ(engines[i]->waitForExit(30000), 0) << engines[i]->output();
    }
  }
}
