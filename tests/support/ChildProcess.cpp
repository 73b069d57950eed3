/*
 * Forks the test process to run a callable, brings its string back over a pipe and turns the wait
 * status into an exit code or a signal. The other functions build on StartChild and FinishChild. A
 * started child has to be finished exactly once, because that closes the report descriptor and
 * reaps the process. Holding a child adds two pipes that carry no bytes: closing an end is the
 * message.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

#include "tests/support/Descriptors.h"

namespace test_support {

RunningChild StartChild(const std::function<std::string()>& body) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(channel[0]);
    int code = 0;
    std::string report;
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("escaped: ") + error.what();
      code = 3;
    }
    WriteAll(channel[1], report);
    // _exit skips the exit handlers and stdio buffers copied from the parent, whose pending output
    // would otherwise appear twice.
    _exit(code);
  }
  // While the parent kept a write end open, ReadToEnd in FinishChild would never see the end of
  // the report.
  close(channel[1]);
  return {pid, channel[0]};
}

ChildOutcome FinishChild(const RunningChild& child) {
  ChildOutcome outcome;
  // Read before waiting: a child whose report overfills the pipe blocks in write until someone
  // reads, so waiting first could hang both.
  outcome.report = ReadToEnd(child.reportFd);
  close(child.reportFd);
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

ChildOutcome StopChild(const RunningChild& child, int signal) {
  kill(child.pid, signal);
  return FinishChild(child);
}

ChildOutcome RunInChild(const std::function<std::string()>& body) {
  return FinishChild(StartChild(body));
}

HoldingChild StartHolding(const std::function<std::string()>& take) {
  int ready[2], release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const RunningChild child = StartChild([&] {
    close(ready[0]);
    // With its own copy of this end open, the child would wait for itself in ReadToEnd.
    close(release[1]);
    const std::string report = take();
    close(ready[1]);
    ReadToEnd(release[0]);
    return report;
  });
  close(ready[1]);
  close(release[0]);
  ReadToEnd(ready[0]);
  close(ready[0]);
  return {child, release[1]};
}

std::string Release(const HoldingChild& holder) {
  close(holder.releaseFd);
  return FinishChild(holder.child).report;
}

std::string MessageFromChild(const std::function<void()>& setup, const std::function<void()>& body) {
  const ChildOutcome child = RunInChild([&]() -> std::string {
    // Outside the try: an exception from setup reaches StartChild's handler, gives exit code 3 and
    // so makes this function throw.
    setup();
    try {
      body();
    } catch (const std::exception& error) {
      return error.what();
    }
    return kNoException;
  });
  if (child.exitCode != 0)
    throw std::runtime_error("test child failed with exit code " + std::to_string(child.exitCode) +
                             ", signal " + std::to_string(child.signal) + ": " + child.report);
  return child.report;
}

}  // namespace test_support
