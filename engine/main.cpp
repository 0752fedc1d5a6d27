// Program entry: hands the main thread to start-up, which never returns.
#include "engine/startup.h"

int main() {
  runEngine();
  return 0;   // not reached: the process ends through "quit"
}
