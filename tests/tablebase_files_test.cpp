// Probing the installed endgame tables (Debian's gaviotatb, 3 men): the access component's
// folder list and tables, the values it gives, the engine's scores and tablebase counts through
// the real binary, and odd positions that must yield no value and never crash.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "tablebase/access.h"
#include "tablebase/tablebase.h"
#include "tests/scratch.h"
#include "tests/search_fixture.h"
#include "tests/session.h"

namespace {

using namespace searchtest;

// Debian's tables, the same five materials in every folder, compressed four ways.
const std::string installedTables = "/usr/share/gaviotatb/gtb4";
const std::string otherCompression = "/usr/share/gaviotatb/gtb1";
constexpr int32_t installedTableCount = 5;   // KBK KNK KPK KQK KRK

// Positions whose distances the installed tables give (plies to mate from the side to move's
// view: odd, it mates; even, it is mated; -1 a draw).
struct KnownPosition {
  const char* name;
  const char* text;
  int plies;
};
const KnownPosition knownPositions[] = {
    {"KQK, White mates", "8/8/4k3/8/8/8/7Q/1K6w", 17},
    {"KQK, Black is mated", "8/8/4k3/8/8/8/7Q/1K6b", 18},
    {"KQK colours exchanged, Black mates", "1k6/7q/8/8/8/4K3/8/8b", 17},
    {"KQK colours exchanged, White is mated", "1k6/7q/8/8/8/4K3/8/8w", 18},
    {"KRK, White mates", "8/8/3k4/8/7R/8/2K5/8w", 25},
    {"KRK, Black is mated", "8/8/3k4/8/7R/8/2K5/8b", 26},
    {"KRK colours exchanged, Black mates", "8/2k5/8/7r/8/3K4/8/8b", 25},
    {"KRK colours exchanged, White is mated", "8/2k5/8/7r/8/3K4/8/8w", 26},
    {"KPK win", "4k3/8/4K3/4P3/8/8/8/8w", 21},
    {"KPK win, Black to move", "4k3/8/4K3/4P3/8/8/8/8b", 24},
    {"KPK with a Black pawn", "8/8/8/8/8/8/4p3/K6kb", 15},
    {"KPK draw", "k7/8/8/P1K5/8/8/8/8w", -1},
};

// The score of a position at the root that the tables' distance gives.
int32_t rootScoreOf(int plies) {
  if (plies < 0) return 0;
  return plies % 2 == 1 ? 30000 - plies : plies - 30000;
}

class TablebaseFiles : public SearchTest {
protected:
  void TearDown() override {
    tableFileAccess.tbInitialise("");   // forget the tables: later tests search without them
    SearchTest::TearDown();
  }
  void useInstalledTables() {
    ASSERT_EQ(installedTableCount, tableFileAccess.tbInitialise(installedTables.c_str()))
        << "the tables of Debian's package gaviotatb belong in " << installedTables;
  }
};

TEST_F(TablebaseFiles, FolderListsAreSplitAtCommasAndSemicolons) {
  struct Case {
    std::string paths;
    int32_t tables;
  };
  const Case cases[] = {
      {"E:/TBs", 0},
      {"", 0},
      {" , ;", 0},
      {installedTables, installedTableCount},
      {"/no/such/folder," + installedTables, installedTableCount},
      {"/no/such/folder;" + installedTables + ";/neither", installedTableCount},
      {" " + installedTables + " ", installedTableCount},
      {installedTables + "," + installedTables, installedTableCount},
      {otherCompression, installedTableCount},
      {otherCompression + ";" + installedTables, installedTableCount},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tables, tableFileAccess.tbInitialise(c.paths.c_str())) << "\"" << c.paths << "\"";
    // Whatever was registered answers a probe; nothing else does.
    setUpPosition("8/8/4k3/8/8/8/7Q/1K6w");
    int32_t score = 0;
    EXPECT_EQ(c.tables > 0, probeTablebases(0, &score)) << "\"" << c.paths << "\"";
  }
}

// A material signature and the sign of the id the access component finds for it.
struct MaterialCase {
  const char* name;
  uint32_t signature[tbSignatureEntries];
  int sign;   // of the id: 1 as it stands, -1 colours exchanged, 0 none
};

int signOf(int32_t id) { return (id > 0) - (id < 0); }

TEST_F(TablebaseFiles, TablesAreFoundForTheirMaterialOrItsColoursExchanged) {
  useInstalledTables();
  const MaterialCase cases[] = {
      {"KQK", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, 1},
      {"KNK", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"KPK", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"K against KR", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, -1},
      {"K against KB", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, -1},
      {"KK, no such table", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"KRKR, more men than installed", {0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 0},
      {"four pawns", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
  };
  for (const MaterialCase& c : cases) {
    const int32_t id = tableFileAccess.tbFindTable(c.signature);
    EXPECT_EQ(c.sign, signOf(id)) << c.name;
    if (id == 0) continue;
    const int32_t table = id < 0 ? -id : id;
    EXPECT_TRUE(tableFileAccess.tbIsAvailable(table, 0)) << c.name;
    EXPECT_TRUE(tableFileAccess.tbIsAvailable(table, 1)) << c.name;
    EXPECT_NE(nullptr, tableFileAccess.tbIndexFunction(table, 0)) << c.name;
  }
  EXPECT_FALSE(tableFileAccess.tbIsAvailable(installedTableCount + 1, 0));
  EXPECT_FALSE(tableFileAccess.tbIsAvailable(1, 2));
  EXPECT_EQ(nullptr, tableFileAccess.tbIndexFunction(0, 0));
  EXPECT_EQ(tbNoValue, tableFileAccess.tbProbe(installedTableCount + 1, 0, 0));
}

// The registry goes by the files' names: up to five men, up to three of one kind. The files
// are copies of an installed table, so that the library starts on the folder.
TEST_F(TablebaseFiles, NamesOfUpToFiveMenWithUpToThreeOfAKindAreRegistered) {
  const std::string folder = makeScratchDirectory();
  const std::string table = readTextFile(installedTables + "/kqk.gtb.cp4");
  ASSERT_FALSE(table.empty());
  for (const char* name : {"krpkr.gtb.cp4", "kbnk.gtb.cp4", "kpppk.gtb.cp4", "kppppk.gtb.cp4", "krpkrp.gtb.cp4"})
    writeTextFile(folder + "/" + name, table);
  EXPECT_EQ(3, tableFileAccess.tbInitialise(folder.c_str()));
  const MaterialCase cases[] = {
      {"KRPKR", {1, 0, 0, 1, 0, 0, 0, 0, 1, 0}, 1},
      {"KR against KRP", {0, 0, 0, 1, 0, 1, 0, 0, 1, 0}, -1},
      {"KBNK", {0, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"three pawns", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"K against three pawns", {0, 0, 0, 0, 0, 3, 0, 0, 0, 0}, -1},
      {"four pawns", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"KNK, which four pawns must not alias", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"KRPKRP, six men", {1, 0, 0, 1, 0, 1, 0, 0, 1, 0}, 0},
  };
  for (const MaterialCase& c : cases)
    EXPECT_EQ(c.sign, signOf(tableFileAccess.tbFindTable(c.signature))) << c.name;
  tableFileAccess.tbInitialise("");
  removeScratchDirectory(folder);
}

TEST_F(TablebaseFiles, ProbesGiveTheTablesDistancesForEitherColourAndSideToMove) {
  useInstalledTables();
  for (const KnownPosition& known : knownPositions) {
    setUpPosition(known.text);
    for (int32_t ply : {0, 5}) {
      tbProbes = tbHits = 0;
      int32_t score = 0;
      ASSERT_TRUE(probeTablebases(ply, &score)) << known.name;
      const int32_t expected = rootScoreOf(known.plies);
      EXPECT_EQ(expected > 0 ? expected - ply : expected < 0 ? expected + ply : 0, score) << known.name;
      EXPECT_EQ(1, tbHits);
      EXPECT_EQ(1, tbProbes);
    }
  }
  // Mated and stalemated already.
  setUpPosition("6k1/6Q1/6K1/8/8/8/8/8b");
  int32_t score = 0;
  ASSERT_TRUE(probeTablebases(3, &score));
  EXPECT_EQ(3 - 30000, score);
  setUpPosition("7k/5K2/6Q1/8/8/8/8/8b");
  score = 1;
  ASSERT_TRUE(probeTablebases(3, &score));
  EXPECT_EQ(0, score);
}

TEST_F(TablebaseFiles, ACacheOfAnySizeOrNoneStillAnswers) {
  for (int32_t cacheSize : {0, 4096, 33554432}) {
    resetSettings();
    std::snprintf(TBPath, pathBufferSize, "%s", installedTables.c_str());
    TBCacheSize = cacheSize;
    initTablebases();
    setUpPosition("8/8/3k4/8/7R/8/2K5/8w");
    int32_t score = 0;
    ASSERT_TRUE(probeTablebases(0, &score)) << cacheSize;
    EXPECT_EQ(30000 - 25, score) << cacheSize;
  }
}

// ---- Odd positions, also under the sanitizers ---------------------------------------------------

class TablebaseRobust : public TablebaseFiles {};

TEST_F(TablebaseRobust, ImpossiblePositionsGiveNoValueAndSearchCleanly) {
  useInstalledTables();
  struct Case {
    const char* name;
    const char* whiteMen;
    const char* blackMen;
    uint8_t sideToMove;
  };
  const Case cases[] = {
      {"pawn on the last rank", "Ke1 Pe8", "Ka8", 1},
      {"pawn on the first rank", "Ka1 Pe1", "Kh8", 0},
      {"Black pawn on the first rank", "Ka1", "Kh8 Pc1", 0},
      {"side not to move in check", "Ke1 Qe2", "Ke8", 1},
      {"kings side by side", "Ke4", "Ke5 Nh8", 0},
      {"no White king", "Qd1", "Ke8", 1},
      {"no Black king", "Ke1 Rd1", "", 0},
      {"no king at all", "Pd4", "Nf6", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editPosition(c.whiteMen, c.blackMen, c.sideToMove);
    tbProbes = tbHits = 0;
    int32_t score = 12345;
    EXPECT_FALSE(probeTablebases(1, &score));
    EXPECT_EQ(12345, score);
    EXPECT_EQ(0, tbHits);
    const Position before = position;
    searchFixedDepthForTest(6, nullptr, nullptr);
    EXPECT_EQ(0, std::memcmp(&before, &position, sizeof before));
  }
}

TEST(TablebaseSessionRobust, EditedImpossiblePositionsThroughTheBinary) {
  Session engine({{"settings.ini", "TBPath=" + installedTables + "\nwriteLogFile=0\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.send("xboard");
  // Without a White king the engine does not search; it goes on reading commands.
  for (const char* line : {"edit", "#", "Qd1", "c", "Ke8", ".", "sd 6", "go"}) engine.send(line);
  // A pawn on the last rank is searched; the tables answer no position with it.
  for (const char* line : {"edit", "#", "Ke1", "Pe8", "c", "Ka8", ".", "sd 6", "go"}) engine.send(line);
  EXPECT_TRUE(engine.waitForMatch(" tb=0/[1-9][0-9]*$", shortSearchCpu)) << engine.output();
  ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

// ---- Through the real binary ----------------------------------------------------------------------

const std::regex thinkingLine("^([0-9]+) (-?[0-9]+) [0-9]+ [0-9]+ .* tb=([0-9]+)/([0-9]+)$");

// The fields of the last thinking line before the search's "move" line.
struct LastThinking {
  int depth = 0, score = 0, hits = 0, probes = 0;
};

// The last thinking line of the search that ended with the last "move" line so far.
LastThinking lastThinkingOfLastSearch(const std::vector<std::string>& lines) {
  size_t moveAt = lines.size() - 1;
  while (lines[moveAt].rfind("move ", 0) != 0) --moveAt;
  size_t searchStart = moveAt;
  while (searchStart > 0 && lines[searchStart - 1].rfind("move ", 0) != 0) --searchStart;
  LastThinking last;
  for (size_t i = searchStart; i < moveAt; ++i) {
    std::smatch fields;
    if (!std::regex_match(lines[i], fields, thinkingLine)) continue;
    last = {std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3]), std::stoi(fields[4])};
  }
  return last;
}

TEST(TablebaseSession, TheEngineScoresTheTablesMateDistance) {
  Session engine({{"settings.ini", "TBPath=" + installedTables + "\nwriteLogFile=0\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.send("xboard");
  for (const KnownPosition& known : knownPositions) {
    SCOPED_TRACE(known.name);
    engine.send("epd");
    engine.send(known.text);
    engine.send("sd 6");
    engine.send("go");
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    const LastThinking last = lastThinkingOfLastSearch(engine.lines());
    EXPECT_EQ(6, last.depth);
    EXPECT_EQ(rootScoreOf(known.plies), last.score);
    EXPECT_GT(last.hits, 0);
    EXPECT_LE(last.hits, last.probes);
  }
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

// Returns every "Tablebaserate" line's hits and probes of a console dialogue.
std::vector<std::pair<int, int>> tablebaseRates(const std::vector<std::string>& lines) {
  std::vector<std::pair<int, int>> rates;
  const std::regex rate("^Tablebaserate: ([0-9]+)/([0-9]+)$");
  for (const std::string& line : lines) {
    std::smatch fields;
    if (std::regex_match(line, fields, rate)) rates.emplace_back(std::stoi(fields[1]), std::stoi(fields[2]));
  }
  return rates;
}

TEST(TablebaseSession, ConsoleRateCountsHitsAndProbes) {
  struct Case {
    const char* name;
    std::string paths;   // "" keeps the default
    const char* text;
    bool hits, probes;   // whether the last line's numbers are above 0
  };
  const Case cases[] = {
      {"tables behind a missing folder", "/no/such/folder," + installedTables, "8/8/3k4/8/7R/8/2K5/8w", true, true},
      {"default folder", "", "8/8/3k4/8/7R/8/2K5/8w", false, true},
      {"seven men", installedTables, "8/8/3k4/8/7R/8/1PPPPK2/8w", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string settings = "writeLogFile=0\n";
    if (!c.paths.empty()) settings += "TBPath=" + c.paths + "\n";
    Session engine({{"settings.ini", settings}});
    ASSERT_TRUE(engine.waitForLine("-white to move"));
    engine.send("epd");
    engine.send(c.text);
    engine.send("sd 6");
    engine.send("go");
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    const std::vector<std::pair<int, int>> rates = tablebaseRates(engine.lines());
    ASSERT_FALSE(rates.empty());
    const auto [hits, probes] = rates.back();
    EXPECT_EQ(c.hits, hits > 0) << hits << "/" << probes;
    EXPECT_EQ(c.probes, probes > 0) << hits << "/" << probes;
    EXPECT_LE(hits, probes);
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
}

// ---- Files that are no sound tables, also under the sanitizers ------------------------------------

// A fixture file of a table folder: its name and bytes, or a FIFO of that name.
struct TableFixture {
  std::string name;
  std::string bytes;
  bool fifo = false;
};

// Makes a fresh folder holding copies of the installed tables and the fixture files (one named
// like an installed table takes its copy's place) and returns its path.
std::string tableFolderWith(const std::vector<TableFixture>& fixtures) {
  const std::string folder = makeScratchDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(installedTables))
    std::filesystem::copy_file(entry.path(), folder + "/" + entry.path().filename().string());
  for (const TableFixture& fixture : fixtures) {
    const std::string path = folder + "/" + fixture.name;
    std::filesystem::remove(path);
    if (fixture.fifo)
      mkfifo(path.c_str(), 0600);
    else
      writeTextFile(path, fixture.bytes);
  }
  return folder;
}

// The first bytes of an installed table.
std::string installedTableBytes(const char* name, size_t bytes) {
  return readTextFile(installedTables + "/" + name).substr(0, bytes);
}

const std::string ffBytes(64, '\xff');   // 64 bytes of 0xFF, named like a table nobody installed

TEST_F(TablebaseRobust, FilesThatAreNoSoundTablesAreLeftOutAndTheOthersStillAnswer) {
  struct Case {
    const char* name;
    TableFixture fixture;
    int32_t tables;
    uint32_t signature[tbSignatureEntries];   // the fixture's material: no table for it
    const char* otherPosition;                // a position of a table that stays
  };
  const Case cases[] = {
      {"64 bytes of 0xFF", {"kqkr.gtb.cp4", ffBytes}, 5, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, "8/8/3k4/8/7R/8/2K5/8w"},
      {"a table cut short", {"krk.gtb.cp4", installedTableBytes("krk.gtb.cp4", 5000)}, 4,
       {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "8/8/4k3/8/8/8/7Q/1K6w"},
      {"a table cut inside its header", {"krk.gtb.cp4", installedTableBytes("krk.gtb.cp4", 44)}, 4,
       {0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, "8/8/4k3/8/8/8/7Q/1K6w"},
      {"an empty file", {"kqk.gtb.cp4", ""}, 4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "8/8/3k4/8/7R/8/2K5/8w"},
      {"a text file", {"kqk.gtb.cp4", "not a table\n"}, 4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}, "8/8/3k4/8/7R/8/2K5/8w"},
      {"a FIFO", {"kqkr.gtb.cp4", "", true}, 5, {0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, "8/8/4k3/8/8/8/7Q/1K6w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = tableFolderWith({c.fixture});
    EXPECT_EQ(c.tables, tableFileAccess.tbInitialise(folder.c_str()));
    EXPECT_EQ(0, tableFileAccess.tbFindTable(c.signature));
    setUpPosition(c.otherPosition);
    int32_t score = 0;
    EXPECT_TRUE(probeTablebases(0, &score));
    EXPECT_NE(0, score);
    // The search over the left-out material finds no table and ends cleanly.
    setUpPosition("8/8/3k4/8/8/8/1Q6/1K2r3w");
    tbHits = 0;
    searchFixedDepthForTest(5, nullptr, nullptr);
    EXPECT_EQ(0, tbHits);
    tableFileAccess.tbInitialise("");
    removeScratchDirectory(folder);
  }
}

// A little-endian field of a table file, read or written in place.
struct FileField {
  size_t at;
  int bytes;
  uint64_t value;
};

uint64_t fieldOf(const std::string& file, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(file[at + i]);
  return value;
}

void writeField(std::string& file, const FileField& field) {
  for (int i = 0; i < field.bytes; ++i) file[field.at + i] = static_cast<char>(field.value >> (8 * i));
}

// Each rule of the header check alone: a copy of an installed table with one field broken (two
// where the blocks' start is given twice) is left out, while the same bytes unbroken, under
// another material's name in the same folder, are registered.
TEST_F(TablebaseRobust, EachBrokenHeaderRuleAloneLeavesTheFileOut) {
  const std::string sound = readTextFile(installedTables + "/kbk.gtb.cp4");
  // The layout the breaks rely on: blocks of 16384 bytes, then the offsets of four blocks and
  // of the file's end at bytes 40 to 59, the first block at byte 60.
  ASSERT_EQ(16384u, fieldOf(sound, 8, 8));
  ASSERT_EQ(60u, fieldOf(sound, 32, 4));
  ASSERT_EQ(60u, fieldOf(sound, 40, 4));
  ASSERT_EQ(sound.size(), fieldOf(sound, 56, 4));
  const uint64_t size = sound.size();
  const uint64_t secondOffset = fieldOf(sound, 44, 4);
  struct Case {
    const char* name;
    std::vector<FileField> fields;
    size_t keptBytes = 0;   // the copy is cut to so many bytes; 0 keeps it whole
  };
  const Case cases[] = {
      {"block size 0", {{8, 8, 0}}},
      {"block size beyond 1 MiB", {{8, 8, (1u << 20) + 1}}},
      {"block size in the upper half of its 8 bytes", {{8, 8, (uint64_t{1} << 32) + 16384}}},
      {"blocks start off the offsets' 4-byte steps, the first offset with them", {{32, 4, 57}, {40, 4, 57}}},
      {"first offset past the blocks' start", {{40, 4, 64}}},
      {"offsets falling", {{48, 4, secondOffset - 1}}},
      {"last offset one past the file's end", {{56, 4, size + 1}}},
      {"last offset one short of the file's end", {{56, 4, size - 1}}},
      // The file-size floor and the blocks' start floor each imply the other: one case for both.
      {"one offset and no block", {{32, 4, 44}, {40, 4, 44}}, 44},
  };
  const uint32_t brokenMaterial[tbSignatureEntries] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0};   // KBK
  const uint32_t soundMaterial[tbSignatureEntries] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0};    // KBBK
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string broken = sound;
    for (const FileField& field : c.fields) writeField(broken, field);
    if (c.keptBytes != 0) broken.resize(c.keptBytes);
    const std::string folder = makeScratchDirectory();
    writeTextFile(folder + "/kbk.gtb.cp4", broken);
    writeTextFile(folder + "/kbbk.gtb.cp4", sound);
    EXPECT_EQ(1, tableFileAccess.tbInitialise(folder.c_str()));
    EXPECT_EQ(0, tableFileAccess.tbFindTable(brokenMaterial));
    EXPECT_LT(0, tableFileAccess.tbFindTable(soundMaterial));
    tableFileAccess.tbInitialise("");
    removeScratchDirectory(folder);
  }
}

TEST(TablebaseSessionRobust, TheReproducedCorruptTableFolderStartsAndSearches) {
  // What was found to crash: a folder holding only a 64-byte table of 0xFF bytes.
  const std::string folder = makeScratchDirectory();
  writeTextFile(folder + "/kqkr.gtb.cp4", ffBytes);
  Session engine({{"settings.ini", "nHashTables=4096\nnPawnTables=4096\nTBPath=" + folder + "\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  for (const char* line : {"xboard", "protover 2", "new", "force", "epd", "8/8/8/3k4/8/8/1Q6/1K2r3w", "sd 6", "go"})
    engine.send(line);
  EXPECT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
  removeScratchDirectory(folder);
}

TEST(TablebaseSessionRobust, BrokenFilesBesideSoundTablesLeaveTheSoundOnesProbed) {
  const std::string folder = tableFolderWith({{"kqkr.gtb.cp4", ffBytes},
                                              {"krk.gtb.cp4", installedTableBytes("krk.gtb.cp4", 5000)},
                                              {"kbk.gtb.cp4", ""}});
  Session engine({{"settings.ini", "nHashTables=4096\nnPawnTables=4096\nTBPath=" + folder + "\n"}});
  ASSERT_TRUE(engine.waitForLine("-white to move"));
  engine.send("xboard");
  struct Case {
    const char* text;
    bool hits;
  };
  const Case cases[] = {
      {"8/8/8/3k4/8/8/1Q6/1K2r3w", false},   // KQKR: the 0xFF file
      {"8/8/3k4/8/7R/8/2K5/8w", false},      // KRK: cut short
      {"8/8/4k3/8/8/8/7Q/1K6w", true},       // KQK: sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* line : {"new", "force", "epd", c.text, "sd 6", "go"}) engine.send(line);
    ASSERT_TRUE(engine.waitForMatch("^move ", shortSearchCpu)) << engine.output();
    EXPECT_EQ(c.hits, lastThinkingOfLastSearch(engine.lines()).hits > 0);
  }
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
  removeScratchDirectory(folder);
}

// Returns the engines' link folders under /tmp whose links lead into tables: those of an engine
// reading that folder, never another process's.
std::vector<std::string> linkFoldersInto(const std::string& tables) {
  std::vector<std::string> found;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/tmp", error); !error && entry != std::filesystem::directory_iterator();
       entry.increment(error)) {
    if (entry->path().filename().string().rfind("tovik-tables-", 0) != 0) continue;
    std::error_code linkError;
    for (std::filesystem::directory_iterator link(entry->path(), linkError);
         !linkError && link != std::filesystem::directory_iterator(); link.increment(linkError)) {
      std::error_code readError;
      if (std::filesystem::read_symlink(link->path(), readError).parent_path() == tables) {
        found.push_back(entry->path().string());
        break;
      }
    }
  }
  return found;
}

// Interfaces end a slow engine with SIGTERM, a closed terminal sends SIGHUP, a crashed interface
// closes the engine's output: the folder of links to the sound tables goes as it does on "quit"
// and at the end of input, and a signal still ends the engine as its default action would (a
// closed output as SIGPIPE would). A hang-up that the engine was started to ignore (nohup) stays
// ignored.
TEST(TablebaseSessionRobust, EndingSignalsAndQuitLeaveNoLinkFolder) {
  enum class End { signal, quit, closeInput, closeOutput };
  struct Case {
    const char* name;
    End end;
    int signalNumber;     // for End::signal
    bool searching;       // the end comes during a search
    bool hangupIgnored;   // started with SIGHUP ignored: the engine goes on after it, then quits
    int exitCode;
  };
  const Case cases[] = {
      {"SIGTERM", End::signal, SIGTERM, false, false, 128 + SIGTERM},
      {"SIGHUP", End::signal, SIGHUP, false, false, 128 + SIGHUP},
      {"SIGTERM while searching", End::signal, SIGTERM, true, false, 128 + SIGTERM},
      {"SIGHUP ignored at start", End::signal, SIGHUP, false, true, 0},
      {"quit", End::quit, 0, false, false, 0},
      {"end of input", End::closeInput, 0, false, false, 0},
      {"output closed", End::closeOutput, 0, false, false, 128 + SIGPIPE},
      {"output closed while searching", End::closeOutput, 0, true, false, 128 + SIGPIPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tables = tableFolderWith({{"kqkr.gtb.cp4", ffBytes}});
    SessionOptions options;
    options.hangupIgnored = c.hangupIgnored;
    Session engine({{"settings.ini", "TBPath=" + tables + "\nwriteLogFile=0\n"}}, options);
    engine.send("xboard");
    engine.send("protover 2");
    ASSERT_TRUE(engine.waitForMatch("^feature ")) << engine.output();
    const std::vector<std::string> folders = linkFoldersInto(tables);
    ASSERT_EQ(1u, folders.size());
    if (c.searching) {
      engine.send("post");
      engine.send("sd 40");
      engine.send("go");
      ASSERT_TRUE(engine.waitForMatch("^[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ ", shortSearchCpu)) << engine.output();
    }
    switch (c.end) {
      case End::signal:
        engine.sendSignal(c.signalNumber);
        if (c.hangupIgnored) {
          engine.send("protover 2");
          EXPECT_TRUE(engine.waitForMatch("^feature ")) << engine.output();
          engine.send("quit");
        }
        break;
      case End::quit: engine.send("quit"); break;
      case End::closeInput: engine.closeInput(); break;
      case End::closeOutput:
        engine.closeOutput();
        engine.send(c.searching ? "?" : "xboard");   // something the engine answers
        break;
    }
    EXPECT_EQ(c.exitCode, engine.waitForExit());
    // Dead by the signal itself, as its parent (an interface, a shell) sees it, not by an exit
    // code that only looks like one.
    EXPECT_EQ(c.exitCode > 128 ? c.exitCode - 128 : 0, engine.terminationSignal());
    EXPECT_FALSE(std::filesystem::exists(folders[0])) << folders[0];
    EXPECT_TRUE(linkFoldersInto(tables).empty());
    std::error_code ignored;
    std::filesystem::remove_all(folders[0], ignored);   // this engine's, should it be left
    removeScratchDirectory(tables);
  }
}

}  // namespace
