// Book moves in play: the weighted draw as a pure function, and through the real binary the book
// move and its texts, the fall-back to a search, analysis, and hostile book entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "book/book.h"
#include "engine/settings.h"
#include "engine/signals.h"
#include "engine/state.h"
#include "search/search.h"
#include "tests/book_support.h"
#include "tests/protocol_dialogue.h"

namespace {

// Returns an entry holding moves with these value letters (the squares do not matter here).
BookEntry entryOf(const std::string& letters) {
  BookEntry entry{7, {}};
  for (char letter : letters) entry.moves.push_back({e2, e4, 0, static_cast<uint8_t>(letter)});
  return entry;
}

// Sends "go" and returns the lines from then until the "move" line, which is included.
Lines linesOfGo(Session& engine) {
  const size_t before = engine.lines().size();
  engine.send("go");
  if (!engine.waitForMatch("^move ", shortSearchCpu)) {
    ADD_FAILURE() << "no move; output:\n" << engine.output();
    return {};
  }
  const auto first = engine.lines().begin() + static_cast<std::ptrdiff_t>(before);
  auto last = first;
  while (last->rfind("move ", 0) != 0) ++last;
  return Lines(first, last + 1);
}

}  // namespace

TEST(BookChoice, WeightedDrawTable) {
  resetSettings();   // weights 9, 3, 1, 0, 0, 0, 0
  struct Case {
    const char* letters;
    int32_t draw;
    int32_t chosen;
  };
  const Case cases[] = {
      {"abc", 0, 0},       {"abc", 22684, 0},   // r = 8
      {"abc", 22685, 1},   {"abc", 27728, 1},   // r = 9, r = 10
      {"abc", 30247, 2},   {"abc", 32767, 2},   // r = 12; r = 13 is taken as 12
      {"a", 32767, 0},     {"a", 12345, 0},
      {"dadbd", 32767, 3},  // the last move with a positive weight
      {"dadbd", 0, 1},     {"defg", 16000, -1}, {"", 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.chosen, chooseBookMoveIndex(entryOf(c.letters), c.draw)) << c.letters << " " << c.draw;
  }
  // The weight sum is taken in 64 bits.
  weightA = weightB = 2147483647;
  EXPECT_EQ(2, chooseBookMoveIndex(entryOf("abb"), 32767));
  EXPECT_EQ(0, chooseBookMoveIndex(entryOf("abb"), 10922));
  EXPECT_EQ(1, chooseBookMoveIndex(entryOf("abb"), 10923));
  resetSettings();
}

TEST(BookPlay, PonderingWaitsForTheHitOrTheMiss) {
  resetSettings();
  initTables();
  clearOpeningBook();
  setupInitialPosition();
  addBookMove(static_cast<uint16_t>(position.keyLow & 0xFFFF), position.keyHigh, {e2, e4, 0, 'a'}, true);
  xboardMode = 1;   // no board printed into the test's output
  struct Case {
    const char* name;
    bool hit;            // a ponder hit (else a miss, which discards the result)
    bool beforeWaiting;  // the hit comes before the wait has begun
    bool played;
  };
  const Case cases[] = {{"hit", true, false, true}, {"early hit", true, true, true}, {"miss", false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setupInitialPosition();
    pondering = 1;
    stopSearch = 0;
    discardResult = 0;
    skipPonder = 0;
    // The opponent answers once the book move waits for it, or gives up when the probe has
    // returned without waiting or the wait never began.
    std::atomic<bool> probeReturned{false};
    std::atomic<bool> sawTheWait{c.beforeWaiting};
    std::thread opponent([&c, &probeReturned, &sawTheWait] {
      if (c.beforeWaiting) {
        pondering = 0;   // a hit that finds stopOnPonderHit still clear stops nothing
        return;
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(minimumWaitMs);
      while (stopOnPonderHit.load() == 0 && !probeReturned.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      sawTheWait = stopOnPonderHit.load() != 0;
      if (c.hit) {
        pondering = 0;
      } else {
        discardResult = 1;
      }
      stopSearch = 1;
    });
    if (c.beforeWaiting) opponent.join();
    EXPECT_TRUE(playBookMove());
    probeReturned = true;
    if (opponent.joinable()) opponent.join();
    EXPECT_TRUE(sawTheWait.load());
    EXPECT_EQ(0, stopOnPonderHit.load());
    EXPECT_EQ(1, skipPonder.load());
    EXPECT_EQ(c.played ? 1u : 0u, gameMoves.size());
  }
  pondering = 0;
  stopSearch = 0;
  discardResult = 0;
  xboardMode = 0;
  clearOpeningBook();
  resetSettings();
}

TEST(BookPlay, BookMoveAndItsTextsWithoutASearch) {
  const std::string book =
      encodeBook({{keysAfterMoves({}), {{"d2", "d4", 0, 'b'}, {"e2", "e4", 0, 'a'}}},
                  {keysAfterMoves({"e2e4", "e7e5"}), {{"g1", "f3", 0, 'c'}}}});
  Dialogue d({{"settings.ini", "weightB=0\n"}, {"tovik.bkt", book}});
  linesOfGo(d.engine);
  // No thinking line: the book text, the move and the board.
  EXPECT_EQ(joined({{"bookMove (value a)", "move e2e4 "},
                    boardLines("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR", false)}),
            d.exchange({}));
  // The reply leads into a position of the book reached by real moves.
  d.engine.send("e7e5");
  ASSERT_TRUE(d.engine.waitForLine("bookMove (value c)", 20000));
  ASSERT_TRUE(d.engine.waitForMatch("^move ", 20000));
  const Lines& lines = d.engine.lines();
  const auto text = std::find(lines.begin(), lines.end(), "bookMove (value c)");
  ASSERT_NE(lines.end(), text);
  EXPECT_EQ("move g1f3 ", *(text + 1));
  d.exchange({});
  // In xboard mode the text goes to the server as a whisper, after "computer" as a kibitz.
  ASSERT_EQ(featureLines, d.exchange({"xboard", "new"}, Marker::features));
  EXPECT_EQ(Lines({"tellics whisper bookMove (value a)", "move e2e4 "}), linesOfGo(d.engine));
  d.exchange({"new", "computer"}, Marker::features);
  EXPECT_EQ(Lines({"tellics kibitz bookMove (value a)", "move e2e4 "}), linesOfGo(d.engine));
  EXPECT_EQ(0, d.quit());
}

TEST(BookPlay, WeightZeroAndAnalysisSearch) {
  const std::string book = encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'd'}, {"d2", "d4", 0, 'e'}}}});
  Dialogue d({{"tovik.bkt", book}});
  d.exchange({"sd", "2"});
  const Lines searched = linesOfGo(d.engine);
  ASSERT_FALSE(searched.empty());
  EXPECT_NE(searched.end(), std::find_if(searched.begin(), searched.end(), [](const std::string& line) {
              return line.rfind("Hauptvariante", 0) == 0;
            }));
  for (const std::string& line : searched) EXPECT_EQ(std::string::npos, line.find("bookMove")) << line;

  // Analysis searches even where a book move with weight would be played.
  Dialogue analysis({{"tovik.bkt", encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}})}});
  analysis.engine.send("analyze");
  ASSERT_TRUE(analysis.engine.waitForMatch("^Hauptvariante", shortSearchCpu));
  analysis.engine.send("exit");
  analysis.engine.send("quit");
  EXPECT_EQ(0, analysis.engine.waitForExit(20000));
  for (const std::string& line : analysis.engine.lines()) EXPECT_EQ(std::string::npos, line.find("bookMove")) << line;
  EXPECT_EQ(0, d.quit());
}

TEST(BookPlayRobust, HostileEntriesNeverCrashOrPlayIllegalMoves) {
  const std::string start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRw";
  const std::string promoting = "k7/4P3/8/8/8/8/8/4K3w";
  const std::string pinned = "4k3/4r3/8/8/8/8/4B3/4K3w";
  struct Case {
    const char* name;
    std::string position;
    std::string bytes;   // the 4 bytes of the one book move
    std::string moveLine;   // "" when any move but a book move may come
  };
  const Case cases[] = {
      {"promotion code on a plain move", start, moveBytes({"e2", "e4", 0xE1, 'a'}), "move e2e4 "},
      {"push to the last rank without a code", promoting, moveBytes({"e7", "e8", 0, 'a'}), "move e7e8Q"},
      {"under-promotion", promoting, moveBytes({"e7", "e8", 0x89, 'a'}), "move e7e8N"},
      {"the other colour's code", promoting, moveBytes({"e7", "e8", 0xE2, 'a'}), "move e7e8Q"},
      {"a move that leaves the king in check", pinned, moveBytes({"e2", "d3", 0, 'a'}), ""},
      {"a move that is not generated", start, moveBytes({"e2", "e5", 0, 'a'}), ""},
      {"a square beyond the board", start, std::string("\x14\xFF\x00", 3) + "a", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PositionKeys keys = keysOfSetup(c.position);
    std::string book;
    for (int i = 0; i < 2; ++i) book += static_cast<char>((keys.low >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) book += static_cast<char>((keys.high >> (8 * i)) & 0xFF);
    book += c.bytes + "\xCA";
    Dialogue d({{"tovik.bkt", book}});
    d.exchange({"sd", "2", "force", "epd", c.position});
    const Lines lines = linesOfGo(d.engine);
    ASSERT_FALSE(lines.empty());
    if (!c.moveLine.empty()) {
      EXPECT_EQ(Lines({"bookMove (value a)", c.moveLine}), lines);
    } else {
      for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("bookMove")) << line;
      EXPECT_NE("move e2d3 ", lines.back());
    }
    d.exchange({});
    EXPECT_EQ(0, d.quit());
  }
}
