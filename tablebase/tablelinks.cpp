// The private folder of links to the sound tables, and its removal: by the ordinary end of the
// process, and by the watcher of ending signals on a thread of its own. Made on the main thread.
#include "tablebase/tablelinks.h"
#include "tablebase/tablebase.h"

#include <stdlib.h>   // mkdtemp
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

namespace {

// The folder's and the links' paths, each written before the link is made, so that an end of
// the process that comes in between removes whatever was made.
constexpr size_t linkPathRoom = 48;   // the folder's 24 letters, "/" and a table name of 13
char linkFolderPath[linkPathRoom];
char linkPaths[maxTableLinks][linkPathRoom];
// Guards the paths: making the links and removing them never overlap.
std::mutex linkLock;
// -1 while there is no folder; otherwise how many links of linkPaths may exist.
int32_t preparedLinks = -1;

// Removes the links made so far and the folder. linkLock is held.
void unlinkTableLinks() {
  if (preparedLinks < 0) return;
  for (int32_t i = 0; i < preparedLinks; ++i) unlink(linkPaths[i]);
  rmdir(linkFolderPath);
  preparedLinks = -1;
}

}  // namespace

bool linkTables(const std::vector<std::filesystem::path>& files) {
  std::lock_guard<std::mutex> guard(linkLock);
  unlinkTableLinks();
  std::snprintf(linkFolderPath, sizeof linkFolderPath, "%s", "/tmp/tovik-tables-XXXXXX");
  if (mkdtemp(linkFolderPath) == nullptr) return false;
  preparedLinks = 0;
  if (files.size() > maxTableLinks) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(files[i], error);
    const std::string name = files[i].filename().string();
    const int length = std::snprintf(linkPaths[i], linkPathRoom, "%s/%s", linkFolderPath, name.c_str());
    if (error || length < 0 || static_cast<size_t>(length) >= linkPathRoom) return false;
    preparedLinks = static_cast<int32_t>(i) + 1;
    std::filesystem::create_symlink(target, linkPaths[i], error);
    if (error) return false;
  }
  return true;
}

const char* tableLinkFolder() {
  std::lock_guard<std::mutex> guard(linkLock);
  return preparedLinks < 0 ? "" : linkFolderPath;
}

void removeTableLinks() {
  std::lock_guard<std::mutex> guard(linkLock);
  unlinkTableLinks();
}

void endTableLinks() {
  linkLock.lock();   // never released: the process ends, and no folder is made after this
  unlinkTableLinks();
}
