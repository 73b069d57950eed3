// Parts of a test run in a forked child, for what must not touch the test
// process itself: lowered privileges, resource limits, namespaces, being
// killed. The child runs the body and nothing after it: it never returns
// into the test program. The body runs what it runs in a copy of the test
// process, so it is for test programs that start no threads of their own;
// programs are started with StartedProgram instead.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace test_support {

struct ChildOutcome {
  int exitCode = -1;   // when the child exited
  int signal = 0;      // when a signal ended it
  std::string report;  // what the body returned
};

// Runs body in a forked child; body's result is the child's report and the
// child exits 0 (an escaping exception is reported with exit code 3).
ChildOutcome RunInChild(const std::function<std::string()>& body);

// The same in two steps, for children that run side by side or that the
// test stops.
struct RunningChild {
  pid_t pid = -1;
  int reportFd = -1;
};
RunningChild StartChild(const std::function<std::string()>& body);
ChildOutcome FinishChild(const RunningChild& child);
// Sends signal to the child and waits for its end.
ChildOutcome StopChild(const RunningChild& child, int signal);

// A child that takes something (a lock) and holds it until released:
// StartHolding returns once take has run in the child; Release lets the
// child end and gives take's report.
struct HoldingChild {
  RunningChild child;
  int releaseFd = -1;
};
HoldingChild StartHolding(const std::function<std::string()>& take);
std::string Release(const HoldingChild& holder);

// Runs setup, then body, in a child and returns the text of the exception
// body threw, or kNoException; throws when the child did not end with
// exit code 0 (setup may end it to say it failed).
inline constexpr char kNoException[] = "(no exception)";
std::string MessageFromChild(const std::function<void()>& setup, const std::function<void()>& body);

}  // namespace test_support
