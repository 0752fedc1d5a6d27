// Scratch directories for tests: every test process runs in a fresh directory of its own
// (entered before any engine object is built), because the engine reads and writes
// settings.ini, tovik.bkt and tovikcom.log in its working directory.
#pragma once

#include <string>

// Creates a fresh, empty directory under the system's temporary directory and returns its path.
std::string makeScratchDirectory();
// Removes a directory made by makeScratchDirectory, with everything in it.
void removeScratchDirectory(const std::string& path);
// Returns the process's own scratch directory (the working directory the tests start in).
const std::string& processScratchDirectory();
// Writes text to a file, byte for byte.
void writeTextFile(const std::string& path, const std::string& text);
// Returns the whole content of a file, or "" when it cannot be read.
std::string readTextFile(const std::string& path);
