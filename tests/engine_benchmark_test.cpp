// The benchmark: its table of built-in positions checked against a pinned digest, and whole runs
// through the real binary (console and xboard mode, a book that answers a position, the state it
// leaves). The node totals are pinned in tests/data/benchmark.golden.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "board/board.h"
#include "engine/benchmark.h"
#include "engine/handlers.h"
#include "engine/signals.h"
#include "search/search.h"
#include "tests/protocol_dialogue.h"
#include "tests/session.h"

namespace {

// ---- SHA-256, enough to check the table -------------------------------------------------------

constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Returns the SHA-256 digest of text as 64 lower-case hex digits.
std::string sha256Hex(const std::string& text) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::string data = text;
  const uint64_t bitLength = static_cast<uint64_t>(text.size()) * 8;
  data.push_back(static_cast<char>(0x80));
  while (data.size() % 64 != 56) data.push_back('\0');
  for (int shift = 56; shift >= 0; shift -= 8) data.push_back(static_cast<char>(bitLength >> shift));
  for (size_t block = 0; block < data.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int b = 0; b < 4; ++b) w[i] = (w[i] << 8) | static_cast<uint8_t>(data[block + 4 * i + b]);
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = k + (rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25)) +
                          ((e & f) ^ (~e & g)) + roundConstants[i] + w[i];
      const uint32_t t2 = (rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22)) +
                          ((a & b) ^ (a & c) ^ (b & c));
      k = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
    }
    const uint32_t add[8] = {a, b, c, d, e, f, g, k};
    for (int i = 0; i < 8; ++i) h[i] += add[i];
  }
  std::string hex;
  char digits[9];
  for (uint32_t word : h) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

// ---- Runs through the real binary ----------------------------------------------------------------

// The engine's CPU time for a quick run (about 80 s in the thread sanitizer's build), for a run
// at the table's own depths, and for the search after a run.
constexpr EngineCpu runCpu{600};
constexpr EngineCpu fullRunCpu{7200};
constexpr EngineCpu searchCpu{600};
const char* const quickSettings = "quickPlay=6\n";
// The pinned totals are those of the engine's own table sizes.
const SessionOptions pinnedTables = [] {
  SessionOptions options;
  options.engineTableSizes = true;
  return options;
}();
const char* const refusal = "Benchmark kann im Winboard-Modus nicht gestartet werden!";

// Returns the pinned total of one run ("quick" or "full") from the golden file.
int64_t pinnedTotal(const std::string& run) {
  std::ifstream file(std::string(TOVIK_TEST_DATA) + "/benchmark.golden");
  std::string name;
  int64_t total = 0;
  while (file >> name) {
    if (name[0] == '#') {
      std::getline(file, name);
      continue;
    }
    file >> total;
    if (name == run) return total;
  }
  ADD_FAILURE() << "no line \"" << run << "\" in tests/data/benchmark.golden";
  return -1;
}

// What a finished benchmark printed: where it starts, its final three lines and their values.
struct BenchmarkReport {
  size_t start = std::string::npos;   // the "Starting benchmark..." line
  size_t totalAt = std::string::npos; // the "Knoten gesamt:" line
  int64_t total = 0;
  double seconds = 0;
  double rate = 0;
};

// Sends "benchmark" (and the tokens after it, typed while it runs) and waits for its summary.
BenchmarkReport runAndRead(Session& engine, const std::string& typedDuringRun, EngineCpu work) {
  BenchmarkReport report;
  engine.sendRaw("benchmark\n" + typedDuringRun);
  if (!engine.waitForMatch("^Knoten gesamt: ", work) || !engine.waitForMatch("^KPS: ")) {
    ADD_FAILURE() << "no summary; output so far:\n" << engine.output();
    return report;
  }
  const std::vector<std::string>& lines = engine.lines();
  report.start = findLine(lines, "Starting benchmark...");
  report.totalAt = findLine(lines, "Knoten gesamt: ");
  if (report.start == std::string::npos || report.totalAt + 2 >= lines.size()) {
    ADD_FAILURE() << engine.output();
    return report;
  }
  std::smatch fields;
  const std::string& totalLine = lines[report.totalAt];
  const std::string& timeLine = lines[report.totalAt + 1];
  const std::string& rateLine = lines[report.totalAt + 2];
  EXPECT_TRUE(std::regex_match(totalLine, fields, std::regex("^Knoten gesamt: (-?[0-9]+)$"))) << totalLine;
  report.total = std::stoll(fields[1].str());
  EXPECT_TRUE(std::regex_match(timeLine, fields, std::regex("^Zeit gesamt: ([0-9]+\\.[0-9]{3})$"))) << timeLine;
  report.seconds = std::stod(fields[1].str());
  EXPECT_TRUE(std::regex_match(rateLine, fields, std::regex("^KPS: ([0-9]+)$"))) << rateLine;
  report.rate = std::stod(fields[1].str());
  return report;
}

// Waits for the start-up board of an engine.
void waitForStart(Session& engine) { ASSERT_TRUE(engine.waitForLine("-white to move")); }

TEST(BenchmarkTable, MatchesPinnedDigestAndEveryRowLoads) {
  std::string lines;
  for (const BenchmarkPosition& row : benchmarkPositions)
    lines += std::to_string(row.depth) + " " + row.text + "\n";
  EXPECT_EQ("c2da94107c52e53a1094daf79a1e874f14cf0d2ccb94a557f59898e11b26e78c", sha256Hex(lines));
  // The digest routine itself, on the standard test message.
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", sha256Hex("abc"));

  thinking = 0;
  initTables();
  for (const BenchmarkPosition& row : benchmarkPositions) {
    EXPECT_EQ(1, loadEPD(row.text)) << row.text;
    EXPECT_TRUE(positionHasKings()) << row.text;
  }
}

TEST(BenchmarkRobustness, RefusedInXboardModeAndOtherWordsIgnored) {
  Dialogue dialogue;
  EXPECT_EQ(Lines{}, dialogue.exchange({"Benchmark", "benchmarkx", "benchmar", "BENCHMARK"}));
  EXPECT_EQ(joined({featureLines, {refusal}}), dialogue.exchange({"xboard", "benchmark"}));
  EXPECT_EQ(0, dialogue.quit());
}

TEST(BenchmarkSession, QuickRunReportsEveryPositionAndThePinnedTotal) {
  Session engine({{"settings.ini", quickSettings}}, pinnedTables);
  waitForStart(engine);
  // "eval" is typed while the benchmark runs and answered only after it.
  const BenchmarkReport report = runAndRead(engine, "eval\n", runCpu);
  ASSERT_NE(std::string::npos, report.start);
  ASSERT_TRUE(engine.waitForMatch("^Evaluation is "));
  const std::vector<std::string>& lines = engine.lines();
  EXPECT_EQ("", lines[report.start - 1]);
  EXPECT_EQ(report.totalAt + 3, findLine(lines, "Evaluation is "));

  std::vector<int32_t> depths, tableDepths;
  for (const BenchmarkPosition& row : benchmarkPositions) tableDepths.push_back(row.depth);
  const std::regex depthLine("^Starting benchmarking position with depth ([0-9]+)\\.\\.\\.$");
  int rateLines = 0, moveLines = 0;
  for (size_t i = report.start; i <= report.totalAt + 2; ++i) {
    std::smatch fields;
    if (std::regex_match(lines[i], fields, depthLine)) depths.push_back(std::stoi(fields[1].str()));
    if (std::regex_match(lines[i], std::regex("^KPS: [0-9]+$"))) ++rateLines;
    if (lines[i].rfind("move ", 0) == 0) ++moveLines;
    EXPECT_EQ(std::string::npos, lines[i].find("error")) << lines[i];
  }
  // The depth line shows the table's depth even where quickPlay replaces it in the search.
  EXPECT_EQ(tableDepths, depths);
  EXPECT_EQ(65, rateLines);
  EXPECT_EQ(64, moveLines);

  // The final rate is the total (read as unsigned) over the printed time, within its rounding.
  const double nodes = static_cast<double>(static_cast<uint32_t>(report.total));
  ASSERT_GT(report.seconds, 0.0);
  const double slack = nodes / (report.seconds - 0.0005) - nodes / (report.seconds + 0.0005) + 1.0;
  EXPECT_NEAR(nodes / report.seconds, report.rate, slack);

  EXPECT_EQ(pinnedTotal("quick"), report.total)
      << "re-pin the line \"quick\" in tests/data/benchmark.golden if the search changed on purpose";
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(BenchmarkSession, SecondFreshRunMatchesAndPonderingStaysOff) {
  Session engine({{"settings.ini", quickSettings}}, pinnedTables);
  waitForStart(engine);
  engine.send("hard");
  const BenchmarkReport report = runAndRead(engine, "", runCpu);
  EXPECT_EQ(pinnedTotal("quick"), report.total)
      << "the total differs from the other fresh run's pinned one";
  // "hard" came before the benchmark, which switched pondering off again: after the engine's
  // move no ponder search runs, so "eval" (ignored while one runs) is answered.
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^move ", searchCpu)) << engine.output();
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is ", 60000)) << engine.output();
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(BenchmarkSession, BookAnsweredPositionIsCountedOnce) {
  // The book file: one position, the last row's, with the one move g3g2 valued "a". Its keys
  // are those the engine's own set-up gives.
  thinking = 0;
  initTables();
  ASSERT_EQ(1, loadEPD(benchmarkPositions[benchmarkPositionCount - 1].text));
  const uint32_t bucket = position.keyLow & 0xFFFF;
  const uint32_t key = position.keyHigh;
  constexpr uint8_t from = 0x26, to = 0x16;   // g3, g2
  MoveRecord move;
  findGeneratedMove(from, to, 0, move);
  ASSERT_EQ(from, move.from);
  makeMove(move);
  ASSERT_FALSE(moverLeftKingAttacked());
  unmakeMove(move);
  std::string book;
  book.push_back(static_cast<char>(bucket & 0xFF));
  book.push_back(static_cast<char>(bucket >> 8));
  for (int shift = 0; shift < 32; shift += 8) book.push_back(static_cast<char>(key >> shift));
  book += std::string{static_cast<char>(from), static_cast<char>(to), '\0', 'a'};
  book.push_back(static_cast<char>(202));

  Session engine({{"settings.ini", quickSettings}, {"tovik.bkt", book}}, pinnedTables);
  ASSERT_TRUE(engine.waitForLine("Book contains 1 positions with 1 moves.")) << engine.output();
  waitForStart(engine);
  const BenchmarkReport report = runAndRead(engine, "", runCpu);
  ASSERT_NE(std::string::npos, report.totalAt);
  const std::vector<std::string>& lines = engine.lines();
  size_t lastRow = report.start;
  for (int row = 0; row < benchmarkPositionCount; ++row)
    lastRow = findLine(lines, "Starting benchmarking position with depth", lastRow + 1);
  ASSERT_LT(lastRow, report.totalAt);
  const size_t bookLine = findLine(lines, "bookMove (value a)", lastRow);
  EXPECT_LT(bookLine, report.totalAt);
  EXPECT_EQ("move g3g2 ", lines[bookLine + 1]);
  // The book row searched nothing, and its rate line says so.
  EXPECT_EQ("KPS: 0", lines[findLine(lines, "KPS: ", bookLine)]);
  // The total is that of the 63 searched rows: below the pinned total of a run that searches
  // the last row too, and not the doubled running total that counting the row would give.
  const int64_t searchedAll = pinnedTotal("quick");
  EXPECT_LT(report.total, searchedAll);
  EXPECT_GT(2 * report.total, searchedAll);
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(BenchmarkSlow, FullRunMatchesPinnedTotalAndLeavesDepth13WithoutClock) {
  Session engine({}, pinnedTables);
  waitForStart(engine);
  // A clock of one second and pondering on: the benchmark switches both off.
  engine.send("time 100");
  engine.send("hard");
  const BenchmarkReport report = runAndRead(engine, "", fullRunCpu);
  EXPECT_EQ(pinnedTotal("full"), report.total)
      << "re-pin the line \"full\" in tests/data/benchmark.golden if the search changed on purpose";
  const size_t goAt = engine.lines().size();
  engine.send("go");
  ASSERT_TRUE(engine.waitForMatch("^move ", searchCpu)) << engine.output();
  engine.send("eval");
  EXPECT_TRUE(engine.waitForMatch("^Evaluation is ", 60000)) << engine.output();
  const std::vector<std::string>& lines = engine.lines();
  int deepest = 0;
  for (size_t i = goAt; i < lines.size(); ++i) {
    std::smatch fields;
    if (std::regex_match(lines[i], fields, std::regex("^Hauptvariante \\(T=([0-9]+)/[0-9]+\\): .*$")))
      deepest = std::max(deepest, std::stoi(fields[1].str()));
  }
  EXPECT_EQ(13, deepest);
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

}  // namespace
