// The settings reader over a table of settings.ini files, and the shared integer reader.
#include <gtest/gtest.h>

#include "board/board.h"
#include "engine/engine.h"
#include "tests/scratch.h"

#include <climits>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Each test starts and ends from the start-up state, so values one test reads cannot leak into the
// next.
class Settings : public ::testing::Test {
protected:
  // Start-up's own order: tables from the defaults, then the path defaults.
  void SetUp() override { resetToStartUp(); }
  void TearDown() override { resetToStartUp(); }
  // Removing settings.ini first lets readSettings find no file unless a case writes one. Logging
  // is switched back on because the writeLogFile cases turn it off.
  static void resetToStartUp() {
    std::remove("settings.ini");
    initTables();
    resetSettings();
    consoleThread.setLogEnabled(1);
  }
};

// file is written verbatim as settings.ini, and check runs after readSettings has read it.
struct Case {
  const char* name;
  std::string file;
  std::function<void()> check;
};

// The masks are the table size minus one, as for power-of-two sizes: 4194304 gives 4194303.
void expectDefaults() {
  EXPECT_EQ(nHashTables, 4194304u);
  EXPECT_EQ(hashMask, 4194303u);
  EXPECT_EQ(nPawnTables, 524288u);
  EXPECT_EQ(pawnTableMask, 524287u);
  EXPECT_EQ(pawnValue, 100);
  EXPECT_EQ(knightValue, 375);
  EXPECT_EQ(queenValue, 1110);
  EXPECT_EQ(maxMinorValue, 380);
  // These numbers fit 2 × queenValue + maxMinorValue + 200: 2 × 1110 + 380 + 200 = 2800.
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
  // The pieces span 0–998, 999–1997 and 1998 onward. knightValue= at 1990 is split after
  // "knightVa", so it is never found and 375 stays.
  std::string line(2500, 'x');
  line.replace(999, 12, "pawnValue=90");            // starts the second piece
  line.replace(1990, 15, "knightValue=300");        // cut by the end of the second piece
  line.replace(2100, 13, "rookValue=600");          // inside the third piece
  return line + "\n";
}

}  // namespace

TEST_F(Settings, WithoutFileEveryDefaultStays) {
  readSettings();
  expectDefaults();
}

TEST_F(Settings, ReadsEachFileByTheKeyRules) {
  const Case cases[] = {
      {"table size rounded down", "nHashTables=1000000\nnPawnTables=1000\n", [] {
         // Sizes round down to a power of two: 1000000 gives 2^19 = 524288, and 1000 gives 512.
         EXPECT_EQ(nHashTables, 524288u);
         EXPECT_EQ(hashMask, 524287u);
         EXPECT_EQ(nPawnTables, 512u);
         EXPECT_EQ(pawnTableMask, 511u);
       }},
      {"table size one", "nHashTables=1\nnPawnTables=5000000\n", [] {
         EXPECT_EQ(nHashTables, 1u);
         EXPECT_EQ(hashMask, 0u);
         EXPECT_EQ(nPawnTables, 4194304u);
       }},
      {"table size zero refused", "nHashTables=0\nnPawnTables=abc\n", [] {
         // For table sizes, zero and text without digits both keep the default.
         EXPECT_EQ(nHashTables, 4194304u);
         EXPECT_EQ(hashMask, 4194303u);
         EXPECT_EQ(nPawnTables, 524288u);
       }},
      {"absurd table sizes", "nHashTables=-1\nnPawnTables=99999999999\n", [] {
         // 4294967295 rounds down to 2^31.
         EXPECT_EQ(nHashTables, 2147483648u);   // -1 read as unsigned
         EXPECT_EQ(hashMask, 2147483647u);
         EXPECT_EQ(nPawnTables, 1073741824u);   // saturated to 2^31 - 1, rounded down
       }},
      {"negative piece value refused", "pawnValue=-5\n", [] {
         EXPECT_EQ(pawnValue, 100);
         EXPECT_EQ(pieceValue[whitePawn], 100);
       }},
      {"piece value without digits is 0", "pawnValue=abc\nrookValue=\n", [] {
         // Text without digits reads as 0 and is accepted, unlike -5. Both colours' entries in
         // pieceValue follow the new value.
         EXPECT_EQ(pawnValue, 0);
         EXPECT_EQ(pieceValue[whitePawn], 0);
         EXPECT_EQ(pieceValue[blackPawn], 0);
         EXPECT_EQ(rookValue, 0);
         EXPECT_EQ(pieceValue[blackRook], 0);
       }},
      {"queen value feeds the draw limit", "queenValue=1000\n", [] {
         EXPECT_EQ(pieceValue[whiteQueen], 1000);
         // 2 × 1000 + 380 + 200 = 2580.
         EXPECT_EQ(drawMaterialLimit, 2580);
       }},
      {"knight value feeds the largest minor", "knightValue=400\n", [] {
         EXPECT_EQ(pieceValue[blackKnight], 400);
         // 400 replaces 380 as the largest minor, so the limit is 2 × 1110 + 400 + 200 = 2820.
         EXPECT_EQ(maxMinorValue, 400);
         EXPECT_EQ(drawMaterialLimit, 2820);
       }},
      {"key inside a longer line", "   some text knightValue=300 and more\n", [] {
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
         // Once pawnValue= is taken from the line (its text, tValue, gives 0), the joined rest
         // "knightValue=300" is read as a key.
         EXPECT_EQ(pawnValue, 0);
         EXPECT_EQ(knightValue, 300);
       }},
      {"keys are case-sensitive and take no blank", "PawnValue=90\npawnValue =80\n", [] {
         // Neither line matches exactly, so the default stays.
         EXPECT_EQ(pawnValue, 100);
       }},
      {"centerPawn= is not found in blockedCenterPawn=", "blockedCenterPawn=30\n", [] {
         EXPECT_EQ(blockedCenterPawn, 30);
         // The key must not be taken from inside a longer key.
         EXPECT_EQ(centerPawn, 12);
       }},
      {"CRLF lines and remarks after numbers", "rookOn7th= 24 remark\r\nbadBishop=33\r\n", [] {
         // parseInteger skips the leading blank and stops at the remark and at \r.
         EXPECT_EQ(rookOn7th, 24);
         EXPECT_EQ(badBishop, 33);
       }},
      {"quickPlay and showCurrentMove", "quickPlay=-3\nshowCurrentMove=-1\nresignValue=-9\n", [] {
         // quickPlay and resignValue refuse negatives and end as 0, while showCurrentMove accepts
         // -1.
         EXPECT_EQ(quickPlay, 0);
         EXPECT_EQ(showCurrentMove, -1);
         EXPECT_EQ(resignValue, 0);
       }},
      {"numbers saturate", "endgameMaterial=99999999999\nTBCacheSize=-99999999999\n", [] {
         EXPECT_EQ(endgameMaterial, INT32_MAX);
         // -99999999999 saturates to INT32_MIN, which is refused, so the default cache size stays.
         EXPECT_EQ(TBCacheSize, 33554432);
       }},
      {"path loses its line end only", "TBPath=D:/tb\r\nbookFile= my book.bkt  \n", [] {
         EXPECT_STREQ(TBPath, "D:/tb");
         // Only \r and \n are dropped. Blanks at either end stay part of the path.
         EXPECT_STREQ(bookFile, " my book.bkt  ");
       }},
      {"empty path", "bookFile=\n", [] { EXPECT_STREQ(bookFile, ""); }},
      {"path takes the rest of the line, keys included", "TBPath=D:/tb bookFile=x.bkt\n", [] {
         // Each key is searched on its own, so the same line sets both paths.
         EXPECT_STREQ(TBPath, "D:/tb bookFile=x.bkt");
         EXPECT_STREQ(bookFile, "x.bkt");
       }},
      {"over-long path is cut to 255 characters", "bookFile=" + std::string(400, 'p') + "\n", [] {
         EXPECT_EQ(std::string(bookFile), std::string(255, 'p'));
       }},
      {"NUL ends the text of a line", std::string("pawnValue=90\0knightValue=300\n", 29), [] {
         EXPECT_EQ(pawnValue, 90);
         EXPECT_EQ(knightValue, 375);
       }},
      {"long line read in pieces of 999", longLine(), [] {
         EXPECT_EQ(pawnValue, 90);
         EXPECT_EQ(knightValue, 375);
         EXPECT_EQ(rookValue, 600);
       }},
      {"writeLogFile=0 switches the log off", "writeLogFile=0\n", [] {
         EXPECT_EQ(consoleThread.logEnabled, 0);
       }},
      {"writeLogFile with a word", "writeLogFile=no\n", [] { EXPECT_EQ(consoleThread.logEnabled, 0); }},
      {"writeLogFile empty", "writeLogFile=", [] { EXPECT_EQ(consoleThread.logEnabled, 0); }},
      {"writeLogFile=1 keeps it on", "writeLogFile=1\n", [] { EXPECT_EQ(consoleThread.logEnabled, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting before each case restores every value the previous case changed.
    resetToStartUp();
    writeTextFile("settings.ini", c.file);
    readSettings();
    c.check();
  }
}

TEST(ParseInteger, ReadsLikeAtoiAndSaturates) {
  const std::pair<const char*, int32_t> cases[] = {
      {"42", 42},          {"  \t+17x", 17},        {"-8 9", -8},           {"", 0},
      {"abc", 0},          {"- 5", 0},              {"\r\n12", 12},         {"007", 7},
      {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
      {"-99999999999999999999", INT32_MIN},
  };
  // Leading white space, \r\n included, is skipped. A sign must touch the digits ("- 5" is 0),
  // reading stops at the first non-digit, and results clamp to the int32_t limits.
  for (const auto& [text, value] : cases) EXPECT_EQ(parseInteger(text), value) << '"' << text << '"';
}
