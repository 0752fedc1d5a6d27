// Main loop of the main thread: banner and board, then waiting for work. Main thread.
#include "engine/engine.h"

#include "board/board.h"

void mainLoop() {
  sendFormatted("Tovik %d.%02d (%d)", engineVersion / 100, engineVersion % 100, engineYear);
  sendToGui("");
  printBoard();
  createThinkEvent();
  for (;;) {
    consoleThread.setHoldInput(0);
    waitForThinkEvent();
  }
}
