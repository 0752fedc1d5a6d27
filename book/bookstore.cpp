// Opening book store and its loader. Main thread at start-up.
#include "book/book.h"

#include "engine/engine.h"

#include <cstdio>

void loadOpeningBook() {
  FILE* file = std::fopen(bookFile, "rb");
  if (file == nullptr) {
    sendToGui("No opening book found...");
    return;
  }
  std::fclose(file);
}
