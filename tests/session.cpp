// Scripted dialogue with the real engine binary; test process only.
#include "tests/session.h"

#include "tests/scratch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <regex>
#include <sched.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef TOVIK_BINARY
#error "TOVIK_BINARY must name the engine binary"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned nobodyId = 65534;   // user and group "nobody"

// The deadline of a wait: never sooner than minimumWaitMs from now.
Clock::time_point waitDeadline(int timeoutMs) {
  return Clock::now() + std::chrono::milliseconds(timeoutMs > minimumWaitMs ? timeoutMs : minimumWaitMs);
}

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// How often a wait for the engine's work looks at its CPU time while no output comes.
constexpr int cpuPollMs = 200;

}  // namespace

// What ends a wait without its answer: the wall-clock deadline, or, for a wait for the engine's
// work (cpuLimit >= 0), the engine's CPU time reaching cpuLimit.
struct Session::WaitBound {
  Clock::time_point deadline;
  double cpuLimit = -1;
};

double processCpuSeconds(pid_t process) {
  const std::string stat = readTextFile("/proc/" + std::to_string(process) + "/stat");
  // The fields after the command name, which may hold blanks and parentheses, follow its last ")";
  // the first of them is field 3, utime and stime are fields 14 and 15.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return -1;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  unsigned long long userTicks = 0, systemTicks = 0;
  if (!(fields >> userTicks >> systemTicks)) return -1;
  return static_cast<double>(userTicks + systemTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

const char* const smallTableSettings = "nHashTables=262144\nnPawnTables=32768\n";

Session::Session(std::initializer_list<File> files, const SessionOptions& options)
    : workDirectory(makeScratchDirectory()) {
  std::signal(SIGPIPE, SIG_IGN);   // a write to an engine that has ended must not end the test
  bool settingsWritten = options.engineTableSizes;
  for (const auto& [name, content] : files) {
    const bool settings = name == "settings.ini" && !options.engineTableSizes;
    writeTextFile(workDirectory + "/" + name, settings ? smallTableSettings + content : content);
    settingsWritten = settingsWritten || settings;
  }
  for (const std::string& name : options.namedPipes) {
    mkfifo((workDirectory + "/" + name).c_str(), 0600);
    settingsWritten = settingsWritten || name == "settings.ini";   // the test writes it
  }
  if (!settingsWritten) writeTextFile(workDirectory + "/settings.ini", smallTableSettings);
  const bool dropRoot = options.unprivileged && geteuid() == 0;
  if (dropRoot) chmod(workDirectory.c_str(), 0777);

  int toEngine[2], fromEngine[2];
  if (pipe2(toEngine, O_CLOEXEC) != 0 || pipe2(fromEngine, O_CLOEXEC) != 0) return;
  child = fork();
  if (child == 0) {
    dup2(toEngine[0], 0);
    if (options.outputFile.empty()) {
      dup2(fromEngine[1], 1);
    } else {
      const int file = open((workDirectory + "/" + options.outputFile).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (file < 0 || dup2(file, 1) != 1) _exit(123);
      close(file);
    }
    for (int fd : options.closedDescriptors) close(fd);
    if (chdir(workDirectory.c_str()) != 0) _exit(126);
    // A shell without job control starts background jobs with the interrupt ignored, nohup
    // ignores the hang-up; the engine must get them as an interface or a terminal would send
    // them, with their default action.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, options.hangupIgnored ? SIG_IGN : SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);   // the test's own ignore must not cover the engine's
    cpu_set_t allowed;
    if (options.sharedProcessor && sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      int first = 0;
      while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &allowed)) ++first;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(first, &one);
      sched_setaffinity(0, sizeof one, &one);
    }
    if (options.addressSpaceLimit != 0) {
      rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.fileSizeLimit != 0) {
      std::signal(SIGXFSZ, SIG_DFL);
      rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    if (options.inheritedDescriptor >= 0) {
      // dup2 of a descriptor onto itself would keep its close-on-exec flag.
      if (options.inheritedDescriptor == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(options.inheritedDescriptor, 3) != 3)
        _exit(124);
    }
    if (dropRoot && (setgroups(options.supplementaryGroups.size(), options.supplementaryGroups.data()) != 0 ||
                     setgid(nobodyId) != 0 || setuid(nobodyId) != 0))
      _exit(125);
    execl(TOVIK_BINARY, TOVIK_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toEngine[0]);
  close(fromEngine[1]);
  inputFd = toEngine[1];
  outputFd = fromEngine[0];
  fcntl(inputFd, F_SETFL, fcntl(inputFd, F_GETFL) | O_NONBLOCK);
  fcntl(outputFd, F_SETFL, fcntl(outputFd, F_GETFL) | O_NONBLOCK);
}

Session::~Session() {
  if (child > 0 && !reaped) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  if (inputFd >= 0) close(inputFd);
  if (outputFd >= 0) close(outputFd);
  removeScratchDirectory(workDirectory);
}

void Session::sendRaw(const std::string& text) {
  // An engine that reads no input while it waits to write its output must not hang the test:
  // its output is read meanwhile, and after the deadline the rest of the text is dropped.
  const auto deadline = waitDeadline(0);
  size_t sent = 0;
  while (inputFd >= 0 && sent < text.size()) {
    ssize_t n = write(inputFd, text.data() + sent, text.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (remainingMs(deadline) == 0) return;   // the waits will tell
      pollfd ready[2] = {{inputFd, POLLOUT, 0}, {outputFd, POLLIN, 0}};
      if (poll(ready, outputEnded ? 1 : 2, remainingMs(deadline)) > 0 && ready[1].revents != 0) readSome(0);
      continue;
    }
    if (n <= 0) return;   // the engine has gone; the waits will tell
    sent += static_cast<size_t>(n);
  }
}

void Session::send(const std::string& line) { sendRaw(line + "\n"); }

void Session::closeInput() {
  if (inputFd >= 0) close(inputFd);
  inputFd = -1;
}

void Session::closeOutput() {
  if (outputFd >= 0) close(outputFd);
  outputFd = -1;
  outputEnded = true;
}

void Session::sendSignal(int signalNumber) {
  if (child > 0 && !reaped) kill(child, signalNumber);
}

bool Session::readSome(int timeoutMs) {
  if (outputEnded) return false;
  pollfd ready{outputFd, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) <= 0) return false;
  char chunk[4096];
  for (;;) {
    ssize_t n = read(outputFd, chunk, sizeof chunk);
    if (n > 0) {
      rawOutput.append(chunk, static_cast<size_t>(n));
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] == '\n') {
          outputLines.push_back(partialLine);
          partialLine.clear();
        } else {
          partialLine += chunk[i];
        }
      }
      continue;
    }
    if (n == 0) outputEnded = true;
    if (n < 0 && errno == EINTR) continue;
    return true;
  }
}

template <typename Matcher>
bool Session::waitFor(Matcher matches, const WaitBound& bound) {
  for (;;) {
    for (; nextLine < outputLines.size(); ++nextLine) {
      if (matches(outputLines[nextLine])) {
        ++nextLine;
        return true;
      }
    }
    if (outputEnded) return false;
    if (bound.cpuLimit >= 0) {
      if (cpuSeconds() >= bound.cpuLimit) return false;
      readSome(cpuPollMs);
    } else {
      if (remainingMs(bound.deadline) == 0) return false;
      readSome(remainingMs(bound.deadline));
    }
  }
}

Session::WaitBound Session::workBound(EngineCpu work) const {
  return {Clock::time_point::max(), std::max(cpuSeconds(), 0.0) + work.seconds};
}

bool Session::waitForLine(const std::string& text, int timeoutMs) {
  return waitFor([&](const std::string& line) { return line == text; }, WaitBound{waitDeadline(timeoutMs)});
}

bool Session::waitForLine(const std::string& text, EngineCpu work) {
  return waitFor([&](const std::string& line) { return line == text; }, workBound(work));
}

bool Session::waitForMatch(const std::string& pattern, int timeoutMs) {
  const std::regex expression(pattern);
  return waitFor([&](const std::string& line) { return std::regex_search(line, expression); },
                 WaitBound{waitDeadline(timeoutMs)});
}

bool Session::waitForMatch(const std::string& pattern, EngineCpu work) {
  const std::regex expression(pattern);
  return waitFor([&](const std::string& line) { return std::regex_search(line, expression); },
                 workBound(work));
}

double Session::cpuSeconds() const {
  if (reaped) return cpuUsed;
  return child > 0 ? processCpuSeconds(child) : -1;
}

int Session::waitForExit(int timeoutMs) {
  if (child <= 0) return -1;
  if (reaped) return exitCode;
  const auto deadline = waitDeadline(timeoutMs);
  for (;;) {
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, WNOHANG, &usage) == child) {
      reaped = true;
      peakResident = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
      cpuUsed = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      while (readSome(50)) {
      }
      return exitCode;
    }
    if (remainingMs(deadline) == 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      reaped = true;
      return exitCode = -1;
    }
    if (!readSome(10)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Session::readFor(int milliseconds) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  while (!outputEnded && remainingMs(deadline) > 0) readSome(remainingMs(deadline));
}

std::string Session::readFile(const std::string& name) const {
  return readTextFile(workDirectory + "/" + name);
}

bool Session::fileExists(const std::string& name) const {
  struct stat info;
  return stat((workDirectory + "/" + name).c_str(), &info) == 0;
}

// Returns the index of the first line at or after from that starts with prefix, or npos.
size_t findLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return std::string::npos;
}
