// The single-instance guard: real copies of the program, and the lock file
// rules of the guard itself.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Mutex.h"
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
  void TearDown() override {
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    FormsTest::TearDown();
  }

  // Starts the program with its output going to a file of that name.
  pid_t Start(const std::string& outputName) {
    const std::string output = (temp_ / outputName).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env = {
        "XDG_CONFIG_HOME=" + (temp_ / "config").string(), "XDG_RUNTIME_DIR=" + (temp_ / "runtime").string(),
        "QT_QPA_PLATFORM=offscreen", "HOME=" + temp_.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char program[] = SETUP_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    running_.push_back(pid);
    return pid;
  }
  // The exit status once the process has ended within the time, else none.
  std::optional<int> ExitWithin(pid_t pid, std::chrono::milliseconds limit) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        std::erase(running_, pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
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
  std::vector<pid_t> running_;
};

TEST_F(SingleInstanceTest, SecondCopyExitsOneSilentlyAndTheNameIsFreeAfterTheFirstDies) {
  const pid_t first = Start("first.out");
  ASSERT_TRUE(LockHeldWithin(10s));

  const pid_t second = Start("second.out");
  EXPECT_EQ(ExitWithin(second, 10s), std::optional<int>(1));
  EXPECT_EQ(fs::file_size(temp_ / "second.out"), 0u);
  EXPECT_EQ(ExitWithin(first, 0ms), std::nullopt);  // the first runs on

  kill(first, SIGKILL);  // a crash: the kernel frees the name
  EXPECT_TRUE(ExitWithin(first, 10s).has_value());
  EXPECT_FALSE(LockHeld());
  const pid_t third = Start("third.out");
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
