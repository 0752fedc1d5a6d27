// The engine's side of tablebase probing against a double of the access component that records
// what it is handed: the conversion of stored values, the position in the component's terms,
// the refusals, start-up, and where alphaBeta probes.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/settings.h"
#include "tablebase/access.h"
#include "tablebase/tablebase.h"
#include "tests/search_fixture.h"

namespace {

using namespace searchtest;

using SquareList = std::array<uint32_t, tbListEntries>;

// The only index fakeIndexOf ever returns; the probe entry must receive exactly this value, which
// shows the engine hands the index function's result straight to the probe.
constexpr uint64_t fakeIndex = 0x123456789aULL;

// What the double answers and what it was handed.
struct FakeComponent {
  int32_t tables = 0;           // tbInitialise's result
  // A negative id stands for a table stored with the colours exchanged; the engine then calls the
  // later entries with the id's absolute value and the side flipped.
  int32_t id = 0;               // tbFindTable's result
  bool available = true;
  bool hasIndexFunction = true;
  // Defaults to tbNoValue, so a probe that reaches the component without a value set by the test
  // gives no answer.
  int32_t value = tbNoValue;

  // The call counts show how far down the chain of find, available, index function and probe the
  // engine got before it stopped.
  int initialiseCalls = 0, cacheCalls = 0, findCalls = 0, availableCalls = 0, indexCalls = 0, probeCalls = 0;
  std::string paths;
  size_t cacheBytes = 0;
  std::array<uint32_t, tbSignatureEntries> signature{};
  // The sides start at -1 so that an entry never called can be told apart from one called with
  // side 0.
  int32_t availableId = 0, availableSide = -1, indexId = 0, indexSide = -1, probeId = 0, probeSide = -1;
  SquareList firstList{}, secondList{};
  // invert starts at 9, neither 0 nor 1, so a case whose index function was never called cannot
  // pass by accident.
  uint32_t enPassant = 0, invert = 9;
  uint64_t probedIndex = 0;
};

// fakeIndexOf and the lambdas capture nothing, so they reach the recorded state through this one
// global; each test resets it before probing.
FakeComponent fake;

// Copies both whole lists so tests can compare every slot, the unused zero slots included.
uint64_t fakeIndexOf(const uint32_t* first, const uint32_t* second, uint32_t enPassant, uint32_t invert) {
  for (int i = 0; i < tbListEntries; ++i) {
    fake.firstList[i] = first[i];
    fake.secondList[i] = second[i];
  }
  fake.enPassant = enPassant;
  fake.invert = invert;
  return fakeIndex;
}

// Aggregate initialisation fills TablebaseAccess's members in declaration order, so these entries
// must keep the order initialise, cache, find, available, index function, probe.
const TablebaseAccess fakeAccess = {
    [](const char* paths) {
      ++fake.initialiseCalls;
      fake.paths = paths;
      return fake.tables;
    },
    [](void* buffer, size_t bytes) {
      ++fake.cacheCalls;
      // The double frees what it is given, so the engine's cache buffer must come from the malloc
      // family; a null buffer is recorded as 0 bytes.
      fake.cacheBytes = buffer != nullptr ? bytes : 0;
      std::free(buffer);
    },
    [](const uint32_t* signature) {
      ++fake.findCalls;
      for (int i = 0; i < tbSignatureEntries; ++i) fake.signature[i] = signature[i];
      return fake.id;
    },
    [](int32_t id, int32_t side) {
      ++fake.availableCalls;
      fake.availableId = id;
      fake.availableSide = side;
      return fake.available;
    },
    [](int32_t id, int32_t side) -> TbIndexFunction {
      ++fake.indexCalls;
      fake.indexId = id;
      fake.indexSide = side;
      return fake.hasIndexFunction ? fakeIndexOf : nullptr;
    },
    [](int32_t id, int32_t side, uint64_t index) {
      ++fake.probeCalls;
      fake.probeId = id;
      fake.probeSide = side;
      fake.probedIndex = index;
      return fake.value;
    },
};

class TablebaseProbe : public SearchTest {
protected:
  void SetUp() override {
    SearchTest::SetUp();
    fake = FakeComponent{};
    // Installs the double for the test; TearDown restores tableFileAccess so later tests reach the
    // real tables again.
    tablebaseAccess = fakeAccess;
    // Zeroed because each test asserts exact probe and hit counts.
    tbProbes = tbHits = 0;
  }
  void TearDown() override {
    tablebaseAccess = tableFileAccess;
    SearchTest::TearDown();
  }
};

// Fills a square list from (slot, square) pairs; every other slot stays 0.
SquareList listOf(std::initializer_list<std::pair<int, uint32_t>> men) {
  SquareList list{};
  for (const auto& [slot, square] : men) list[slot] = square;
  return list;
}

// A stored win of 32767 - m is a mate in 2m - 1 plies and a loss of m - 32766 a mate in 2m plies,
// both counted from the probed node; adding ply gives the root distance d, scored 30000 - d or d -
// 30000. For example, 32767 - 8 at ply 9: 15 + 9 = 24, so the score is 30000 - 24. Draws stay 0 at
// any ply.
TEST(TablebaseConversion, StoredValuesBecomeMateScoresRelativeToTheRoot) {
  struct Case {
    int32_t value, ply, score;
  };
  const Case cases[] = {
      {0, 1, 0},                     {0, 40, 0},
      {32767 - 1, 1, 30000 - 2},     {32767 - 1, 6, 30000 - 7},    // mates in 1 move
      {32767 - 8, 1, 30000 - 16},    {32767 - 8, 9, 30000 - 24},   // mates in 8 moves
      {-32766, 1, 1 - 30000},        {-32766, 12, 12 - 30000},     // mated now
      {1 - 32766, 3, 5 - 30000},     {9 - 32766, 2, 20 - 30000},   // mated in 1 and in 9 moves
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.score, tablebaseScore(c.value, c.ply)) << c.value << " at ply " << c.ply;
}

// A win must come with an odd number of plies p and becomes 32767 - (p + 1) / 2, so 15 gives 32767
// - 8. A loss needs an even p and becomes p / 2 - 32766, so 16 gives 8 - 32766. Wins of 801 plies
// and losses of 802 are refused as too long.
TEST(TablebaseConversion, LibraryOutcomesBecomeStoredValues) {
  struct Case {
    TbOutcome outcome;
    uint32_t plies;
    int32_t value;
  };
  const Case cases[] = {
      {TbOutcome::draw, 0, 0},
      {TbOutcome::draw, 7, 0},
      {TbOutcome::sideToMoveWins, 1, 32766},
      {TbOutcome::sideToMoveWins, 15, 32767 - 8},
      {TbOutcome::sideToMoveLoses, 0, -32766},
      {TbOutcome::sideToMoveLoses, 16, 8 - 32766},
      // A distance of the wrong parity, or one no mate score can hold, is no answer.
      {TbOutcome::sideToMoveWins, 0, tbNoValue},
      {TbOutcome::sideToMoveWins, 16, tbNoValue},
      {TbOutcome::sideToMoveLoses, 15, tbNoValue},
      {TbOutcome::sideToMoveWins, 801, tbNoValue},
      {TbOutcome::sideToMoveLoses, 802, tbNoValue},
      {TbOutcome::unknown, 4, tbNoValue},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.value, tbValueOf(c.outcome, c.plies)) << static_cast<int>(c.outcome) << " " << c.plies;

  // Both steps together: the mate lies plies half-moves beyond the node, at any ply.
  for (uint32_t plies = 0; plies <= 800; ++plies)
    for (int32_t ply = 1; ply < 100; ply += 17) {
      // An odd distance ends on the side to move's own move, so it is a win; an even one is a
      // loss.
      const bool win = plies % 2 == 1;
      const int32_t value = tbValueOf(win ? TbOutcome::sideToMoveWins : TbOutcome::sideToMoveLoses, plies);
      const int32_t mateAt = ply + static_cast<int32_t>(plies);
      ASSERT_EQ(win ? 30000 - mateAt : mateAt - 30000, tablebaseScore(value, ply)) << plies << " " << ply;
      // The farthest case, 800 plies at ply 86, scores 30000 - 886 = 29114, which is still inside
      // the band of mate scores.
      ASSERT_GE(std::abs(tablebaseScore(value, ply)), 29000);
    }
}

// White Ke1 Nb1 Ng1 Pd2, Black Ke8 Ra8 Qd8 Rh8; and after e2-e4 beside a Black pawn on d4.
constexpr const char* menOfSeveralKinds = "r2qk2r/8/8/8/8/8/3P4/1N2K1N1";
const SquareList whiteMen = listOf({{0, 11}, {3, 1}, {4, 6}, {15, 4}});
const SquareList blackMen = listOf({{9, 56}, {10, 63}, {12, 59}, {15, 60}});
const SquareList whitePawnE4 = listOf({{0, 28}, {15, 4}});
const SquareList blackPawnD4 = listOf({{0, 27}, {15, 60}});

// With a negative id the engine swaps the two lists, passes invert 1, flips the side it probes for
// and mirrors the en passant square. Black to move with an exchanged table therefore probes as
// side 0.
TEST_F(TablebaseProbe, HandsTheComponentCountsListsSideInversionAndEnPassantSquare) {
  struct Case {
    const char* name;
    const char* setUp;
    bool pushE2E4;
    int32_t id;
    std::array<uint32_t, tbSignatureEntries> signature;
    const SquareList& first;
    const SquareList& second;
    int32_t side;
    uint32_t invert, enPassant;
  };
  const Case cases[] = {
      {"White to move, table as it stands", "w", false, 7, {1, 2, 0, 0, 0, 0, 0, 0, 2, 1},
       whiteMen, blackMen, 0, 0, tbNoEnPassant},
      {"White to move, exchanged table", "w", false, -7, {1, 2, 0, 0, 0, 0, 0, 0, 2, 1},
       blackMen, whiteMen, 1, 1, tbNoEnPassant},
      {"Black to move, exchanged table", "b", false, -7, {1, 2, 0, 0, 0, 0, 0, 0, 2, 1},
       blackMen, whiteMen, 0, 1, tbNoEnPassant},
      // e3 is 20; upside down it is e6, 44.
      {"en passant, table as it stands", "", true, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
       whitePawnE4, blackPawnD4, 1, 0, 20},
      {"en passant, exchanged table", "", true, -3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0},
       blackPawnD4, whitePawnE4, 0, 1, 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pushE2E4) {
      setUpPosition("4k3/8/8/8/3p4/8/4P3/4K3w");
      makeMove(findMove(e2, e4));
      ASSERT_EQ(e3, position.enPassantSquare);
    } else {
      setUpPosition((std::string(menOfSeveralKinds) + c.setUp).c_str());
    }
    fake = FakeComponent{};
    fake.id = c.id;
    // 32767 - 5 is a mate in 9 plies, so at ply 3 the expected score is 30000 - 12.
    fake.value = 32767 - 5;   // mates in 5 moves
    tbProbes = tbHits = 0;
    int32_t score = 0;
    ASSERT_TRUE(probeTablebases(3, &score));
    EXPECT_EQ(30000 - 3 - 9, score);
    EXPECT_EQ(1, tbProbes);
    EXPECT_EQ(1, tbHits);
    EXPECT_EQ(c.signature, fake.signature);
    EXPECT_EQ(c.first, fake.firstList);
    EXPECT_EQ(c.second, fake.secondList);
    EXPECT_EQ(c.invert, fake.invert);
    EXPECT_EQ(c.enPassant, fake.enPassant);
    // The available, index and probe entries all get the absolute id, even when the find entry
    // returned a negative one.
    const int32_t id = c.id < 0 ? -c.id : c.id;
    EXPECT_EQ(id, fake.availableId);
    EXPECT_EQ(c.side, fake.availableSide);
    EXPECT_EQ(id, fake.indexId);
    EXPECT_EQ(c.side, fake.indexSide);
    EXPECT_EQ(id, fake.probeId);
    EXPECT_EQ(c.side, fake.probeSide);
    EXPECT_EQ(fakeIndex, fake.probedIndex);
  }
}

// tbProbes counts every attempt, including those refused before the find entry for a missing king.
// tbHits counts only a returned value, and score is left untouched on every refusal.
TEST_F(TablebaseProbe, EveryProbeCountsButOnlyAnAnswerIsAHit) {
  struct Case {
    const char* name;
    const char* whiteMen;
    const char* blackMen;
    int32_t id;
    bool available, hasIndexFunction;
    int32_t value;
    int findCalls, availableCalls, indexCalls, probeCalls;
  };
  const Case cases[] = {
      {"no table", "Ke1 Qd1", "Ke8", 0, true, true, 0, 1, 0, 0, 0},
      {"no White king", "Qd1", "Ke8", 5, true, true, 0, 0, 0, 0, 0},
      {"no Black king", "Ke1 Qd1", "", 5, true, true, 0, 0, 0, 0, 0},
      {"table cannot be probed", "Ke1 Qd1", "Ke8", 5, false, true, 0, 1, 1, 0, 0},
      {"no index function", "Ke1 Qd1", "Ke8", 5, true, false, 0, 1, 1, 1, 0},
      {"no value", "Ke1 Qd1", "Ke8", 5, true, true, tbNoValue, 1, 1, 1, 1},
      // A kind with more men than its three slots is refused before the lists could overflow,
      // even when the component claims a table.
      {"four bishops", "Ke1 Ba1 Bb1 Bc1 Bd1", "Ke8", 5, true, true, 0, 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    editPosition(c.whiteMen, c.blackMen, 1);
    fake = FakeComponent{};
    fake.id = c.id;
    fake.available = c.available;
    fake.hasIndexFunction = c.hasIndexFunction;
    fake.value = c.value;
    tbProbes = tbHits = 0;
    // A sentinel value, so any write to score on a refused probe shows up.
    int32_t score = 12345;
    EXPECT_FALSE(probeTablebases(2, &score));
    EXPECT_EQ(12345, score);
    EXPECT_EQ(1, tbProbes);
    EXPECT_EQ(0, tbHits);
    EXPECT_EQ(c.findCalls, fake.findCalls);
    EXPECT_EQ(c.availableCalls, fake.availableCalls);
    EXPECT_EQ(c.indexCalls, fake.indexCalls);
    EXPECT_EQ(c.probeCalls, fake.probeCalls);
  }
}

// The cache is handed over only when initialisation reports at least one table and TBCacheSize is
// nonzero. The path string always reaches the initialiser.
TEST_F(TablebaseProbe, StartUpGivesTheCacheOnlyWhenTablesAndBytesExist) {
  struct Case {
    int32_t tables, cacheSize;
    int cacheCalls;
  };
  const Case cases[] = {{0, 4096, 0}, {5, 0, 0}, {5, 4096, 1}};
  for (const Case& c : cases) {
    fake = FakeComponent{};
    fake.tables = c.tables;
    TBCacheSize = c.cacheSize;
    // The path list mixes separators and is expected to arrive unchanged, so the engine does not
    // split or rewrite it.
    std::snprintf(TBPath, pathBufferSize, "%s", "/first/tables, /second;/third");
    initTablebases();
    EXPECT_EQ(1, fake.initialiseCalls);
    EXPECT_EQ("/first/tables, /second;/third", fake.paths);
    EXPECT_EQ(c.cacheCalls, fake.cacheCalls) << c.tables << " " << c.cacheSize;
    if (c.cacheCalls == 1) {
      EXPECT_EQ(4096u, fake.cacheBytes);
    }
  }
}

// Probing needs six men or fewer and a depth of at least 5, and a half-move clock of 100 returns
// the draw before any table is asked. A value of 32767 - 3 is a mate in 5 plies, so at ply 2 the
// score is 30000 - 7.
TEST_F(TablebaseProbe, AlphaBetaProbesFewMenAtEnoughDepthAndReturnsTheAnswer) {
  struct Case {
    const char* name;
    const char* setUp;
    int32_t depth;
    int halfMoveClock;
    int findCalls;
    int32_t score;
  };
  // The table says: the side to move mates in 3 moves; at ply 2 that scores 30000 - 7.
  const Case cases[] = {
      {"six men at TBdistance", "4k3/8/8/8/8/8/1PP5/1NKR4w", 5, 0, 1, 30000 - 7},
      {"six men below TBdistance", "4k3/8/8/8/8/8/1PP5/1NKR4w", 4, 0, 0, 0},
      {"seven men", "4k3/8/8/8/8/8/1PPP4/1NKR4w", 5, 0, 0, 0},
      {"fifty-move limit first", "4k3/8/8/8/8/8/1PP5/1NKR4w", 5, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetSearchState();
    setUpPosition(c.setUp);
    position.halfMoveClock = static_cast<uint8_t>(c.halfMoveClock);
    fake = FakeComponent{};
    fake.id = 4;
    fake.value = 32767 - 3;
    // Taken before the search so the slot can be compared byte for byte afterwards, proving the
    // answer left the table untouched.
    const TTEntry slotBefore = transpositionTable[position.keyLow & hashMask];
    const int32_t score = alphaBeta(2, -30000, 30000, c.depth, 0);
    EXPECT_EQ(c.findCalls, fake.findCalls);
    // Only the probing case and the fifty-move case have a known score; the others would search
    // the position normally.
    if (c.findCalls == 1 || c.halfMoveClock >= 100) {
      EXPECT_EQ(c.score, score);
      // An answer from the tables is not stored.
      const TTEntry slotAfter = transpositionTable[position.keyLow & hashMask];
      EXPECT_EQ(0, std::memcmp(&slotBefore, &slotAfter, sizeof slotBefore));
    }
  }
}

}  // namespace
