// Bodies run in a forked child: what they return or throw, how the child
// ends, a child held until released, and the exception text a child gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "tests/support/ChildProcess.h"

namespace test_support {
namespace {

TEST(ChildProcess, TheOutcomeSaysWhatTheBodyReturnedAndHowTheChildEnded) {
  const struct Case {
    const char* name;
    std::function<std::string()> body;
    int exitCode, signal;
    std::string report;
  } cases[] = {
      {"returned", [] { return std::string("done"); }, 0, 0, "done"},
      {"threw", []() -> std::string { throw std::runtime_error("broken"); }, 3, 0, "escaped: broken"},
      {"exited", []() -> std::string { _exit(5); }, 5, 0, ""},
      {"killed",
       []() -> std::string {
         // SIGKILL cannot be caught, so "after" is never returned: the report stays empty and
         // exitCode keeps its default of -1.
         raise(SIGKILL);
         return "after";
       },
       -1, SIGKILL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildOutcome outcome = RunInChild(c.body);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.report, c.report);
  }
}

TEST(ChildProcess, AStoppedChildEndsByTheSignal) {
  const RunningChild child = StartChild([]() -> std::string {
    // pause returns after a handled signal, so the loop keeps the child alive until a signal ends
    // it.
    for (;;) pause();
  });
  const ChildOutcome outcome = StopChild(child, SIGTERM);
  EXPECT_EQ(outcome.signal, SIGTERM);
  // FinishChild sets exitCode only for a child that exited, so -1 shows that the signal, not a
  // return, ended it.
  EXPECT_EQ(outcome.exitCode, -1);
}

TEST(ChildProcess, AHoldingChildHasTakenOnReturnAndRunsUntilReleased) {
  int taken[2];
  ASSERT_EQ(pipe2(taken, O_CLOEXEC), 0);
  const HoldingChild holder = StartHolding(
      [&] { return std::string(write(taken[1], "t", 1) == 1 ? "held" : "could not say it was taken"); });
  close(taken[1]);
  pollfd ready{taken[0], POLLIN, 0};
  // The byte must already be in the pipe, hence the timeout of 0: a poll that waited would hide a
  // return that came too early.
  EXPECT_EQ(poll(&ready, 1, 0), 1) << "StartHolding returned before take ran";
  EXPECT_EQ(kill(holder.child.pid, 0), 0) << "the holder ended before its release";
  EXPECT_EQ(Release(holder), "held");
  // Signal 0 delivers nothing and only asks whether the pid exists. Release has reaped the child,
  // so the call has to fail.
  EXPECT_NE(kill(holder.child.pid, 0), 0) << "the holder outlived its release";
  close(taken[0]);
}

TEST(ChildProcess, MessageFromChildGivesTheTextThrownOrFailsWithTheChild) {
  const auto nothing = [] {};
  EXPECT_EQ(MessageFromChild(nothing, [] { throw std::runtime_error("refused"); }), "refused");
  EXPECT_EQ(MessageFromChild(nothing, nothing), kNoException);
  // setup ends the child before body runs. The exit code of 3 is what turns into the exception
  // here, as no exception text exists to return.
  EXPECT_THROW(MessageFromChild([] { _exit(3); }, nothing), std::runtime_error);
}

}  // namespace
}  // namespace test_support
