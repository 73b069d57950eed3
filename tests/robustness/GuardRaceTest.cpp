// The single-instance guard under a race: twenty copies let go at the same
// instant; exactly one holds the guard and the others exit 1; once the
// holder is killed with SIGKILL the guard is free for the next copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/robustness/Support.h"

namespace {

constexpr int kCopies = 20;
constexpr int kRounds = 10;

struct Copy {
  pid_t pid = -1;
  int output = -1;  // the copy's standard output
};

// Starts the guard program with XDG_RUNTIME_DIR set to runtimeDir; with a
// start descriptor it waits for that to close before taking the guard.
Copy StartCopy(const std::string& runtimeDir, int startFd) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(output[1], STDOUT_FILENO);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    const std::string start = std::to_string(startFd);
    if (startFd >= 0)
      execl(ROBUST_GUARD_HOLDER, ROBUST_GUARD_HOLDER, start.c_str(), static_cast<char*>(nullptr));
    else
      execl(ROBUST_GUARD_HOLDER, ROBUST_GUARD_HOLDER, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  return {pid, output[0]};
}

// True when the copy said "held" within the time.
bool SaysHeld(const Copy& copy, int timeoutMs) {
  pollfd ready{copy.output, POLLIN, 0};
  if (poll(&ready, 1, timeoutMs) != 1) return false;
  char text[8] = {};
  return read(copy.output, text, sizeof text - 1) == 5 && std::string(text) == "held\n";
}

void Kill(const Copy& copy) {
  kill(copy.pid, SIGKILL);
  waitpid(copy.pid, nullptr, 0);
  close(copy.output);
}

TEST(GuardRace, ExactlyOneOfTwentyPassesAndAKilledHolderFreesTheGuard) {
  robustness::TempDir runtime;
  for (int round = 0; round < kRounds; ++round) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    fcntl(start[1], F_SETFD, FD_CLOEXEC);
    std::vector<Copy> copies;
    for (int i = 0; i < kCopies; ++i) copies.push_back(StartCopy(runtime.Path(), start[0]));
    close(start[0]);
    close(start[1]);  // all copies go

    // Every copy but one ends with exit code 1; the one left runs on.
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<bool> ended(kCopies, false);
    while (refused < kCopies - 1 && std::chrono::steady_clock::now() < deadline) {
      for (int i = 0; i < kCopies; ++i) {
        int status = 0;
        if (ended[i] || waitpid(copies[i].pid, &status, WNOHANG) != copies[i].pid) continue;
        ended[i] = true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "round " << round << ": status " << status;
        ++refused;
        close(copies[i].output);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(refused, kCopies - 1) << "round " << round;
    int holder = -1;
    for (int i = 0; i < kCopies; ++i)
      if (!ended[i]) holder = i;
    ASSERT_GE(holder, 0);
    EXPECT_TRUE(SaysHeld(copies[holder], 5000)) << "round " << round;
    // The guard holds while its holder lives...
    const Copy late = StartCopy(runtime.Path(), -1);
    int status = 0;
    waitpid(late.pid, &status, 0);
    close(late.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "round " << round;

    // ...and is free once the holder is killed.
    Kill(copies[holder]);
    const Copy next = StartCopy(runtime.Path(), -1);
    EXPECT_TRUE(SaysHeld(next, 5000)) << "round " << round << ": the guard stayed taken after SIGKILL";
    Kill(next);
  }
}

}  // namespace
