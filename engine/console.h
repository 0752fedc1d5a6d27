// Thread base and the console object: the input thread, its log and its dispatcher state.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>

constexpr int tokenBufferSize = 1024;   // a token keeps at most 1023 characters

// The arguments the dispatcher expects of the next tokens: a keyword that takes an argument
// leaves it pending here, and the next token is taken as that argument.
struct PendingArguments {
  int32_t levelArgument = 0;   // 0, or which argument of "level" is next: 1 moves, 2 minutes, 3 increment
  uint8_t expectTime = 0, expectDepth = 0, editMode = 0, expectEpd = 0;
  uint8_t expectImportBook = 0, expectWriteBook = 0, expectAddMove = 0, expectRmMove = 0;
};

// What one token is to the dispatcher: an argument of a command given before it, a token of
// edit mode, or a command of its own (a keyword, a move or anything else).
enum class TokenRole : uint8_t {
  levelMoves, levelMinutes, levelIncrement, clock, depth, edit,
  epd, importBook, writeBook, addMove, rmMove, command
};

// Returns what token is after the pending arguments and moves them on past it as dispatching it
// does: a pending argument is used up, "." ends edit mode, a keyword that takes an argument
// leaves it pending. The dispatcher, and the reader that reads ahead of it, use it.
TokenRole takeTokenRole(PendingArguments& pending, const char* token);

// Thread base: start() runs run() once on a new, detached thread.
class Thread {
public:
  Thread();
  void start();
  void runOnce();
  virtual void run() = 0;
protected:
  static void threadEntry(void* object);
  uint8_t finished;
};

class ConsoleThread : public Thread {
public:
  ConsoleThread();
  void run() override;
  // Creates tovikcom.log empty. Only the engine's start-up calls it: the log is the engine
  // binary's, and the tools linked with the engine library must leave it alone.
  void openLog();
  void setLogEnabled(uint8_t enabled);   // input thread, or start-up before it exists
  void setHoldInput(uint8_t hold);
  std::ofstream& logStream();
  void logMessage(const char* text, bool fromConsole);
  void dispatchCommand(char* token);

  std::ofstream logFile;
  uint8_t logEnabled;
  std::atomic<uint8_t> holdInput;
  std::atomic<uint8_t> dispatching{0};   // 1 from passing the gate until the token is handled
  PendingArguments pending;               // the dispatcher's; input thread only
};

extern ConsoleThread consoleThread;

// Waits until no token is being handled; with holdInput set, no further one starts. Main thread.
void waitForInputIdle();
// Tells whether "quit" or the end of input has been read, perhaps ahead of tokens not yet
// handled: a wait of the input thread then gives up, and the process ends without delay.
bool quitHeard();
