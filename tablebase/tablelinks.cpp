// The private folder of links to the sound tables, and its removal: by the ordinary end of the
// process and by SIGTERM or SIGHUP, which an interface or a closed terminal sends. Made on the
// main thread; the signal handler runs on whichever thread takes the signal.
#include "tablebase/tablelinks.h"
#include "tablebase/tablebase.h"

#include <signal.h>
#include <stdlib.h>   // mkdtemp
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>
#include <system_error>

namespace {

// The folder's and the links' paths as plain C strings, each written before the link is made,
// so that the signal handler removes them without allocating.
constexpr size_t linkPathRoom = 48;   // the folder's 24 letters, "/" and a table name of 13
char linkFolderPath[linkPathRoom];
char linkPaths[maxTableLinks][linkPathRoom];
// -1 while there is no folder; otherwise how many links of linkPaths may exist.
std::atomic<int32_t> preparedLinks{-1};
static_assert(std::atomic<int32_t>::is_always_lock_free, "read by the signal handler");

constexpr int endingSignals[] = {SIGTERM, SIGHUP};
// Which of endingSignals run removeLinksAndEnd; one left ignored (under nohup) stays so.
bool catchingSignal[std::size(endingSignals)];

// Removes the links made so far and the folder; only calls that are safe in a signal handler.
void unlinkTableLinks() {
  const int32_t links = preparedLinks.load();
  if (links < 0) return;
  for (int32_t i = 0; i < links; ++i) unlink(linkPaths[i]);
  rmdir(linkFolderPath);
}

// Gives a signal its default action back; safe in a signal handler.
void restoreDefaultAction(int signalNumber) {
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
}

// Removes the link folder, then ends the process by the signal's default action, so that the
// parent sees the death by that signal. Any thread.
void removeLinksAndEnd(int signalNumber) {
  unlinkTableLinks();
  restoreDefaultAction(signalNumber);
  raise(signalNumber);   // pending while this handler runs; delivered as it returns
}

// Puts the ending signals into a set.
void fillEndingSignals(sigset_t& signals) {
  sigemptyset(&signals);
  for (int signalNumber : endingSignals) sigaddset(&signals, signalNumber);
}

// Has the ending signals that would end the process at once remove the link folder first.
void catchEndingSignals() {
  struct sigaction handler = {};
  handler.sa_handler = removeLinksAndEnd;
  fillEndingSignals(handler.sa_mask);
  for (size_t i = 0; i < std::size(endingSignals); ++i) {
    struct sigaction current = {};
    catchingSignal[i] = sigaction(endingSignals[i], nullptr, &current) == 0 &&
                        current.sa_handler == SIG_DFL &&
                        sigaction(endingSignals[i], &handler, nullptr) == 0;
  }
}

// Gives the caught ending signals their default action back.
void releaseEndingSignals() {
  for (size_t i = 0; i < std::size(endingSignals); ++i) {
    if (catchingSignal[i]) restoreDefaultAction(endingSignals[i]);
    catchingSignal[i] = false;
  }
}

}  // namespace

bool linkTables(const std::vector<std::filesystem::path>& files) {
  removeTableLinks();
  // An ending signal waits while the folder is made and made known to the handler.
  sigset_t ending, previous;
  fillEndingSignals(ending);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  std::snprintf(linkFolderPath, sizeof linkFolderPath, "%s", "/tmp/tovik-tables-XXXXXX");
  const bool made = mkdtemp(linkFolderPath) != nullptr;
  if (made) {
    preparedLinks.store(0);
    catchEndingSignals();
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!made || files.size() > maxTableLinks) return false;
  for (size_t i = 0; i < files.size(); ++i) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::absolute(files[i], error);
    const std::string name = files[i].filename().string();
    const int length = std::snprintf(linkPaths[i], linkPathRoom, "%s/%s", linkFolderPath, name.c_str());
    if (error || length < 0 || static_cast<size_t>(length) >= linkPathRoom) return false;
    preparedLinks.store(static_cast<int32_t>(i) + 1);
    std::filesystem::create_symlink(target, linkPaths[i], error);
    if (error) return false;
  }
  return true;
}

const char* tableLinkFolder() { return preparedLinks.load() < 0 ? "" : linkFolderPath; }

void removeTableLinks() {
  if (preparedLinks.load() < 0) return;
  unlinkTableLinks();
  preparedLinks.store(-1);
  releaseEndingSignals();
}
