/*
 * Starts a program with fork and execve, then lets a test signal it, wait for it and collect its
 * exit, output and peak memory. The constructor leaves a pid and a pidfd; the waiting methods all
 * end in NextStatus, which records endStatus_ once the process is reaped. From then on no signal
 * is sent and no further wait is made. Captured output is read back only when the outcome is
 * built.
 */
#include "tests/support/StartedProgram.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include "tests/support/Descriptors.h"
#include "tests/support/SystemError.h"

extern char** environ;

namespace test_support {
namespace {

std::string NameOf(const std::string& entry) {
  return entry.substr(0, entry.find('='));
}

// The list execve takes, pointing into texts, which outlive the exec.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // execve takes pointers to non-const char but does not change the strings, so the cast is
  // harmless.
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Output is kept in an anonymous file rather than a pipe: a program that
// writes much never waits for the test to read it, and nothing is left on
// the disk.
int CaptureFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) ThrowSystemError("memfd_create");
  return fd;
}

// The next wait status of pid, or none when there is none to wait for.
std::optional<int> NextWaitStatus(pid_t pid, rusage& usage) {
  int status = 0;
  for (;;) {
    if (wait4(pid, &status, 0, &usage) == pid) return status;
    // Only an interrupted wait is repeated; another error, such as having no such child, gives
    // none.
    if (errno != EINTR) return std::nullopt;
  }
}

bool Ended(int status) {
  return WIFEXITED(status) || WIFSIGNALED(status);
}

std::string Captured(int fd) {
  // The program wrote through duplicates that share this file offset, so it stands after the
  // output and must go back to the start. A descriptor of -1, for output not captured, gives an
  // empty string.
  if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return {};
  return ReadToEnd(fd);
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset) {
  std::vector<std::string> names = unset;
  // Names being set are dropped from the inherited entries too: setting "PATH=/bin" removes the
  // old PATH entry, so no name appears twice.
  std::transform(set.begin(), set.end(), std::back_inserter(names), NameOf);
  std::vector<std::string> environment = set;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::find(names.begin(), names.end(), NameOf(*entry)) == names.end()) environment.push_back(*entry);
  return environment;
}

StartedProgram::StartedProgram(const Program& program) {
  std::vector<std::string> arguments{program.path};
  arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
  // The argument and environment lists are built before the fork, so the child need not allocate
  // memory for them.
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = program.environment ? Pointers(*program.environment) : std::vector<char*>{};
  char** const environment = program.environment ? envp.data() : environ;
  if (program.output != Output::kInherited) outFd_ = CaptureFile("program-output");
  if (program.output == Output::kCaptured) errFd_ = CaptureFile("program-errors");
  pid_ = fork();
  if (pid_ < 0) ThrowSystemError("fork");
  if (pid_ == 0) {
    if (program.input >= 0) dup2(program.input, STDIN_FILENO);
    if (outFd_ >= 0) {
      // The duplicates made by dup2 lack close-on-exec, so they survive execve while the original
      // descriptors close.
      dup2(outFd_, STDOUT_FILENO);
      // Without a separate error file both streams share one file and one offset, so their writes
      // follow each other instead of overwriting.
      dup2(errFd_ >= 0 ? errFd_ : outFd_, STDERR_FILENO);
    }
    if (program.beforeExec) program.beforeExec();
    execve(argv[0], argv.data(), environment);
    _exit(127);
  }
  // A pidfd becomes readable when its process ends, which gives EndWithin something to poll with a
  // time limit.
  endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  if (endFd_ < 0) {
    // No destructor runs for an object whose constructor throws, so the child is killed and reaped
    // here.
    Signal(SIGKILL);
    Wait();
    ThrowSystemError("pidfd_open");
  }
}

// The source is left with pid -1 and no descriptors, so its destructor neither kills nor closes
// what now belongs here.
StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      endFd_(std::exchange(other.endFd_, -1)),
      outFd_(std::exchange(other.outFd_, -1)),
      errFd_(std::exchange(other.errFd_, -1)),
      endStatus_(std::exchange(other.endStatus_, std::nullopt)),
      peakKilobytes_(other.peakKilobytes_) {}

StartedProgram::~StartedProgram() {
  if (pid_ > 0 && !endStatus_) {
    Signal(SIGKILL);
    rusage usage{};
    // The wait goes on past statuses that are not an end, such as the stop of a traced child, and
    // gives up when there is nothing to wait for.
    for (std::optional<int> status; (status = NextWaitStatus(pid_, usage)) && !Ended(*status);) {
    }
  }
  for (int fd : {endFd_, outFd_, errFd_})
    if (fd >= 0) close(fd);
}

void StartedProgram::Signal(int signal) const {
  // Once reaped, the number may already be another process's.
  if (!endStatus_) kill(pid_, signal);
}

int StartedProgram::NextStatus() {
  if (endStatus_) return *endStatus_;
  rusage usage{};
  const std::optional<int> status = NextWaitStatus(pid_, usage);
  if (!status) ThrowSystemError("waitpid");
  if (Ended(*status)) {
    endStatus_ = *status;
    // Linux gives ru_maxrss in kilobytes.
    peakKilobytes_ = usage.ru_maxrss;
  }
  return *status;
}

std::optional<ProgramOutcome> StartedProgram::EndWithin(std::chrono::milliseconds limit) {
  pollfd end{endFd_, POLLIN, 0};
  // On a timeout the program is left running, so the caller can wait again, signal it or let the
  // destructor kill it.
  if (!endStatus_ && poll(&end, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
  return Wait();
}

ProgramOutcome StartedProgram::Wait() {
  while (!endStatus_) NextStatus();
  return Outcome();
}

// Needs endStatus_ to be set, which Wait ensures before calling it.
ProgramOutcome StartedProgram::Outcome() const {
  ProgramOutcome outcome;
  if (WIFEXITED(*endStatus_)) outcome.exitCode = WEXITSTATUS(*endStatus_);
  if (WIFSIGNALED(*endStatus_)) outcome.signal = WTERMSIG(*endStatus_);
  outcome.out = Captured(outFd_);
  outcome.err = Captured(errFd_);
  outcome.peakKilobytes = peakKilobytes_;
  return outcome;
}

ProgramOutcome RunProgram(const Program& program) {
  // The temporary lives until Wait has returned, so its destructor finds the process reaped and
  // only closes descriptors.
  return StartedProgram(program).Wait();
}

}  // namespace test_support
