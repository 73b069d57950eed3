// The single-instance guard: real copies of the program, and the lock file
// rules of the guard itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mutex.h"
#include "tests/support/StartedProgram.h"
#include "tests/support/qt/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The guard lives in the user's runtime folder, which the tests' runner
    // gives each test a private one of.
    runtime_ = "/run/user/" + std::to_string(geteuid());
    // The copies' runtime folder for Qt, which makes one in /tmp where none
    // is named; the guard does not look at it.
    fs::create_directories(temp_ / "runtime");
    fs::permissions(temp_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(temp_ / "game");
    std::ofstream(temp_ / "config" / "Morvane.ini")
        << "[LVNRA]\nGameDir=" << (temp_ / "game").string() << "/\n";
  }
  // Starts the program, its standard output and error kept together; it is
  // killed at the end of the test if it still runs.
  test_support::StartedProgram Start() const {
    test_support::Program program(SETUP_PROGRAM);
    program.environment = {"XDG_CONFIG_HOME=" + (temp_ / "config").string(),
                           "XDG_RUNTIME_DIR=" + (temp_ / "runtime").string(), "QT_QPA_PLATFORM=offscreen",
                           "HOME=" + temp_.string(), "PATH=/usr/bin:/bin"};
    program.output = test_support::Output::kMerged;
    return test_support::StartedProgram(program);
  }
  // The exit status once the process has ended within the time, else none.
  static std::optional<int> ExitWithin(test_support::StartedProgram& program,
                                       std::chrono::milliseconds limit) {
    const std::optional<test_support::ProgramOutcome> outcome = program.EndWithin(limit);
    return outcome ? std::optional<int>(outcome->Status()) : std::nullopt;
  }
  bool LockHeld() const {
    const int fd = open((runtime_ / "QRX_SETUP.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  }
  bool LockHeldWithin(std::chrono::milliseconds limit) const {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
      if (LockHeld()) return true;
    return false;
  }

  fs::path runtime_;
};

TEST_F(SingleInstanceTest, SecondCopyExitsOneSilentlyAndTheNameIsFreeAfterTheFirstDies) {
  test_support::StartedProgram first = Start();
  ASSERT_TRUE(LockHeldWithin(10s));

  test_support::StartedProgram second = Start();
  EXPECT_EQ(ExitWithin(second, 10s), std::optional<int>(1));
  EXPECT_EQ(second.Wait().out, "");
  EXPECT_EQ(ExitWithin(first, 0ms), std::nullopt);  // the first runs on

  first.Signal(SIGKILL);  // a crash: the kernel frees the name
  EXPECT_TRUE(ExitWithin(first, 10s).has_value());
  EXPECT_FALSE(LockHeld());
  test_support::StartedProgram third = Start();
  EXPECT_TRUE(LockHeldWithin(10s));
  EXPECT_EQ(ExitWithin(third, 500ms), std::nullopt);
}

TEST_F(SingleInstanceTest, TheLockIsPerOpeningAndReleaseFreesIt) {
  const platform::MutexHandle held = platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), 0u);
  platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
  platform::ReleaseMutex(held);
  platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), 0u);
}

}  // namespace
}  // namespace ui_test
