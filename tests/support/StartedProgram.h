// Programs a test starts (its own helper programs, the programs under test)
// with their arguments, environment and standard streams, and watches to
// their end. Between the fork and the exec the child makes only
// async-signal-safe calls, everything else being made ready before the
// fork, so that a test program with threads (Qt's) starts programs safely.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Where the program's standard output and error go.
enum class Output {
  kCaptured,   // each kept, for the outcome's out and err
  kMerged,     // both kept in out, in the order they were written
  kInherited,  // this process's
};

struct Program {
  explicit Program(std::string path, std::vector<std::string> arguments = {})
      : path(std::move(path)), arguments(std::move(arguments)) {}

  std::string path;
  std::vector<std::string> arguments;  // after the program's own name
  // The program's whole environment (NAME=value); none: this process's.
  std::optional<std::vector<std::string>> environment;
  int input = -1;  // a descriptor the program reads as standard input; -1: this process's
  Output output = Output::kCaptured;
  // What the child does just before the exec, such as asking to be traced,
  // taking a signal for its parent's end or waiting for a start: only
  // async-signal-safe calls.
  std::function<void()> beforeExec;
};

// This process's environment with the entries of set (NAME=value) in place
// of those of the same names, less the names in unset.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& unset = {});

struct ProgramOutcome {
  int exitCode = -1;  // when the program exited (127: it could not be run)
  int signal = 0;     // when a signal ended it
  std::string out, err;
  long peakKilobytes = 0;  // the most memory it held resident
  // As a shell gives it: the exit code, or 128 and the signal.
  int Status() const { return signal != 0 ? 128 + signal : exitCode; }
};

// A program started and not yet waited for. One still running when the
// object goes is killed, so that no program outlives the test.
class StartedProgram {
 public:
  explicit StartedProgram(const Program& program);
  ~StartedProgram();
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  StartedProgram& operator=(StartedProgram&&) = delete;

  pid_t Pid() const { return pid_; }
  // Sends signal, unless the program has been seen to end.
  void Signal(int signal) const;
  // The outcome once the program has ended within limit, else none.
  std::optional<ProgramOutcome> EndWithin(std::chrono::milliseconds limit);
  // The outcome, once the program has ended.
  ProgramOutcome Wait();
  // For a program that its beforeExec put under ptrace: the next wait
  // status, a stop or its end, for the tracer to act on.
  int NextStatus();

 private:
  ProgramOutcome Outcome() const;

  pid_t pid_ = -1;
  int endFd_ = -1;  // readable once the program has ended
  int outFd_ = -1, errFd_ = -1;
  std::optional<int> endStatus_;
  long peakKilobytes_ = 0;
};

// Runs the program to its end.
ProgramOutcome RunProgram(const Program& program);

}  // namespace test_support
