// Scratch directories for tests; the process's own one is entered before the engine's static
// objects are built, so that nothing the engine writes lands in the folder the tests start in.
#include "tests/scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string makeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tovik-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void removeScratchDirectory(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

namespace {

struct ProcessScratch {
  std::string path;
  ProcessScratch() : path(makeScratchDirectory()) {
    if (chdir(path.c_str()) != 0) std::abort();
  }
  ~ProcessScratch() { removeScratchDirectory(path); }
};

// Priority 101 runs before every ordinary static constructor of the engine library.
ProcessScratch processScratch __attribute__((init_priority(101)));

}  // namespace

const std::string& processScratchDirectory() { return processScratch.path; }

void writeTextFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

std::string readTextFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}
