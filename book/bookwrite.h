// Putting the encoded book file on disk for "writebook": the name resolved as the system resolves
// it, the descriptors the engine was started with written through themselves, other processes'
// descriptors, FIFOs and devices written into, and regular files replaced whole or put back as
// they were. Input thread; the end of the process (any thread) through abandonBookWrites.
#pragma once

#include <string>

// Writes bytes as the book file named fileName; false when it could not be written whole, and
// then a regular file that held a book holds it still.
bool writeBookFile(const char* fileName, const std::string& bytes);
