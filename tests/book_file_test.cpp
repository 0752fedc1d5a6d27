// The opening book file through the real binary: the loader over truncated and corrupt files,
// files that are no books, a byte-exact round trip with the engine's own keys, and what
// "writebook" does with protected files and folders, links, long names, devices, FIFOs and their
// readers, and file systems without room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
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

// How a test's reader of a FIFO takes what the engine writes into it.
enum class FifoPace {
  none,        // no reader
  whole,       // lets the pipe fill, then reads everything
  pausing,     // lets the pipe fill, then waits 1 s before each 12 KB it reads
  first1000,   // reads 1,000 bytes and closes the FIFO
  never,       // holds the FIFO open and reads nothing
  steady,      // reads 64 KB every 250 ms, to the end
  atOnce,      // reads everything as it comes, up to its limit
  stops,       // reads 64 KB, then holds the FIFO open and reads no more
};

// Reads a FIFO on a thread of its own while the engine writes into it. A reader that lets the
// pipe fill first (until it is full, its writer has gone, or a few seconds have passed) gets a
// book larger than the pipe whole only when the writer waits for its reader.
struct FifoReader {
  int fd;
  FifoPace pace;
  size_t limit;   // of an atOnce reader, which stops there (a pipe whose writer lives on)
  std::string bytes;
  std::thread thread;

  FifoReader(const std::string& path, FifoPace pace, size_t limit = SIZE_MAX)
      : FifoReader(pace == FifoPace::none ? -1 : open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC), pace, limit) {}
  // Reads the open, non-blocking reading end fd of a FIFO or a pipe; closes it.
  FifoReader(int fd, FifoPace pace, size_t limit) : fd(fd), pace(pace), limit(limit) {
    if (fd >= 0 && pace != FifoPace::never) thread = std::thread([this] { drain(); });
  }
  ~FifoReader() { finish(); }
  // Waits until the reader is done (the writer has closed the FIFO) and returns what it read.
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
  bool writerHasGone() const {
    bool writerGone = false;
    heldBytes(writerGone);
    return writerGone;
  }
  void waitUntilFull() const {
    const int capacity = fcntl(fd, F_GETPIPE_SZ);
    bool writerGone = false;
    for (int i = 0; i < 300 && heldBytes(writerGone) < capacity && !writerGone; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reads up to limit bytes as they come; false once the writer has gone (or sent nothing for a
  // long while) before they all came.
  bool readUpTo(size_t limit) {
    char chunk[4096];
    for (size_t got = 0; got < limit;) {
      // A FIFO polls ready only once a writer has written or has gone.
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, minimumWaitMs) <= 0) return false;
      const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit - got));
      if (n > 0) {
        bytes.append(chunk, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        return false;
      }
    }
    return true;
  }
  void drain() {
    switch (pace) {
      case FifoPace::first1000:
        readUpTo(1000);
        close(fd);
        fd = -1;
        return;
      case FifoPace::steady:
        while (readUpTo(65536)) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        return;
      case FifoPace::atOnce:
        readUpTo(limit);
        return;
      case FifoPace::stops:
        readUpTo(65536);
        return;
      case FifoPace::pausing:
        waitUntilFull();
        do std::this_thread::sleep_for(std::chrono::seconds(1));
        while (readUpTo(12288) && !writerHasGone());
        readUpTo(SIZE_MAX);
        return;
      default:
        waitUntilFull();
        readUpTo(SIZE_MAX);
    }
  }
};

// Positions 1 to count with made-up keys {i, i} and one move each: about 9 bytes of book each.
std::vector<StoredPosition> madeUpPositions(uint32_t count) {
  std::vector<StoredPosition> positions;
  for (uint32_t i = 1; i <= count; ++i) positions.push_back({{i, i}, {{"a2", "a3", 0, 'c'}}});
  return positions;
}

// Makes a character device of the memory driver (3 null, 7 full) at path, open to everyone, so
// that no test writes at the system's own; false where devices cannot be made or opened there.
bool makeMemoryDevice(const std::string& path, unsigned minor) {
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
  chmod(path.c_str(), 0666);   // whatever the umask took away
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    unlink(path.c_str());
    return false;
  }
  close(fd);
  return true;
}

// A small tmpfs (or another file system) mounted for one case, unmounted however the case ends.
struct SmallFileSystem {
  std::string path;
  int error;   // of the mount; 0 when it is mounted

  SmallFileSystem(const std::string& at, const char* options, const char* type = "tmpfs") : path(at) {
    std::filesystem::create_directory(path);
    error = mount(type, path.c_str(), type, 0, options) == 0 ? 0 : errno;
  }
  ~SmallFileSystem() {
    if (error == 0) umount2(path.c_str(), MNT_DETACH);
  }
};

// Returns the names in a folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears the immutable flag of path; returns 0 or the error.
int setImmutable(const std::string& path, bool immutable) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int flags = 0;
  int error = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? 0 : errno;
  flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  if (error == 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  close(fd);
  return error;
}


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
  const bool haveFullDevice = makeMemoryDevice(d.engine.directory() + "/full.dev", 7);
  const Lines failed = {"Writing opening-book...", cannotWrite};
  EXPECT_EQ(failed, d.exchange({"writebook", "no-such-folder/book.bkt"}));
  if (haveFullDevice) {
    EXPECT_EQ(failed, d.exchange({"writebook", "full.dev"}));
  }
  // The failures left the book on disk as it was, and no temporary file beside it.
  EXPECT_EQ(book, d.engine.readFile("tovik.bkt"));
  for (const std::string& name : namesIn(d.engine.directory()))
    EXPECT_TRUE(name == "tovik.bkt" || name == "tovikcom.log" || name == "settings.ini" || name == "full.dev") << name;
  // A successful write replaces it.
  EXPECT_EQ(Lines({"Writing opening-book...", "...done!"}), d.exchange({"writebook", "tovik.bkt"}));
  EXPECT_EQ(encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}, {"d2", "d4", 0, 'b'}}}}),
            d.engine.readFile("tovik.bkt"));
  // The text of the failure carries the one byte 0xB4 in the log as well.
  EXPECT_NE(std::string::npos, d.engine.readFile("tovikcom.log").find("Engine: \nCouldn\xB4t open book-file!\n"));
  EXPECT_EQ(0, d.quit());
  if (!haveFullDevice) GTEST_SKIP() << "no device node can be made here: the write into a full device is left out";
}

TEST(BookFile, WritebookTargets) {
  // More positions than a pipe holds, so that a FIFO's reader must drain it while it is written.
  std::vector<StoredPosition> positions = madeUpPositions(12000);
  positions.insert(positions.begin(), {keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}});
  const std::string loaded = encodeBook(positions);
  positions[0].moves.push_back({"d2", "d4", 0, 'b'});
  const std::string book = encodeBook(positions);
  // As a user whom file modes bind, in a folder it may write.
  SessionOptions unprivileged;
  unprivileged.unprivileged = true;
  Dialogue d({{"tovik.bkt", loaded}}, unprivileged);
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
  const std::vector<std::string> fifos = {"unread.fifo", "read.fifo", "paused.fifo", "short.fifo", "stalled.fifo"};
  for (const std::string& fifo : fifos) {
    ASSERT_EQ(0, mkfifo((folder + fifo).c_str(), 0666));
    chmod((folder + fifo).c_str(), 0666);   // whatever the umask took away
  }
  const bool haveNullDevice = makeMemoryDevice(folder + "null.dev", 3);
  // A writable book in a folder that takes no new file whatever its modes say (immutable, on a
  // tmpfs of its own): the folder refuses by EPERM, and the book is written in place.
  SmallFileSystem immutableMount(folder + "immutable", "size=4m");
  const std::string frozen = folder + "immutable/frozen";
  int immutableError = immutableMount.error;
  if (immutableError == 0) {
    std::filesystem::create_directory(frozen);
    writeTextFile(frozen + "/book.bkt", loaded);
    chmod((frozen + "/book.bkt").c_str(), 0666);
    chmod(frozen.c_str(), 0777);
    immutableError = setImmutable(frozen, true);
  }
  const std::string name250 = std::string(246, 'n') + ".bkt";
  const std::string name255 = std::string(251, 'n') + ".bkt";
  struct Case {
    const char* name;
    std::string token;
    bool written;
    std::string file;       // the file (or the FIFO's reader) that must hold the book, or keep what it held
    std::string contents;
    FifoPace reader;        // of the FIFO token names
  };
  const Case cases[] = {
      {"write-protected book", "protected.bkt", false, "protected.bkt", loaded, FifoPace::none},
      {"link to a write-protected book", "to-protected.bkt", false, "protected.bkt", loaded, FifoPace::none},
      {"link to a missing file", "dangling.bkt", true, "missing.bkt", book, FifoPace::none},
      {"name of 250 characters", name250, true, name250, book, FifoPace::none},
      {"name of 255 characters", name255, true, name255, book, FifoPace::none},
      {"name of 256 characters", std::string(252, 'n') + ".bkt", false, "", "", FifoPace::none},
      {"writable book in a locked folder", "locked/book.bkt", true, "locked/book.bkt", book, FifoPace::none},
      {"writable book in an immutable folder", "immutable/frozen/book.bkt", true, "immutable/frozen/book.bkt", book,
       FifoPace::none},
      {"FIFO that nobody reads", "unread.fifo", false, "", "", FifoPace::none},
      {"FIFO with a reader", "read.fifo", true, "read.fifo", book, FifoPace::whole},
      // Each pause is well within the give-up, all of them together (about 6 s) are not: the wait
      // starts anew with every byte taken.
      {"FIFO whose reader pauses", "paused.fifo", true, "paused.fifo", book, FifoPace::pausing},
      {"FIFO whose reader quits after 1,000 bytes", "short.fifo", false, "short.fifo", book.substr(0, 1000),
       FifoPace::first1000},
      // Given up once no byte could be written for 5 s, waited for without spinning.
      {"FIFO held open by a reader that never reads", "stalled.fifo", false, "", "", FifoPace::never},
      {"null device", "null.dev", true, "", "", FifoPace::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.token == "null.dev" && !haveNullDevice) continue;
    if (c.token.rfind("immutable/", 0) == 0 && immutableError != 0) continue;
    FifoReader reader(folder + c.token, c.reader);
    const double cpuBefore = d.engine.cpuSeconds();
    const Lines reply = d.exchange({"writebook", c.token});
    if (c.reader == FifoPace::never) {
      EXPECT_LT(d.engine.cpuSeconds() - cpuBefore, 0.5);
    }
    // An engine stuck in the write answers nothing more; end here rather than wait at every row.
    ASSERT_FALSE(reply.empty()) << "no answer after writebook " << c.token;
    EXPECT_EQ(Lines({"Writing opening-book...", c.written ? "...done!" : cannotWrite}), reply);
    if (!c.file.empty()) {
      const std::string found = c.reader != FifoPace::none ? reader.finish() : d.engine.readFile(c.file);
      EXPECT_EQ(c.contents.size(), found.size());
      EXPECT_TRUE(c.contents == found);
    }
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "dangling.bkt"));
  // No temporary file is left behind.
  std::vector<std::string> expected = {"dangling.bkt", "immutable", "locked", "missing.bkt", name250, name255,
                                       "protected.bkt", "settings.ini", "to-protected.bkt", "tovik.bkt",
                                       "tovikcom.log"};
  expected.insert(expected.end(), fifos.begin(), fifos.end());
  if (haveNullDevice) expected.push_back("null.dev");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, namesIn(d.engine.directory()));
  EXPECT_EQ(std::vector<std::string>({"book.bkt"}), namesIn(folder + "locked"));
  if (immutableError == 0) {
    EXPECT_EQ(std::vector<std::string>({"book.bkt"}), namesIn(frozen));
    setImmutable(frozen, false);
  }
  EXPECT_EQ(0, d.quit());
  std::string skipped;
  if (!haveNullDevice) skipped += " no device node can be made here: the write into a null device is left out;";
  if (immutableError != 0)
    skipped += std::string(" no immutable folder (") + std::strerror(immutableError) + "): its row is left out;";
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The book the fault library's faults are named for ("bookfile"): a name long enough that its
// temporary keeps that part beside the longest pid.
const std::string faultyBook = "bookfile-in-test.bkt";

// What a session of the unprivileged user needs to load a fault library: its path, or "" in a
// build without it.
std::string writeFaultsLibrary() {
#ifdef TOVIK_WRITE_FAULTS
  return TOVIK_WRITE_FAULTS;
#else
  return "";
#endif
}

// Fills the free blocks of the file system of folder with one file.
void fillBlocks(const std::string& folder) {
  const int fd = open((folder + "/blocks").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const std::string chunk(65536, '\0');
  while (fd >= 0 && write(fd, chunk.data(), chunk.size()) > 0) {
  }
  while (fd >= 0 && write(fd, chunk.data(), 1) > 0) {
  }
  if (fd >= 0) close(fd);
}

// Takes the free inodes of the file system of folder with empty files.
void fillInodes(const std::string& folder) {
  for (int i = 0; i < 1000; ++i) {
    const int fd = open((folder + "/i" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    close(fd);
  }
}

// A write that fails part of the way keeps the old book byte for byte, whichever way it was
// written: beside it, when the file system has no inode or no block left for the new file, the
// file size limit is reached (with SIGXFSZ at its default: the engine goes on) or the sync or the
// close of the temporary fails; or in place, in a folder that takes no new file, when the disk
// fills, the size limit is reached, or the sync or the close reports the failure only after the
// whole new book is in the file. A temporary that cannot be made for want of room is no reason to
// write in place: with room to spare, the old book stays too. The new book (about 1 MB) is larger
// than the room left.
TEST(BookFile, WritebookThatFailsPartWayKeepsTheOldBook) {
  const std::string book = encodeBook(madeUpPositions(100000));
  enum class Fill { none, inodes, blocks };
  struct Case {
    const char* name;
    const char* mountOptions;   // of a small tmpfs the book lives on, or nullptr
    SessionOptions options;
    bool locked;                // the book lies in a folder where the user may create nothing
    Fill fill;                  // what is taken of the small file system once the old book is there
    int oldRepeats;             // the old book is "OLD" this many times
    const char* fault;          // TOVIK_FAULT of the fault library, or nullptr
    uint64_t sparseSize = 0;    // the old book runs on without data blocks to this size
  };
  const uint64_t sizeLimit = 800000;
  const SessionOptions asRoot;
  SessionOptions unprivileged, sizeLimited, sizeLimitedUnprivileged, addressLimitedUnprivileged;
  unprivileged.unprivileged = sizeLimitedUnprivileged.unprivileged = addressLimitedUnprivileged.unprivileged = true;
  sizeLimited.fileSizeLimit = sizeLimitedUnprivileged.fileSizeLimit = sizeLimit;
  // Room for the engine and the new book, not for a copy of the old one.
  addressLimitedUnprivileged.addressSpaceLimit = 768ull << 20;
  const uint64_t beyondTheAddressSpace = 2ull << 30;
  const Case cases[] = {
      {"no free inode", "size=1200k,nr_inodes=4", asRoot, false, Fill::inodes, 200000, nullptr},
      {"no free inode, room to spare", "size=4m,nr_inodes=3", asRoot, false, Fill::inodes, 200000, nullptr},
      {"full disk, temporary beside the book", "size=1200k", asRoot, false, Fill::blocks, 200000, nullptr},
      {"full disk, in place", "size=1200k", unprivileged, true, Fill::none, 200000, nullptr},
      {"file size limit, temporary beside the book", nullptr, sizeLimited, false, Fill::none, 200000, nullptr},
      {"file size limit, in place", nullptr, sizeLimitedUnprivileged, true, Fill::none, 200000, nullptr},
      // Its space is there already, so the write itself fails at the limit and is undone.
      {"file size limit, in place over a larger old book", nullptr, sizeLimitedUnprivileged, true, Fill::none,
       400000, nullptr},
      {"failed sync of the temporary", nullptr, asRoot, false, Fill::none, 200000, "fsync-fails:bookfile"},
      {"failed close of the temporary", nullptr, asRoot, false, Fill::none, 200000, "close-fails:bookfile"},
      {"failed sync in place", nullptr, unprivileged, true, Fill::none, 200000, "fsync-fails:bookfile"},
      {"failed close in place", nullptr, unprivileged, true, Fill::none, 200000, "close-fails:bookfile"},
      // The new book is shorter: the old tail, cut off before the sync failed, comes back too.
      {"failed sync in place over a larger old book", nullptr, unprivileged, true, Fill::none, 400000,
       "fsync-fails:bookfile"},
      // Without the old bytes in memory nothing could be put back: the write is not begun.
      {"in place over a book too large to keep in memory", nullptr, addressLimitedUnprivileged, true, Fill::none,
       200000, nullptr, beyondTheAddressSpace},
  };
  ASSERT_GT(book.size(), sizeLimit);
  ASSERT_LT(book.size(), 3u * 400000);   // the larger old book is larger than the new one
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options = c.options;
    if (c.fault != nullptr) {
      if (writeFaultsLibrary().empty()) {
        skipped += std::string(" ") + c.name + " (no fault library in this build);";
        continue;
      }
      options.environment = {{"LD_PRELOAD", writeFaultsLibrary()}, {"TOVIK_FAULT", c.fault},
                             {"TOVIK_FAULT_CALLS", "calls"}};
    }
    // Made before the write, so that it is among the names that were there.
    Dialogue d({{"tovik.bkt", book}, {"calls", ""}}, options);
    chmod((d.engine.directory() + "/calls").c_str(), 0666);
    std::string base = d.engine.directory();
    std::unique_ptr<SmallFileSystem> fileSystem;
    if (c.mountOptions != nullptr) {
      base += "/mnt";
      fileSystem = std::make_unique<SmallFileSystem>(base, c.mountOptions);
      if (fileSystem->error != 0) {
        skipped += std::string(" ") + c.name + " (mount: " + std::strerror(fileSystem->error) + ");";
        continue;
      }
      writeTextFile(base + "/filler", std::string(400000, '\0'));
    }
    const std::string folder = c.locked ? base + "/locked" : base;
    if (c.locked) std::filesystem::create_directory(folder);
    std::string old;
    for (int i = 0; i < c.oldRepeats; ++i) old += "OLD";
    writeTextFile(folder + "/" + faultyBook, old);
    if (c.sparseSize != 0) {
      ASSERT_EQ(0, truncate((folder + "/" + faultyBook).c_str(), static_cast<off_t>(c.sparseSize)));
    }
    chmod((folder + "/" + faultyBook).c_str(), 0666);
    struct stat oldStatus;
    ASSERT_EQ(0, stat((folder + "/" + faultyBook).c_str(), &oldStatus));
    if (c.fill == Fill::inodes) fillInodes(base);
    if (c.fill == Fill::blocks) fillBlocks(base);
    if (c.locked) chmod(folder.c_str(), 0555);
    const std::vector<std::string> namesBefore = namesIn(base);

    const std::string token = (folder == d.engine.directory() ? "" : folder.substr(d.engine.directory().size() + 1) + "/") + faultyBook;
    const Lines reply = d.exchange({"writebook", token});
    ASSERT_FALSE(reply.empty()) << "no answer after writebook " << token;
    EXPECT_EQ(Lines({"Writing opening-book...", cannotWrite}), reply);
    if (c.sparseSize == 0) {
      const std::string found = readTextFile(folder + "/" + faultyBook);
      EXPECT_EQ(old.size(), found.size());
      EXPECT_TRUE(old == found);
    } else {
      // Its data blocks as they were, the same size, the old bytes where they begin.
      struct stat status;
      ASSERT_EQ(0, stat((folder + "/" + faultyBook).c_str(), &status));
      EXPECT_EQ(oldStatus.st_size, status.st_size);
      EXPECT_EQ(oldStatus.st_blocks, status.st_blocks);
      EXPECT_EQ(oldStatus.st_mtim.tv_sec, status.st_mtim.tv_sec);
      EXPECT_EQ(oldStatus.st_mtim.tv_nsec, status.st_mtim.tv_nsec);
      const int fd = open((folder + "/" + faultyBook).c_str(), O_RDONLY | O_CLOEXEC);
      std::string start(old.size(), '\0');
      EXPECT_EQ(static_cast<ssize_t>(old.size()), pread(fd, start.data(), start.size(), 0));
      close(fd);
      EXPECT_TRUE(old == start);
    }
    EXPECT_EQ(namesBefore, namesIn(base));   // no temporary left
    if (c.locked) {
      EXPECT_EQ(std::vector<std::string>({faultyBook}), namesIn(folder));
    }
    if (c.fault != nullptr && c.locked) {
      // The old bytes put back (their size set last) are synced too.
      const std::string calls = d.engine.readFile("calls");
      const std::string restoreEnd = "ftruncate\nfsync\n";
      EXPECT_TRUE(calls.size() >= restoreEnd.size() && calls.compare(calls.size() - restoreEnd.size(), restoreEnd.size(), restoreEnd) == 0)
          << calls;
    }
    // The engine went on: the marker after the write was answered.
    EXPECT_EQ(0, d.quit());
  }
  if (!skipped.empty()) GTEST_SKIP() << "left out:" << skipped;
}

// "quit", or the end of input, read behind "writebook" (in the same write as the command) lets a
// write go on while its reader takes the book: a regular file, FIFOs and an inherited pipe named
// as /dev/fd/3 whose readers keep up, at once or 64 KB at a time, get it whole, and so does each
// of two FIFO writes behind one "quit", each measured on its own. A reader that takes nothing
// for a second is given up, without spinning meanwhile, also on an inherited pipe or socket that
// blocks; the engine then ends as the quit asks. A "quit" that comes while a write waits for a
// reader that has stopped ends that wait at once: the second counts from the last byte taken.
TEST(BookFile, QuitBehindWritebookWaitsForAReaderThatKeepsTakingBytes) {
  const std::string book = encodeBook(madeUpPositions(100000));
  enum class Target { file, fifo, twoFifos, inheritedPipe, inheritedSocket };
  struct Case {
    const char* name;
    Target target;
    FifoPace reader;
    bool closeInput;   // the end of input instead of "quit"
    bool written;
    double quitAfterSeconds = 0;   // "quit" sent this long after the write began, not with it
  };
  const Case cases[] = {
      {"regular file, then quit", Target::file, FifoPace::none, false, true},
      {"FIFO read at once, then quit", Target::fifo, FifoPace::atOnce, false, true},
      {"FIFO read at once, then the end of input", Target::fifo, FifoPace::atOnce, true, true},
      // Each write takes seconds: the second must not inherit the first's measure.
      {"two FIFOs read 64 KB at a time, then quit", Target::twoFifos, FifoPace::steady, false, true},
      {"inherited pipe read at once, then quit", Target::inheritedPipe, FifoPace::atOnce, false, true},
      // About 4 s for the book: far beyond a second after the quit, but bytes keep being taken.
      {"FIFO read 64 KB at a time, then quit", Target::fifo, FifoPace::steady, false, true},
      {"FIFO read 64 KB at a time, then the end of input", Target::fifo, FifoPace::steady, true, true},
      {"reader that never reads, then quit", Target::fifo, FifoPace::never, false, false},
      {"reader that never reads, then the end of input", Target::fifo, FifoPace::never, true, false},
      {"inherited pipe that nobody reads, then quit", Target::inheritedPipe, FifoPace::never, false, false},
      {"inherited socket that nobody reads, then quit", Target::inheritedSocket, FifoPace::never, false, false},
      // Before the quit the wait is 5 s; with it, the second since the last byte is long over.
      {"FIFO whose reader stops, quit 2.5 s into the write", Target::fifo, FifoPace::stops, false, false, 2.5},
  };
  using std::chrono::steady_clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2] = {-1, -1};   // the test's end, the engine's end
    SessionOptions options;
    if (c.target == Target::inheritedPipe) {
      // The engine's end blocks, as a pipe an interface hands on does.
      int pipeEnds[2];
      ASSERT_EQ(0, pipe2(pipeEnds, O_CLOEXEC));
      ends[0] = pipeEnds[0];
      ends[1] = pipeEnds[1];
    }
    if (c.target == Target::inheritedSocket) {
      ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
    }
    if (ends[1] >= 0) {
      fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
      options.inheritedDescriptor = ends[1];
    }
    Session engine({{"tovik.bkt", book}}, options);
    std::vector<std::string> tokens = {"w.bkt"};
    std::vector<std::unique_ptr<FifoReader>> readers;
    if (ends[1] >= 0) {
      close(ends[1]);   // the engine's descriptor 3 alone writes into it now
      tokens = {"/dev/fd/3"};
      readers.push_back(std::make_unique<FifoReader>(ends[0], c.reader, book.size()));
    } else if (c.target != Target::file) {
      tokens = c.target == Target::twoFifos ? std::vector<std::string>{"w1.fifo", "w2.fifo"}
                                            : std::vector<std::string>{"w.fifo"};
      for (const std::string& token : tokens) {
        ASSERT_EQ(0, mkfifo((engine.directory() + "/" + token).c_str(), 0600));
        readers.push_back(std::make_unique<FifoReader>(engine.directory() + "/" + token, c.reader));
      }
    }
    ASSERT_TRUE(engine.waitForLine("-white to move"));
    std::string commands;
    for (const std::string& token : tokens) commands += "writebook " + token + "\n";
    const bool quitWithCommands = c.quitAfterSeconds == 0;
    if (c.closeInput) {
      engine.sendRaw(commands);
      engine.closeInput();
    } else {
      engine.sendRaw(quitWithCommands ? commands + "quit\n" : commands);
    }
    ASSERT_TRUE(engine.waitForLine("Writing opening-book..."));
    const auto writing = steady_clock::now();
    auto quitSent = writing;
    if (!quitWithCommands) {
      std::this_thread::sleep_for(std::chrono::duration<double>(c.quitAfterSeconds));
      engine.send("quit");
      quitSent = steady_clock::now();
    }
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(engine.waitForLine("Writing opening-book..."));
      }
      EXPECT_TRUE(engine.waitForLine(c.written ? "...done!" : cannotWrite)) << engine.output().substr(0, 300);
    }
    EXPECT_EQ(0, engine.waitForExit());
    const auto ended = steady_clock::now();
    // Generous for a busy machine: idle, the engine ends within a second of the last byte taken.
    EXPECT_LT(ended - writing, std::chrono::seconds(60));
    if (c.reader == FifoPace::never) {
      EXPECT_LT(engine.cpuSeconds(), 0.5);
      // Given up a second after the quit (idle, the engine ends 1.0 s after its line).
      EXPECT_LT(ended - writing, std::chrono::seconds(4));
    }
    if (!quitWithCommands) {
      // Idle, the engine ends 0.1 s after the quit; the 5 s of a wait without quit end 2.5 s after it.
      EXPECT_LT(ended - quitSent, std::chrono::seconds(2));
    }
    if (c.written && c.target == Target::file) {
      const std::string found = engine.readFile(tokens[0]);
      EXPECT_EQ(book.size(), found.size());
      EXPECT_TRUE(book == found);
    }
    for (const auto& reader : readers) {
      const std::string& found = reader->finish();
      if (!c.written) continue;
      EXPECT_EQ(book.size(), found.size());
      EXPECT_TRUE(book == found);
    }
  }
}

// An ending signal during a write into a regular file ends the engine by that signal, soon, with
// one whole book in place and no name added beside it, wherever the fault library holds the
// write: the temporary's open (made, then held), its sync or its rename (a hung network mount
// holds them as long as it likes: the end does not wait for them), or an in-place write in a
// folder the user may not write, at its truncate or its sync, whose old bytes come back, also
// where the write's own truncate lands while they go back. On a mount that answers nothing more
// once the rename hangs, the end's own removal of the temporary hangs too: the temporary may
// stay, the end does not wait for it.
TEST(BookFile, EndingSignalDuringAWriteLeavesOneWholeBook) {
  if (writeFaultsLibrary().empty()) GTEST_SKIP() << "no fault library in this build";
  const std::string book = encodeBook(madeUpPositions(1000));
  std::string largerOld;
  for (int i = 0; i < 300000; ++i) largerOld += "OLD";
  const std::string smallerOld = "OLD BOOK";
  struct Case {
    const char* name;
    const char* fault;
    bool inPlace;               // unprivileged, in a folder it may not write
    const std::string& old;
    bool temporaryMayStay = false;
  };
  const Case cases[] = {
      {"temporary held in its open", "open-stalls:bookfile", false, smallerOld},
      {"temporary held in its sync", "fsync-stalls:bookfile", false, smallerOld},
      {"temporary held in its rename", "rename-stalls:bookfile", false, smallerOld},
      {"temporary held in its rename, and every unlink after it", "mount-hangs:bookfile", false, smallerOld, true},
      {"in place over a larger book, held in the truncate", "ftruncate-stalls:bookfile", true, largerOld},
      // The writer's truncate lands while the old bytes go back, which take as long: it must
      // find nothing to cut.
      {"in place over a larger book, every truncate slow", "ftruncate-slow:bookfile", true, largerOld},
      {"in place over a larger book, held in the sync", "fsync-stalls:bookfile", true, largerOld},
      {"in place over a smaller book, held in the sync", "fsync-stalls:bookfile", true, smallerOld},
  };
  for (const Case& c : cases) {
    for (int signalNumber : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(c.name) + ", " + strsignal(signalNumber));
      SessionOptions options;
      options.unprivileged = c.inPlace;
      options.environment = {{"LD_PRELOAD", writeFaultsLibrary()}, {"TOVIK_FAULT", c.fault},
                             {"TOVIK_FAULT_NOTE", "held"}};
      Session engine({{"tovik.bkt", book}}, options);
      const std::string folder = engine.directory() + "/books";
      std::filesystem::create_directory(folder);
      writeTextFile(folder + "/" + faultyBook, c.old);
      chmod((folder + "/" + faultyBook).c_str(), 0666);
      if (c.inPlace) chmod(folder.c_str(), 0555);
      ASSERT_TRUE(engine.waitForLine("-white to move"));
      engine.send("writebook books/" + faultyBook);
      bool held = false;
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
           !held && std::chrono::steady_clock::now() < deadline;
           std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        held = engine.fileExists("held");
      ASSERT_TRUE(held) << engine.output();
      const auto signalled = std::chrono::steady_clock::now();
      engine.sendSignal(signalNumber);
      engine.waitForExit();
      // Within half a second on an idle machine; generous for a busy one, far below the stall.
      // The old bytes of an in-place write are put back first, at the file system's pace.
      EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(c.inPlace ? 30 : 5));
      EXPECT_EQ(signalNumber, engine.terminationSignal());
      const std::string found = readTextFile(folder + "/" + faultyBook);
      EXPECT_EQ(c.old.size(), found.size());
      EXPECT_TRUE(c.old == found);
      std::vector<std::string> names = namesIn(folder);
      if (c.temporaryMayStay && names.size() == 2 && names[0].rfind(".bookfile", 0) == 0) names.erase(names.begin());
      EXPECT_EQ(std::vector<std::string>({faultyBook}), names);
      chmod(folder.c_str(), 0755);
    }
  }
}

// The new book takes the old one's owner, group and modes as far as the writer may set them:
// root's write over a user's book leaves it the user's, set-id bits included (set after the owner,
// whose change clears them); a user's write over root's book in the user's folder is a whole
// write, the new book the user's, though the old owner could not be kept, and keeps the old
// group where the user belongs to it.
TEST(BookFile, NewBookKeepsTheOwnerGroupAndModesOfTheOld) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  constexpr gid_t bookGroup = 4242;
  struct Case {
    const char* name;
    bool unprivileged;
    uid_t oldOwner;
    gid_t oldGroup;
    mode_t oldMode;
    uid_t newOwner;
    gid_t newGroup;
  };
  const Case cases[] = {
      {"root over a user's book", false, 65534, 65534, 0640, 65534, 65534},
      {"root over a user's set-id book", false, 65534, 65534, 06755, 65534, 65534},
      {"a user over root's book", true, 0, 0, 0666, 65534, 65534},
      {"a user of the book's group over root's book", true, 0, bookGroup, 0664, 65534, bookGroup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionOptions options;
    options.unprivileged = c.unprivileged;
    if (c.oldGroup == bookGroup) options.supplementaryGroups = {bookGroup};
    Dialogue d({}, options);
    d.exchange({"addmove", "e2e4a"});
    const std::string path = d.engine.directory() + "/user.bkt";
    writeTextFile(path, "OLD");
    ASSERT_EQ(0, chown(path.c_str(), c.oldOwner, c.oldGroup));
    ASSERT_EQ(0, chmod(path.c_str(), c.oldMode));
    EXPECT_EQ(Lines({"Writing opening-book...", "...done!"}), d.exchange({"writebook", "user.bkt"}));
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(c.newOwner, status.st_uid);
    EXPECT_EQ(c.newGroup, status.st_gid);
    EXPECT_EQ(c.oldMode, status.st_mode & 07777);
    EXPECT_EQ(encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}}), d.engine.readFile("user.bkt"));
    EXPECT_EQ(0, d.quit());
  }
}

// A name that leads into the engine's own descriptors, those it was started with, is written
// through that descriptor at its position, whatever it is open on and however the name is spelt
// (/dev/stdout, /proc/thread-self/fd/1, a relative link into /proc/self/fd, a second mount of
// /proc), with nothing renamed
// or created: a regular file that takes the engine's output keeps every text after the book,
// standard output gets the book whole between two texts, also where another user writes into
// root's pipe, and a removed file gets the book behind what it held. A descriptor open for
// reading only, and one the engine opened itself (its log on 3), are refused, with nothing
// written anywhere. Another process's descriptor is written into as the system opens it.
TEST(BookFile, WritebookThroughTheEnginesOwnDescriptors) {
  const std::string book = encodeBook(madeUpPositions(1000));
  const std::string bookStart = book.substr(0, 64);
  const std::string between = "Writing opening-book...\n" + book + "...done!\n";
  // Who holds a removed file that is to take the book.
  enum class Holder { none, engine, child };
  // What the case makes in the engine's folder: token, a relative link to ../../proc/self/fd/1,
  // or the folder of a second mount of /proc that token leads through.
  enum class Made { nothing, linkToOutput, secondProc };
  struct Case {
    const char* name;
    std::string token;    // for a child's file, the descriptor's number under the child's /proc
    bool outputToFile;
    bool unprivileged;
    Made made;
    Holder holder;
    bool written;
  };
  const Case cases[] = {
      {"/dev/stdout on a regular file", "/dev/stdout", true, false, Made::nothing, Holder::none, true},
      {"/dev/stdout on the interface's pipe", "/dev/stdout", false, false, Made::nothing, Holder::none, true},
      // The pipe is root's, 0600: a new open of it would be refused.
      {"/dev/stdout on root's pipe, as another user", "/dev/stdout", false, true, Made::nothing, Holder::none, true},
      {"/proc/thread-self/fd/1 on the interface's pipe", "/proc/thread-self/fd/1", false, false, Made::nothing,
       Holder::none, true},
      {"a relative link to /proc/self/fd/1, the output on a file", "out.bkt", true, false, Made::linkToOutput,
       Holder::none, true},
      {"a second mount of /proc, the output on a file", "proc2/self/fd/1", true, false, Made::secondProc,
       Holder::none, true},
      {"/dev/fd/3 on a removed file", "/dev/fd/3", false, false, Made::nothing, Holder::engine, true},
      {"a child's descriptor 1 on a removed file", "1", false, false, Made::nothing, Holder::child, true},
      {"/dev/stdin on the interface's pipe, open for reading", "/dev/stdin", false, false, Made::nothing,
       Holder::none, false},
      {"/dev/fd/3 with no 3 given: the engine's log", "/dev/fd/3", false, false, Made::nothing, Holder::none, false},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string token = c.token;
    SessionOptions options;
    options.unprivileged = c.unprivileged;
    if (c.outputToFile) options.outputFile = "session.txt";
    const std::string holderFolder = makeScratchDirectory();
    int held = -1;
    pid_t child = -1;
    if (c.holder != Holder::none) {
      held = open((holderFolder + "/gone.bkt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(held, 0);
      ASSERT_EQ(4, write(held, "HEAD", 4));   // the engine's own gets the book behind it
      unlink((holderFolder + "/gone.bkt").c_str());
    }
    if (c.holder == Holder::engine) options.inheritedDescriptor = held;
    // No 3 given, whatever the test itself was started with (a test runner's leaked pipe).
    if (c.holder == Holder::none && c.token == "/dev/fd/3") options.closedDescriptors = {3};
    if (c.holder == Holder::child) {
      child = fork();
      if (child == 0) {
        // The same number as the engine's output: the book must not go there.
        dup2(held, 1);
        for (;;) pause();
      }
      ASSERT_GT(child, 0);
      token = "/proc/" + std::to_string(child) + "/fd/" + c.token;
    }
    Session engine({{"tovik.bkt", book}}, options);
    std::vector<std::string> names = {"settings.ini", "tovik.bkt", "tovikcom.log"};
    if (c.outputToFile) names.push_back("session.txt");
    if (c.made == Made::linkToOutput) {
      std::string up;
      for (char ch : engine.directory())
        if (ch == '/') up += "../";
      std::filesystem::create_symlink(up + "proc/self/fd/1", engine.directory() + "/" + token);
      names.push_back(token);
    }
    // Unmounted before the engine's folder is removed, however the case ends.
    std::unique_ptr<SmallFileSystem> secondProc;
    if (c.made == Made::secondProc) {
      secondProc = std::make_unique<SmallFileSystem>(engine.directory() + "/proc2", nullptr, "proc");
      if (secondProc->error != 0) {
        skipped += std::string(" ") + c.name + " (mount: " + std::strerror(secondProc->error) + ");";
        removeScratchDirectory(holderFolder);
        continue;
      }
      names.push_back("proc2");
    }
    std::sort(names.begin(), names.end());
    if (!c.outputToFile) {
      ASSERT_TRUE(engine.waitForLine("-white to move"));
      engine.send("writebook " + token);
      // The next command only once the write is over: a book written into the engine's own
      // input would come before it. The book ends in no line end: "...done!" closes its last line.
      EXPECT_TRUE(c.written ? engine.waitForMatch("\\.\\.\\.done!$") : engine.waitForLine(cannotWrite))
          << engine.output().substr(0, 300);
    } else {
      engine.send("writebook " + token);
    }
    engine.sendRaw("eval\nquit\n");
    EXPECT_EQ(0, engine.waitForExit());
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    const std::string session = c.outputToFile ? engine.readFile("session.txt") : engine.output();
    const bool intoOutput = c.written && c.holder == Holder::none;
    const size_t at = session.find(intoOutput ? between
                                              : "Writing opening-book...\n" + (c.written ? "...done!" : cannotWrite) + "\n");
    EXPECT_NE(std::string::npos, at) << session.substr(0, 300);
    EXPECT_NE(std::string::npos, session.find("\nEvaluation is ", at));
    if (!intoOutput) {
      EXPECT_EQ(std::string::npos, session.find(bookStart));
    }
    EXPECT_EQ(std::string::npos, engine.readFile("tovikcom.log").find(bookStart));
    EXPECT_EQ(names, namesIn(engine.directory()));
    if (held >= 0) {
      const std::string expected = (c.holder == Holder::engine ? "HEAD" : "") + book;
      std::string found(expected.size() + 1, '\0');
      found.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(held, found.data(), found.size(), 0))));
      close(held);
      EXPECT_EQ(expected.size(), found.size());
      EXPECT_TRUE(expected == found);
    }
    EXPECT_TRUE(namesIn(holderFolder).empty());
    removeScratchDirectory(holderFolder);
  }
  if (!skipped.empty()) GTEST_SKIP() << "left out:" << skipped;
}

// Names are taken as the system takes them in an open that may create the file: a name it
// refuses for writing (a trailing slash or "." after a file, a trailing slash on a new name,
// ".." after a file, a dangling link to a name with a trailing slash) gets the message and
// nothing is written; ".." after a link to a folder is the parent of the folder it leads to.
TEST(BookFile, WritebookTakesNamesAsTheSystemDoes) {
  const std::string book = encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}});
  Dialogue d;
  d.exchange({"addmove", "e2e4a"});
  const std::string folder = d.engine.directory() + "/";
  writeTextFile(folder + "old.bkt", "OLD");
  writeTextFile(folder + "notes.txt", "notes");
  std::filesystem::create_symlink("newdir/", folder + "dl");
  std::filesystem::create_directories(folder + "sub/inner");
  std::filesystem::create_symlink("sub/inner", folder + "d");
  const std::vector<std::string> namesBefore = namesIn(folder);
  struct Case {
    const char* token;
    const char* written;   // the file that gets the book, or nullptr
  };
  const Case cases[] = {
      {"old.bkt/", nullptr},             // Not a directory
      {"old.bkt/.", nullptr},            // Not a directory
      {"new.bkt/", nullptr},             // Is a directory
      {"notes.txt/../x.bkt", nullptr},   // Not a directory
      {"dl", nullptr},                   // Is a directory
      {"d/../b.bkt", "sub/b.bkt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(Lines({"Writing opening-book...", c.written != nullptr ? "...done!" : cannotWrite}),
              d.exchange({"writebook", c.token}));
    if (c.written != nullptr) {
      EXPECT_EQ(book, d.engine.readFile(c.written));
    }
  }
  EXPECT_EQ("OLD", d.engine.readFile("old.bkt"));
  EXPECT_EQ(namesBefore, namesIn(folder));
  EXPECT_EQ(std::vector<std::string>({"b.bkt", "inner"}), namesIn(folder + "sub"));
  EXPECT_TRUE(namesIn(folder + "sub/inner").empty());
  EXPECT_EQ(0, d.quit());
}

// Links are followed as the system follows them, 40 in one name: the book goes to the end of a
// chain of 40 links, and a chain of 41 fails with nothing made.
TEST(BookFile, WritebookFollowsFortyLinksAtMost) {
  const std::string book = encodeBook({{keysAfterMoves({}), {{"e2", "e4", 0, 'a'}}}});
  for (int links : {40, 41}) {
    SCOPED_TRACE(std::to_string(links) + " links");
    Dialogue d;
    d.exchange({"addmove", "e2e4a"});
    const std::string folder = d.engine.directory() + "/";
    for (int i = 1; i <= links; ++i) {
      const std::string next = i == links ? "end.bkt" : "l" + std::to_string(i + 1);
      std::filesystem::create_symlink(next, folder + "l" + std::to_string(i));
    }
    const bool followed = links <= 40;
    std::vector<std::string> namesAfter = namesIn(folder);
    if (followed) namesAfter.push_back("end.bkt");
    std::sort(namesAfter.begin(), namesAfter.end());
    EXPECT_EQ(Lines({"Writing opening-book...", followed ? "...done!" : cannotWrite}), d.exchange({"writebook", "l1"}));
    EXPECT_EQ(followed, d.engine.fileExists("end.bkt"));
    if (followed) {
      EXPECT_EQ(book, d.engine.readFile("end.bkt"));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "l1"));
    EXPECT_EQ(namesAfter, namesIn(folder));   // no temporary left
    EXPECT_EQ(0, d.quit());
  }
}

TEST(BookFile, EmptyBookWritesNoFile) {
  Dialogue d;
  EXPECT_EQ(Lines({"Writing opening-book...", "...error: no opening-moves to write!"}),
            d.exchange({"writebook", "empty.bkt"}));
  EXPECT_FALSE(d.engine.fileExists("empty.bkt"));
  EXPECT_EQ(0, d.quit());
}
