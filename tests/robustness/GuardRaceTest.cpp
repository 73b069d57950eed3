// The single-instance guard under a race: twenty copies let go at the same
// instant; exactly one holds the guard and the others exit 1; once the
// holder is killed with SIGKILL the guard is free for the next copy. Raced
// with the guard alone and, where the GUI is built, with the real SETUP.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StartedProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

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
  test_support::StartedProgram program;
  int output = -1;  // the copy's standard output, as it writes it
};

class GuardRace : public testing::TestWithParam<GuardProgram> {
 protected:
  // Starts a copy; with a start pipe it takes the guard only once the pipe
  // is closed. A copy never outlives the test.
  Copy StartCopy(int startFd = -1, int startWriteFd = -1) {
    const GuardProgram& guard = GetParam();
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const bool startsItself = guard.guardOnly && startFd >= 0;
    test_support::Program program(guard.path);
    if (startsItself) program.arguments = {std::to_string(startFd)};
    program.environment =
        test_support::EnvironmentWith({"XDG_CONFIG_HOME=" + config_.Path(), "QT_QPA_PLATFORM=offscreen"});
    program.output = test_support::Output::kInherited;
    program.beforeExec = [=] {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (startWriteFd >= 0) close(startWriteFd);  // or no copy would see the pipe close
      dup2(output[1], STDOUT_FILENO);
      char byte;
      while (!startsItself && startFd >= 0 && read(startFd, &byte, 1) > 0) {
      }
    };
    Copy copy{test_support::StartedProgram(program), output[0]};
    close(output[1]);
    return copy;
  }

  // True when the copy shows within the time that it holds the guard.
  bool Holds(Copy& copy, int timeoutMs) {
    if (!GetParam().guardOnly) return !copy.program.EndWithin(std::chrono::milliseconds(timeoutMs));
    pollfd ready{copy.output, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1) return false;
    char text[8] = {};
    return read(copy.output, text, sizeof text - 1) == 5 && std::string(text) == "held\n";
  }

  static void Kill(Copy& copy) {
    copy.program.Signal(SIGKILL);
    copy.program.Wait();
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
        if (ended[i]) continue;
        const std::optional<test_support::ProgramOutcome> end = copies[i].program.EndWithin(0ms);
        if (!end) continue;
        ended[i] = true;
        EXPECT_EQ(end->exitCode, 1) << "round " << round << ": signal " << end->signal;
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
    Copy late = StartCopy();
    const test_support::ProgramOutcome lateEnd = late.program.Wait();
    close(late.output);
    EXPECT_EQ(lateEnd.exitCode, 1) << "round " << round << ": signal " << lateEnd.signal;

    // ...and is free once the holder is killed.
    Kill(copies[holder]);
    Copy next = StartCopy();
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
