// Opening book: the book in memory, its file format and its commands. The loader runs on the
// main thread at start-up; the commands on the input thread.
#pragma once

// Reads the book file named by bookFile into the book at start-up.
void loadOpeningBook();
