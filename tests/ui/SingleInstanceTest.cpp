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
#include "tests/ui/FormsFixture.h"

namespace ui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives each test its own runtime folder below temp_, so the lock file there is not shared with a
// copy running in the user's session. Pids stay in running_ from Start until ExitWithin reaps
// them, which leaves TearDown with just the copies still to be ended.
class SingleInstanceTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    runtime_ = temp_ / "runtime";
    fs::create_directories(runtime_);
    // A runtime folder as the session makes it: the user's own, closed to others.
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(temp_ / "game");
    // An ofstream creates no folders, so the config folder must already exist when this line runs.
    // Start passes the same folder to the copies as XDG_CONFIG_HOME.
    std::ofstream(temp_ / "config" / "Morvane.ini")
        << "[LVNRA]\nGameDir=" << (temp_ / "game").string() << "/\n";
  }
  void TearDown() override {
    // The blocking waitpid makes sure each killed copy is gone before the base class tears down
    // the folders it was using.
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
    // The actions run in the order they are added: descriptor 1 is opened on the file first, then
    // 2 is made a copy of it. The other way round, error output would go to the test's own output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env = {
        "XDG_RUNTIME_DIR=" + runtime_.string(), "XDG_CONFIG_HOME=" + (temp_ / "config").string(),
        "QT_QPA_PLATFORM=offscreen", "HOME=" + temp_.string(), "PATH=/usr/bin:/bin"};
    // The pointers refer to the strings in env, so env must not change or go out of scope before
    // posix_spawn returns. The null entry ends the list.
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
        // A copy ended by a signal gets a value of its own, as a shell would report it: exit
        // status 1 gives 1, SIGKILL (9) gives 128 + 9 = 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  // Probes with a lock attempt that does not wait. The file is opened without O_CREAT, so a lock
  // file not yet made counts as not held. If the attempt succeeds, close gives the lock up again.
  bool LockHeld() const {
    const int fd = open((runtime_ / "QRX_SETUP.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
  }
  bool LockHeldWithin(std::chrono::milliseconds limit) const {
    // The sleep stands in the loop's step, so the first probe comes at once and a pause follows
    // each miss.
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

  // The second copy starts only once the lock is seen held; started together, either copy could
  // win the name.
  const pid_t second = Start("second.out");
  EXPECT_EQ(ExitWithin(second, 10s), std::optional<int>(1));
  // Both output streams go to this file, so a size of zero covers error messages too.
  EXPECT_EQ(fs::file_size(temp_ / "second.out"), 0u);
  EXPECT_EQ(ExitWithin(first, 0ms), std::nullopt);  // the first runs on

  kill(first, SIGKILL);  // a crash: the kernel frees the name
  // Reaping the process first means its descriptors are closed by the time LockHeld probes the
  // file.
  EXPECT_TRUE(ExitWithin(first, 10s).has_value());
  EXPECT_FALSE(LockHeld());
  const pid_t third = Start("third.out");
  EXPECT_TRUE(LockHeldWithin(10s));
  EXPECT_EQ(ExitWithin(third, 500ms), std::nullopt);
}

TEST_F(SingleInstanceTest, TheLockIsPerOpeningAndReleaseFreesIt) {
  setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  const platform::MutexHandle held = platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), 0u);
  // Same process, same name: the lock must count per opening of the file, not per process, for
  // this call to find it taken.
  platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_ALREADY_EXISTS);
  platform::ReleaseMutex(held);
  // Also shows that the refused call above left nothing behind that still holds the name.
  platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), 0u);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheGuardIsAPrivateFoldersAndNeverALink) {
  // With process 4321 and user 1000 the lock is QRX_SETUP_test_4321.lock in the folder
  // QRX_SETUP_test_4321-1000. The process id keeps the names of test runs apart.
  const std::string name = "QRX_SETUP_test_" + std::to_string(getpid());
  const fs::path folder = temp_ / "config" / (name + "-" + std::to_string(geteuid()));
  const fs::path lock = folder / (name + ".lock");
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied, because changing the environment may invalidate the pointer getenv returned.
  const std::string savedValue = saved ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  platform::CreateMutexA(name.c_str());
  // Results are kept in locals and checked only after the variable has been put back.
  const unsigned long first = platform::GetLastError();
  platform::CreateMutexA(name.c_str());
  const unsigned long second = platform::GetLastError();
  const fs::perms folderPerms = fs::status(folder).permissions();
  const bool created = fs::is_regular_file(fs::symlink_status(lock));
  // A link in the lock file's place is not followed; with no guard to take,
  // the program runs.
  fs::remove(lock);
  // The link's target does not exist, so creating a file through the link would make it appear;
  // the last check looks for that.
  fs::create_symlink(temp_ / "target", lock);
  platform::CreateMutexA(name.c_str());
  const unsigned long throughLink = platform::GetLastError();
  if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, platform::ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(created);
  EXPECT_EQ(folderPerms, fs::perms::owner_all);
  EXPECT_EQ(throughLink, 0u);
  EXPECT_FALSE(fs::exists(temp_ / "target"));
}

}  // namespace
}  // namespace ui_test
