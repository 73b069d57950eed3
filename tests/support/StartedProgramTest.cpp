// Programs started by a test: their streams, environment, input and end,
// and that none outlives its handle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/StartedProgram.h"

namespace test_support {
namespace {

using namespace std::chrono_literals;

// With sh -c, the word after the script becomes $0, so "sh" fills that place and the caller's
// arguments begin at $1.
Program Shell(const std::string& script, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), {"-c", script, "sh"});
  return Program("/bin/sh", arguments);
}

TEST(StartedProgram, KeepsEachStreamOrBothInTheOrderWritten) {
  const struct {
    Output output;
    std::string out, err;
  } cases[] = {
      {Output::kCaptured, "first\nthird\n", "second\n"},
      {Output::kMerged, "first\nsecond\nthird\n", ""},
  };
  for (const auto& c : cases) {
    // The middle line goes to the error stream, so merged output proves the order across both
    // streams, while captured output proves that neither stream leaks into the other.
    Program program = Shell("echo first; echo second >&2; echo third");
    program.output = c.output;
    const ProgramOutcome outcome = RunProgram(program);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_GT(outcome.peakKilobytes, 0);
  }
}

// A signal leaves exitCode at -1, and Status() then gives 128 + 15 = 143 for SIGTERM. A path that
// cannot be run is reported as exit code 127, not as an exception.
TEST(StartedProgram, TellsAnExitFromASignalAndAProgramThatCannotRun) {
  const struct {
    Program program;
    int exitCode, signal, status;
  } cases[] = {
      {Shell("exit 7"), 7, 0, 7},
      {Shell("kill -TERM $$"), -1, SIGTERM, 128 + SIGTERM},
      {Program("/nonexistent/program"), 127, 0, 127},
  };
  for (const auto& c : cases) {
    // For a Shell program arguments[0] is "-c" and arguments[1] the script; the program that
    // cannot run has no arguments, hence the check for empty.
    SCOPED_TRACE(c.program.path + " " + (c.program.arguments.empty() ? "" : c.program.arguments[1]));
    const ProgramOutcome outcome = RunProgram(c.program);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.Status(), c.status);
  }
}

TEST(StartedProgram, GetsItsArgumentsAndTheEnvironmentGiven) {
  ASSERT_EQ(setenv("STARTED_PROGRAM_KEPT", "kept", 1), 0);
  ASSERT_EQ(setenv("STARTED_PROGRAM_REPLACED", "old", 1), 0);
  ASSERT_EQ(setenv("STARTED_PROGRAM_UNSET", "there", 1), 0);
  // ${NAME-unset} prints "unset" only for a variable that does not exist, which tells a removed
  // variable from an empty one.
  const std::string show =
      "printf '%s|%s|%s|%s|%s' \"$1\" \"$STARTED_PROGRAM_KEPT\" \"$STARTED_PROGRAM_REPLACED\" "
      "\"${STARTED_PROGRAM_UNSET-unset}\" \"$STARTED_PROGRAM_NEW\"";
  Program program = Shell(show, {"an argument"});
  program.environment = EnvironmentWith({"STARTED_PROGRAM_REPLACED=new", "STARTED_PROGRAM_NEW=added"},
                                        {"STARTED_PROGRAM_UNSET"});
  EXPECT_EQ(RunProgram(program).out, "an argument|kept|new|unset|added");
  // A given environment replaces the whole of this process's, so the kept and replaced names come
  // out empty.
  program.environment = {{"STARTED_PROGRAM_NEW=alone"}};
  EXPECT_EQ(RunProgram(program).out, "an argument|||unset|alone");
  // Without an environment the child inherits this process's, where "old" and "there" show that
  // EnvironmentWith changed nothing here.
  program.environment.reset();
  EXPECT_EQ(RunProgram(program).out, "an argument|kept|old|there|");
  for (const char* name : {"STARTED_PROGRAM_KEPT", "STARTED_PROGRAM_REPLACED", "STARTED_PROGRAM_UNSET"})
    unsetenv(name);
}

TEST(StartedProgram, ReadsTheInputGivenAndEndsWhenItEnds) {
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  Program program = Shell("read line; echo \"got $line\"");
  program.input = input[0];
  StartedProgram started(program);
  close(input[0]);
  // Nothing has been written yet, so the shell is still blocked in read. Running out of time
  // leaves the program alive, and EndWithin can be called again below.
  EXPECT_EQ(started.EndWithin(50ms), std::nullopt) << "it ended before its input came";
  ASSERT_EQ(write(input[1], "fed\n", 4), 4);
  close(input[1]);
  const std::optional<ProgramOutcome> outcome = started.EndWithin(10s);
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(outcome->out, "got fed\n");
}

TEST(StartedProgram, RunsBeforeExecInTheChild) {
  Program program = Shell("umask");
  // The mask survives the exec, so the shell reports it; this process's own mask stays as it was,
  // since the call runs in the child.
  program.beforeExec = [] { umask(027); };
  EXPECT_EQ(RunProgram(program).out, "0027\n");
}

TEST(StartedProgram, KillsAProgramStillRunningWhenItsHandleGoes) {
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  // exec puts cat in the shell's place, so the pid watched is that of cat itself. The write end
  // stays open here until after the check, so cat cannot end by reaching the end of its input.
  Program program = Shell("exec cat");
  program.input = input[0];
  pid_t pid = -1;
  {
    const StartedProgram started(program);
    pid = started.Pid();
    EXPECT_EQ(kill(pid, 0), 0);
  }
  // Signal 0 only asks whether the process exists. An ended child that has not been waited for
  // still answers, so this also requires the destructor to reap it.
  EXPECT_NE(kill(pid, 0), 0) << "the program outlived its handle";
  close(input[0]);
  close(input[1]);
}

}  // namespace
}  // namespace test_support
