// The opening book file through the real binary: the loader over truncated and corrupt files,
// files that are no books, a byte-exact round trip with the engine's own keys, and what
// "writebook" does with protected files and folders, links, long names, devices and FIFOs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "tests/scratch.h"

#include "tests/book_support.h"
#include "tests/protocol_dialogue.h"

namespace {

const std::string banner = "Tovik 2.83 (2005)";
const std::string readError = "Error when reading opening book!";
const std::string cannotWrite = "Couldn\xB4t open book-file!";

// Returns the lines the engine printed before its banner (the loader's own).
Lines linesBeforeBanner(Session& engine) {
  if (!engine.waitForLine(banner)) {
    ADD_FAILURE() << "no banner; output:\n" << engine.output();
    return {};
  }
  Lines lines;
  for (const std::string& line : engine.lines()) {
    if (line == banner) break;
    lines.push_back(line);
  }
  return lines;
}

// Returns the bucket and key bytes that open a block.
std::string blockHead(const PositionKeys& keys) {
  std::string bytes;
  bytes += static_cast<char>(keys.low & 0xFF);
  bytes += static_cast<char>((keys.low >> 8) & 0xFF);
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((keys.high >> (8 * i)) & 0xFF);
  return bytes;
}

// Reads a FIFO on a thread of its own while the engine writes into it. The pipe is let fill first
// (until it is full, its writer has gone, or a few seconds have passed), so that a book larger
// than the pipe arrives whole only when the writer waits for its reader.
struct FifoReader {
  int fd;
  std::string bytes;
  std::thread thread;

  explicit FifoReader(const std::string& path) : fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd >= 0) thread = std::thread([this] { drain(); });
  }
  ~FifoReader() { finish(); }
  // Waits until the writer has closed the FIFO and returns what it wrote.
  const std::string& finish() {
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
    fd = -1;
    return bytes;
  }
  // Returns the bytes the pipe holds; a hang-up tells that the writer has gone.
  int heldBytes(bool& writerGone) const {
    pollfd ready{fd, POLLIN, 0};
    writerGone = poll(&ready, 1, 0) > 0 && (ready.revents & POLLHUP) != 0;
    int held = 0;
    return ioctl(fd, FIONREAD, &held) == 0 ? held : 0;
  }
  void drain() {
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    bool writerGone = false;
    for (int i = 0; i < 300 && heldBytes(writerGone) < capacity && !writerGone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char chunk[4096];
    for (;;) {
      // A FIFO polls ready only once a writer has written or has gone.
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, minimumWaitMs) <= 0) return;
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) return;
    }
  }
};

}  // namespace

TEST(BookLoaderRobust, TruncatedAndCorruptFiles) {
  const std::string head = blockHead(keysAfterMoves({}));
  const std::string e2e4a = moveBytes({"e2", "e4", 0, 'a'});
  const std::string d2d4b = moveBytes({"d2", "d4", 0, 'b'});
  const std::string end = "\xCA";
  // Two entries of one bucket and a second bucket, keys made up.
  const std::string threeEntries = encodeBook({{{5, 7}, {{"e2", "e4", 0, 'a'}}},
                                               {{5, 8}, {{"d2", "d4", 0, 'c'}}},
                                               {{6, 9}, {{"g1", "f3", 0, 'g'}}}});
  // Positions reached by real moves, in their buckets.
  const std::string twoPositions = encodeBook({{keysAfterMoves({"e2e4"}), {{"e7", "e5", 0, 'b'}}},
                                               {keysAfterMoves({"e2e4", "e7e5"}), {{"g1", "f3", 0, 'b'}}}});
  struct Case {
    const char* name;
    std::string bytes;
    Lines loaderLines;
    std::vector<int> counts;
  };
  const Case cases[] = {
      {"empty file", "", {"Book contains 0 positions with 0 moves."}, {0, 0, 0, 0, 0, 0, 0}},
      {"key cut short", head.substr(0, 4), {"Book contains 0 positions with 0 moves."}, {0, 0, 0, 0, 0, 0, 0}},
      {"move cut short", head + e2e4a + d2d4b.substr(0, 3), {"Book contains 1 positions with 1 moves."},
       {1, 0, 0, 0, 0, 0, 0}},
      {"no end marker", head + e2e4a + d2d4b, {"Book contains 1 positions with 2 moves."}, {1, 1, 0, 0, 0, 0, 0}},
      {"stray byte between moves", head + e2e4a + "\x96" + d2d4b + end,
       {readError, "Book contains 1 positions with 2 moves."}, {1, 1, 0, 0, 0, 0, 0}},
      {"bad value letter", head + moveBytes({"e2", "e4", 0, 'h'}) + d2d4b + end,
       {readError, "Book contains 1 positions with 1 moves."}, {0, 1, 0, 0, 0, 0, 0}},
      {"duplicate move", head + e2e4a + d2d4b + moveBytes({"e2", "e4", 0, 'c'}) + end,
       {"Book contains 1 positions with 2 moves."}, {0, 1, 1, 0, 0, 0, 0}},
      {"0xFF where a marker belongs", head + e2e4a + "\xFF" + d2d4b + end,
       {readError, "Book contains 1 positions with 2 moves."}, {1, 1, 0, 0, 0, 0, 0}},
      {"bytes after the end marker", head + e2e4a + end + d2d4b + end,
       {"Book contains 1 positions with 1 moves."}, {1, 0, 0, 0, 0, 0, 0}},
      {"a whole block after the end marker", head + e2e4a + end + blockHead({6, 9}) + d2d4b + end,
       {"Book contains 1 positions with 1 moves."}, {1, 0, 0, 0, 0, 0, 0}},
      {"a move from h8, the last square", head + moveBytes({"h8", "h7", 0, 'c'}) + end,
       {"Book contains 1 positions with 1 moves."}, {0, 0, 1, 0, 0, 0, 0}},
      {"bad promotion byte", head + moveBytes({"e2", "e4", 0x55, 'a'}) + d2d4b + end,
       {readError, "Book contains 1 positions with 1 moves."}, {0, 1, 0, 0, 0, 0, 0}},
      {"second key cut short", head + e2e4a + "\xC8\x01\x02", {"Book contains 1 positions with 1 moves."},
       {1, 0, 0, 0, 0, 0, 0}},
      {"two entries in a bucket, two buckets", threeEntries, {"Book contains 3 positions with 3 moves."},
       {1, 0, 1, 0, 0, 0, 1}},
      {"positions after real moves", twoPositions, {"Book contains 2 positions with 2 moves."}, {0, 2, 0, 0, 0, 0, 0}},
      // A key whose only move is cut short makes no position.
      {"positions after real moves, cut in the last move", twoPositions.substr(0, twoPositions.size() - 3),
       {"Book contains 1 positions with 1 moves."}, {0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session engine({{"tovik.bkt", c.bytes}});
    EXPECT_EQ(c.loaderLines, linesBeforeBanner(engine));
    engine.send("bookstats");
    ASSERT_TRUE(engine.waitForLine("The book contains:"));
    ASSERT_TRUE(engine.waitForMatch("moves with value g$"));
    const Lines& lines = engine.lines();
    EXPECT_EQ(statisticsLines(c.counts), Lines(lines.end() - 8, lines.end()));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
}

TEST(BookLoader, MissingFileIsReported) {
  Session engine({{"settings.ini", "bookFile=absent.bkt\n"}});
  EXPECT_EQ(Lines{"No opening book found..."}, linesBeforeBanner(engine));
  engine.send("quit");
  EXPECT_EQ(0, engine.waitForExit());
}

TEST(BookLoaderRobust, OnlyARegularFileIsReadAsABook) {
  const std::string book = encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}});
  const std::string folder = makeScratchDirectory();
  mkfifo((folder + "/fifo.bkt").c_str(), 0600);
  std::filesystem::create_directory(folder + "/folder.bkt");
  writeTextFile(folder + "/book.bkt", book);
  std::filesystem::create_symlink(folder + "/book.bkt", folder + "/link.bkt");
  struct Case {
    std::string bookFile;
    Lines loaderLines;
  };
  const Lines noBook = {"No opening book found..."};
  const Case cases[] = {
      {"/dev/zero", noBook},
      {"/dev/null", noBook},
      {folder + "/fifo.bkt", noBook},
      {folder + "/folder.bkt", noBook},
      {folder + "/link.bkt", {"Book contains 1 positions with 1 moves."}},   // a link to a book is one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bookFile);
    Session engine({{"settings.ini", "bookFile=" + c.bookFile + "\n"}});
    EXPECT_EQ(c.loaderLines, linesBeforeBanner(engine));
    engine.send("quit");
    EXPECT_EQ(0, engine.waitForExit());
  }
  removeScratchDirectory(folder);
}

TEST(BookFile, ByteExactRoundTripWithTheEnginesKeys) {
  const std::string expected = encodeBook({
      {keysAfterMoves({}), {{"e2", "e4", 0, 'a'}, {"d2", "d4", 0, 'b'}}},
      {keysAfterMoves({"e2e4"}), {{"e7", "e5", 0, 'c'}, {"c7", "c5", 0, 'a'}}},
      {keysAfterMoves({"e2e4", "e7e5"}), {{"g1", "f3", 0, 'g'}}},
  });
  const Lines startMoves = {"The following moves are in the opening book:", "e2 - e4 (value a)",
                            "d2 - d4 (value b)"};
  const Lines afterE4 = {"The following moves are in the opening book:", "e7 - e5 (value c)",
                         "c7 - c5 (value a)"};
  const Lines statistics = statisticsLines({2, 1, 1, 0, 0, 0, 1});
  std::string written;
  {
    Dialogue d;
    d.exchange({"addmove", "e2e4a", "addmove", "d2d4b", "force", "e2e4", "addmove", "e7e5c", "addmove",
                "c7c5a", "e7e5", "addmove", "g1f3g"});
    EXPECT_EQ(Lines({"Writing opening-book...", "...done!"}), d.exchange({"writebook", "first.bkt"}));
    written = d.engine.readFile("first.bkt");
    EXPECT_EQ(0, d.quit());
  }
  EXPECT_EQ(expected, written);

  Dialogue d({{"settings.ini", "bookFile=book.bkt\n"}, {"book.bkt", written}});
  EXPECT_NE(d.engine.lines().end(),
            std::find(d.engine.lines().begin(), d.engine.lines().end(), "Book contains 3 positions with 5 moves."));
  EXPECT_EQ(startMoves, d.exchange({"showbook"}));
  EXPECT_EQ(statistics, d.exchange({"bookstats"}));
  d.exchange({"force", "e2e4"});
  EXPECT_EQ(afterE4, d.exchange({"showbook"}));
  d.exchange({"e7e5"});
  EXPECT_EQ(Lines({"The following moves are in the opening book:", "g1 - f3 (value g)"}), d.exchange({"showbook"}));
  d.exchange({"writebook", "second.bkt"});
  EXPECT_EQ(written, d.engine.readFile("second.bkt"));
  EXPECT_EQ(0, d.quit());
}

TEST(BookFile, WriteFailuresKeepTheExistingBook) {
  const std::string book = encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}});
  Dialogue d({{"tovik.bkt", book}});
  d.exchange({"addmove", "d2d4b"});
  const Lines failed = {"Writing opening-book...", cannotWrite};
  EXPECT_EQ(failed, d.exchange({"writebook", "no-such-folder/book.bkt"}));
  EXPECT_EQ(failed, d.exchange({"writebook", "/dev/full"}));
  // The failures left the book on disk as it was, and no temporary file beside it.
  EXPECT_EQ(book, d.engine.readFile("tovik.bkt"));
  for (const auto& item : std::filesystem::directory_iterator(d.engine.directory())) {
    const std::string name = item.path().filename().string();
    EXPECT_TRUE(name == "tovik.bkt" || name == "tovikcom.log" || name == "settings.ini") << name;
  }
  // A successful write replaces it.
  EXPECT_EQ(Lines({"Writing opening-book...", "...done!"}), d.exchange({"writebook", "tovik.bkt"}));
  EXPECT_EQ(encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}, {"d2", "d4", 0, 'b'}}}}),
            d.engine.readFile("tovik.bkt"));
  // The text of the failure carries the one byte 0xB4 in the log as well.
  EXPECT_NE(std::string::npos, d.engine.readFile("tovikcom.log").find("Engine: \nCouldn\xB4t open book-file!\n"));
  EXPECT_EQ(0, d.quit());
}

TEST(BookFile, WritebookTargets) {
  // More positions than a pipe holds, so that a FIFO's reader must drain it while it is written.
  std::vector<StoredPosition> positions = {{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}};
  for (uint32_t i = 1; i <= 12000; ++i) positions.push_back({{i, i}, {{"a2", "a3", 0, 'c'}}});
  const std::string loaded = encodeBook(positions);
  positions[0].moves.push_back({"d2", "d4", 0, 'b'});
  const std::string book = encodeBook(positions);
  // As a user whom file modes bind, in a folder it may write.
  Dialogue d({{"tovik.bkt", loaded}}, SessionOptions{0, true});
  d.exchange({"addmove", "d2d4b"});
  const std::string folder = d.engine.directory() + "/";
  writeTextFile(folder + "protected.bkt", loaded);
  chmod((folder + "protected.bkt").c_str(), 0444);
  std::filesystem::create_symlink("missing.bkt", folder + "dangling.bkt");
  std::filesystem::create_symlink("protected.bkt", folder + "to-protected.bkt");
  // A book the user may write in a folder where it may create nothing.
  std::filesystem::create_directory(folder + "locked");
  writeTextFile(folder + "locked/book.bkt", loaded);
  chmod((folder + "locked/book.bkt").c_str(), 0666);
  chmod((folder + "locked").c_str(), 0555);
  for (const char* fifo : {"unread.fifo", "read.fifo"}) {
    ASSERT_EQ(0, mkfifo((folder + fifo).c_str(), 0666));
    chmod((folder + fifo).c_str(), 0666);   // whatever the umask took away
  }
  const std::string name250 = std::string(246, 'n') + ".bkt";
  const std::string name255 = std::string(251, 'n') + ".bkt";
  struct Case {
    const char* name;
    std::string token;
    bool written;
    std::string file;       // the file that must hold the book, or keep what it held
    std::string contents;
    bool fifoReader;        // file is a FIFO whose reader must get contents
  };
  const Case cases[] = {
      {"write-protected book", "protected.bkt", false, "protected.bkt", loaded, false},
      {"link to a write-protected book", "to-protected.bkt", false, "protected.bkt", loaded, false},
      {"link to a missing file", "dangling.bkt", true, "missing.bkt", book, false},
      {"name of 250 characters", name250, true, name250, book, false},
      {"name of 255 characters", name255, true, name255, book, false},
      {"name of 256 characters", std::string(252, 'n') + ".bkt", false, "", "", false},
      {"writable book in a locked folder", "locked/book.bkt", true, "locked/book.bkt", book, false},
      {"FIFO that nobody reads", "unread.fifo", false, "", "", false},
      {"FIFO with a reader", "read.fifo", true, "read.fifo", book, true},
      {"null device", "/dev/null", true, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FifoReader reader(c.fifoReader ? folder + c.file : "");
    const Lines reply = d.exchange({"writebook", c.token});
    // An engine stuck in the write answers nothing more; end here rather than wait at every row.
    ASSERT_FALSE(reply.empty()) << "no answer after writebook " << c.token;
    EXPECT_EQ(Lines({"Writing opening-book...", c.written ? "...done!" : cannotWrite}), reply);
    if (!c.file.empty()) {
      const std::string found = c.fifoReader ? reader.finish() : d.engine.readFile(c.file);
      EXPECT_EQ(c.contents.size(), found.size());
      EXPECT_TRUE(c.contents == found);
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "dangling.bkt"));
  // No temporary file is left behind.
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(d.engine.directory()))
    names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::vector<std::string>({"dangling.bkt", "locked", "missing.bkt", name250, name255, "protected.bkt",
                                      "read.fifo", "settings.ini", "to-protected.bkt", "tovik.bkt", "tovikcom.log",
                                      "unread.fifo"}),
            names);
  EXPECT_EQ(0, d.quit());
}

TEST(BookFile, EmptyBookWritesNoFile) {
  Dialogue d;
  EXPECT_EQ(Lines({"Writing opening-book...", "...error: no opening-moves to write!"}),
            d.exchange({"writebook", "empty.bkt"}));
  EXPECT_FALSE(d.engine.fileExists("empty.bkt"));
  EXPECT_EQ(0, d.quit());
}
