// The single-instance guard under a race: twenty copies let go at the same
// instant; exactly one holds the guard and the others exit 1; once the
// holder is killed with SIGKILL the guard is free for the next copy. Raced
// with the guard alone and, where the GUI is built, with the real SETUP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/robustness/Support.h"
#include "tests/support/TempFolder.h"

namespace {

constexpr int kCopies = 20;

struct GuardProgram {
  const char* name;
  const char* path;
  // The guard program waits for the start itself and says "held"; SETUP is
  // let go just before its exec and is held when it is still running.
  bool guardOnly;
  int rounds;
};

struct Copy {
  pid_t pid = -1;
  int output = -1;  // the copy's standard output
};

class GuardRace : public testing::TestWithParam<GuardProgram> {
 protected:
  // Starts a copy; with a start pipe it takes the guard only once the pipe
  // is closed. A copy never outlives the test.
  Copy StartCopy(int startFd = -1, int startWriteFd = -1) {
    const GuardProgram& program = GetParam();
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (startWriteFd >= 0) close(startWriteFd);  // or no copy would see the pipe close
      dup2(output[1], STDOUT_FILENO);
      setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      const std::string start = std::to_string(startFd);
      if (program.guardOnly && startFd >= 0) {
        execl(program.path, program.path, start.c_str(), static_cast<char*>(nullptr));
      } else {
        char byte;
        while (startFd >= 0 && read(startFd, &byte, 1) > 0) {
        }
        execl(program.path, program.path, static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(output[1]);
    return {pid, output[0]};
  }

  // True when the copy shows within the time that it holds the guard.
  bool Holds(const Copy& copy, int timeoutMs) {
    if (!GetParam().guardOnly) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return waitpid(copy.pid, nullptr, WNOHANG) == 0;
    }
    pollfd ready{copy.output, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1) return false;
    char text[8] = {};
    return read(copy.output, text, sizeof text - 1) == 5 && std::string(text) == "held\n";
  }

  static void Kill(const Copy& copy) {
    kill(copy.pid, SIGKILL);
    waitpid(copy.pid, nullptr, 0);
    close(copy.output);
  }

 private:
  test_support::TempFolder config_{"robust-config"};
};

TEST_P(GuardRace, ExactlyOneOfTwentyPassesAndAKilledHolderFreesTheGuard) {
  for (int round = 0; round < GetParam().rounds; ++round) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    fcntl(start[1], F_SETFD, FD_CLOEXEC);
    std::vector<Copy> copies;
    for (int i = 0; i < kCopies; ++i) copies.push_back(StartCopy(start[0], start[1]));
    close(start[0]);
    close(start[1]);  // all copies go

    // Every copy but one ends with exit code 1; the one left runs on.
    int refused = 0;
    std::vector<bool> ended(kCopies, false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (refused < kCopies - 1 && std::chrono::steady_clock::now() < deadline) {
      for (int i = 0; i < kCopies; ++i) {
        int status = 0;
        if (ended[i] || waitpid(copies[i].pid, &status, WNOHANG) != copies[i].pid) continue;
        ended[i] = true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
            << "round " << round << ": status " << status;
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
    EXPECT_TRUE(Holds(copies[holder], 1000)) << "round " << round;

    // The guard holds while its holder lives...
    const Copy late = StartCopy();
    int status = 0;
    waitpid(late.pid, &status, 0);
    close(late.output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "round " << round;

    // ...and is free once the holder is killed.
    Kill(copies[holder]);
    const Copy next = StartCopy();
    EXPECT_TRUE(Holds(next, 1000)) << "round " << round << ": the guard stayed taken after SIGKILL";
    Kill(next);
  }
}

INSTANTIATE_TEST_SUITE_P(Race, GuardRace,
                         testing::Values(GuardProgram{"GuardAlone", ROBUST_GUARD_HOLDER, true, 10}
#ifdef ROBUST_SETUP_PROGRAM
                                         ,
                                         GuardProgram{"Setup", ROBUST_SETUP_PROGRAM, false, 3}
#endif
                                         ),
                         [](const testing::TestParamInfo<GuardProgram>& info) { return info.param.name; });

}  // namespace
