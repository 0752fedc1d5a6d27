// Thread base and the console object: the input thread, its log and its dispatcher state.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>

constexpr int tokenBufferSize = 1024;   // a token keeps at most 1023 characters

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
  uint8_t expectTime = 0, expectDepth = 0, editMode = 0, expectEpd = 0;
  uint8_t expectImportBook = 0, expectWriteBook = 0, expectAddMove = 0, expectRmMove = 0;
  int32_t levelArgument = 0;
};

extern ConsoleThread consoleThread;

// Waits until no token is being handled; with holdInput set, no further one starts. Main thread.
void waitForInputIdle();
