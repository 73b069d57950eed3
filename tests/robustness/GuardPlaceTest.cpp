// Where the single-instance guard lives, against other users: another
// user's lock in the shared /tmp, a runtime folder that is missing or not
// the user's own, root's leftover in it. Only a lock held by another copy
// of the program stops a start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/Mutex.h"
#include "tests/robustness/Support.h"
#include "tests/support/TempFolder.h"

namespace {

using robustness::User;

struct GuardCase {
  const char* name;
  // Prepares the runtime folder (or leaves it missing) as root, for user.
  void (*prepare)(const std::string& runtime, const User& user);
};

// What a user's first and second guard see: "0 183" when the guard works.
std::string TwoStartsAs(const User& user, const std::string& runtime, const std::string& config) {
  return robustness::RunInChild([&]() -> std::string {
           setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
           setenv("XDG_CONFIG_HOME", config.c_str(), 1);
           if (!robustness::BecomeUser(user)) return "cannot become the user";
           platform::CreateMutexA("QRX_SETUP");
           const unsigned long first = platform::GetLastError();
           platform::CreateMutexA("QRX_SETUP");
           return std::to_string(first) + " " + std::to_string(platform::GetLastError());
         })
      .report;
}

class GuardPlace : public testing::TestWithParam<GuardCase> {};

TEST_P(GuardPlace, AnotherUsersFilesNeverStopAStart) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const User user = robustness::FindUser("nobody");
  const User other = robustness::FindUser("daemon");
  test_support::TempFolder base{"robust-guard"};
  const std::string runtime = base / "runtime";
  const std::string config = base / "config";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  ASSERT_EQ(chown(config.c_str(), user.uid, user.gid), 0);
  GetParam().prepare(runtime, user);

  // Another user holds a lock where the guard used to live without a runtime
  // folder.
  const std::string shared = "/tmp/QRX_SETUP-" + std::to_string(user.uid) + ".lock";
  const robustness::HoldingChild holder = robustness::StartHolding([&]() -> std::string {
    if (!robustness::BecomeUser(other)) return "cannot become the other user";
    const int fd = open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && flock(fd, LOCK_EX) == 0 ? "held" : "cannot hold the lock";
  });
  const std::string starts = TwoStartsAs(user, runtime, config);
  const std::string held = robustness::Release(holder);
  unlink(shared.c_str());
  EXPECT_EQ(held, "held");
  EXPECT_EQ(starts, "0 183");
}

INSTANTIATE_TEST_SUITE_P(Runtime, GuardPlace,
                         testing::Values(GuardCase{"Missing", [](const std::string&, const User&) {}},
                                         GuardCase{"SharedWithOthers",
                                                   [](const std::string& runtime, const User&) {
                                                     mkdir(runtime.c_str(), 01777);
                                                   }},
                                         GuardCase{"WithRootsLockInIt",
                                                   [](const std::string& runtime, const User& user) {
                                                     mkdir(runtime.c_str(), 0700);
                                                     ASSERT_EQ(chown(runtime.c_str(), user.uid, user.gid), 0);
                                                     const int fd =
                                                         open((runtime + "/QRX_SETUP.lock").c_str(),
                                                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                                                     close(fd);
                                                   }}),
                         [](const testing::TestParamInfo<GuardCase>& info) { return info.param.name; });

// No folder for a guard can be made at all: the program runs.
TEST(GuardNowhere, LetsTheProgramRun) {
  test_support::TempFolder base{"robust-guard"};
  const robustness::ChildOutcome child = robustness::RunInChild([&] {
    robustness::DropFileAccessOverride();
    const std::string file = base / "not-a-folder";
    close(open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    platform::CreateMutexA("QRX_SETUP");
    return std::to_string(platform::GetLastError());
  });
  EXPECT_EQ(child.report, "0");
}

}  // namespace
