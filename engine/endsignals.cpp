// The watcher of the ending signals. Every thread has them blocked, so they reach only the
// watcher, which runs ordinary code: it may take the locks under which the book's temporary and
// the table-link folder are made, and none of them is left by a signal that comes in between.
#include "engine/endsignals.h"
#include "engine/output.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP};

// Waits for one of signals, removes what the process leaves, then lets the signal end the process
// by its default action, so that the parent sees the death by that signal.
void awaitEndingSignal(sigset_t signals) {
  int signalNumber = 0;
  while (sigwait(&signals, &signalNumber) != 0) {
  }
  removeProcessLeftovers();
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(signalNumber, &defaultAction, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  // Pending on this thread alone, delivered as soon as it is unblocked here.
  raise(signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace

void watchEndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  bool anyCaught = false;
  for (int signalNumber : endingSignals) {
    struct sigaction current = {};
    if (sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals, signalNumber);
    anyCaught = true;
  }
  if (!anyCaught) return;
  // Threads inherit the mask: set before any exists, it covers them all.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(awaitEndingSignal, signals).detach();
}
