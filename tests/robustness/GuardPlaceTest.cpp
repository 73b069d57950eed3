// Where the single-instance guard lives: found from the user id and the
// account, whatever the environment says. Each case runs in a mount
// namespace of its own with an empty /run (and root's home emptied where
// root's guard is looked at), so that runtime folders can be made, shared
// or left out without touching the machine's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "platform/Mutex.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using robustness::User;

// The environment a start runs with: each variable set, or unset when "".
using Environment = std::map<std::string, std::string>;

// One start of the guard as user (nullptr: as the process is), with that
// environment: "0" when it took the guard, "183" when another copy holds it.
std::string Start(const char* user, const Environment& environment) {
  for (const auto& [name, value] : environment) {
    if (value.empty())
      unsetenv(name.c_str());
    else
      setenv(name.c_str(), value.c_str(), 1);
  }
  if (user != nullptr && !robustness::BecomeUser(robustness::FindUser(user)))
    return std::string("cannot become ") + user;
  platform::CreateMutexA("QRX_SETUP");
  return std::to_string(platform::GetLastError());
}

// A start that holds the guard while the rest of the case runs.
test_support::HoldingChild HoldingStart(const char* user, const Environment& environment) {
  return test_support::StartHolding([=] { return Start(user, environment); });
}

std::string StartInChild(const char* user, const Environment& environment) {
  return test_support::RunInChild([&] { return Start(user, environment); }).report;
}

// Runs body in a child with an empty /run holding /run/user; "skip: ..."
// where no mount namespace can be had.
std::string WithEmptyRun(const std::function<std::string()>& body) {
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    if (!robustness::OwnMountNamespace() || !robustness::MountEmpty("/run", 0755) ||
        mkdir("/run/user", 0755) != 0)
      return "skip: no mount namespace";
    return body();
  });
  return child.exitCode == 0 ? child.report : "child failed: " + child.report;
}

// The user's runtime folder as a session makes it: theirs, closed to others.
std::string MakeRuntimeFolder(const User& user) {
  const std::string folder = "/run/user/" + std::to_string(user.uid);
  if (mkdir(folder.c_str(), 0700) != 0 || chown(folder.c_str(), user.uid, user.gid) != 0) return "";
  return folder;
}

class GuardPerUser : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  }
  const User user_ = robustness::FindUser("nobody");
  const User other_ = robustness::FindUser("daemon");
};

// Two copies of one user meet the same guard whatever the second one's
// environment: its own runtime folder, none, a relative one, /tmp, another
// user's, a link to the same folder, another HOME.
struct EnvironmentCase {
  const char* name;
  // The second copy's XDG_RUNTIME_DIR, given the first's.
  std::string (*runtime)(const std::string& own, const std::string& link);
  const char* home;
};

class OneGuardPerUser : public GuardPerUser, public testing::WithParamInterface<EnvironmentCase> {};

TEST_P(OneGuardPerUser, StopsTheSecondCopyWhateverItsEnvironment) {
  const EnvironmentCase& c = GetParam();
  test_support::TempFolder links{"robust-guard"};
  const std::string report = WithEmptyRun([&]() -> std::string {
    const std::string own = MakeRuntimeFolder(user_);
    MakeRuntimeFolder(other_);
    const std::string link = links / "runtime";
    if (own.empty() || symlink(own.c_str(), link.c_str()) != 0) return "cannot make the runtime folder";
    const test_support::HoldingChild first =
        HoldingStart("nobody", {{"XDG_RUNTIME_DIR", own}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/nonexistent"}});
    const std::string second =
        StartInChild("nobody", {{"XDG_RUNTIME_DIR", c.runtime(own, link)}, {"HOME", c.home}});
    return test_support::Release(first) + " " + second;
  });
  if (report.starts_with("skip:")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "0 183");
}

INSTANTIATE_TEST_SUITE_P(
    Environments, OneGuardPerUser,
    testing::Values(
        EnvironmentCase{"SameRuntimeFolder", [](const std::string& own, const std::string&) { return own; },
                        "/nonexistent"},
        EnvironmentCase{"NoRuntimeFolder",
                        [](const std::string&, const std::string&) { return std::string(); }, "/nonexistent"},
        EnvironmentCase{"RelativeRuntimeFolder",
                        [](const std::string&, const std::string&) { return std::string("run/user"); },
                        "/nonexistent"},
        EnvironmentCase{"TmpAsRuntimeFolder",
                        [](const std::string&, const std::string&) { return std::string("/tmp"); }, "/tmp"},
        EnvironmentCase{"AnotherUsersRuntimeFolder",
                        [](const std::string&, const std::string&) {
                          return "/run/user/" + std::to_string(robustness::FindUser("daemon").uid);
                        },
                        "/usr/sbin"},
        EnvironmentCase{"LinkToTheSameFolder",
                        [](const std::string&, const std::string& link) { return link; }, "/"}),
    [](const testing::TestParamInfo<EnvironmentCase>& info) { return info.param.name; });

// What another user holds or leaves never stops a start: a lock in the
// shared /tmp, their guard taken with this user's runtime folder named,
// root's lock file in the user's folder. Without a runtime folder of the
// user's own and no home of theirs (nobody's is /nonexistent), no guard can
// be had, and the program runs.
struct OthersCase {
  const char* name;
  // Prepares the user's runtime folder (or leaves it out) as root.
  void (*prepare)(const User& user);
  const char* starts;  // the user's two starts, one after the other
};

class OthersNeverBlock : public GuardPerUser, public testing::WithParamInterface<OthersCase> {};

TEST_P(OthersNeverBlock, AnotherUsersGuardOrFilesNeverStopAStart) {
  const OthersCase& c = GetParam();
  const std::string report = WithEmptyRun([&]() -> std::string {
    c.prepare(user_);
    MakeRuntimeFolder(other_);
    const std::string runtime = "/run/user/" + std::to_string(user_.uid);
    const std::string shared = "/tmp/QRX_SETUP-" + std::to_string(user_.uid) + ".lock";
    const test_support::HoldingChild other = test_support::StartHolding([&]() -> std::string {
      const std::string guard = Start("daemon", {{"XDG_RUNTIME_DIR", runtime}});
      const int fd = open(shared.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      return guard + (fd >= 0 && flock(fd, LOCK_EX) == 0 ? " held" : " cannot hold the lock");
    });
    const std::string starts = test_support::RunInChild([&] {
                                 const std::string first = Start("nobody", {{"XDG_RUNTIME_DIR", runtime}});
                                 return first + " " + Start(nullptr, {{"XDG_RUNTIME_DIR", ""}});
                               }).report;
    const std::string held = test_support::Release(other);
    unlink(shared.c_str());
    return starts + " " + held;
  });
  if (report.starts_with("skip:")) GTEST_SKIP() << report;
  EXPECT_EQ(report, std::string(c.starts) + " 0 held");
}

INSTANTIATE_TEST_SUITE_P(Runtime, OthersNeverBlock,
                         testing::Values(OthersCase{"Missing", [](const User&) {}, "0 0"},
                                         OthersCase{"SharedWithOthers",
                                                    [](const User& user) {
                                                      mkdir(("/run/user/" + std::to_string(user.uid)).c_str(),
                                                            01777);
                                                    },
                                                    "0 0"},
                                         OthersCase{"WithRootsLockInIt",
                                                    [](const User& user) {
                                                      const std::string folder = MakeRuntimeFolder(user);
                                                      close(open((folder + "/QRX_SETUP.lock").c_str(),
                                                                 O_RDWR | O_CREAT | O_CLOEXEC, 0600));
                                                    },
                                                    "0 183"}),
                         [](const testing::TestParamInfo<OthersCase>& info) { return info.param.name; });

// Root without a runtime folder keeps its guard in its own home, in a
// folder of its own closed to others, whatever HOME says: run with a
// user's HOME (as sudo -E leaves it), it makes nothing in that home. A link
// in the lock file's place is not followed; with no guard to take, the
// program runs.
TEST_F(GuardPerUser, RootsGuardLivesInRootsOwnHome) {
  test_support::TempFolder home{"robust-home"};
  ASSERT_EQ(chown(home.Path().c_str(), user_.uid, user_.gid), 0);
  const std::string config = home / ".config";
  const std::string report = WithEmptyRun([&]() -> std::string {
    const std::string rootsHome = getpwuid(0)->pw_dir;
    if (!robustness::MountEmpty(rootsHome, 0700)) return "skip: cannot empty root's home";
    std::ostringstream report;
    const Environment usersHome = {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", ""}, {"XDG_RUNTIME_DIR", ""}};
    const test_support::HoldingChild first = HoldingStart(nullptr, usersHome);
    report << StartInChild(nullptr, {{"HOME", "/"}, {"XDG_CONFIG_HOME", config}}) << " ";
    report << test_support::Release(first) << " ";
    const std::string folder = rootsHome + "/.config/QRX_SETUP-0";
    struct stat info {};
    lstat(folder.c_str(), &info);
    report << std::oct << (info.st_mode & 07777) << std::dec << " " << info.st_uid << " ";
    report << robustness::ListFolder(home.Path()).size() << " ";
    const std::string lock = folder + "/QRX_SETUP.lock";
    unlink(lock.c_str());
    if (symlink((rootsHome + "/target").c_str(), lock.c_str()) != 0) return "cannot make the link";
    report << StartInChild(nullptr, usersHome) << " " << access((rootsHome + "/target").c_str(), F_OK);
    return report.str();
  });
  if (report.starts_with("skip:")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "183 0 700 0 0 0 -1");
}

// No folder for a guard can be made at all: the program runs.
TEST_F(GuardPerUser, NoPlaceForAGuardLetsTheProgramRun) {
  const std::string report = WithEmptyRun([&]() -> std::string {
    if (!robustness::MountEmpty(getpwuid(0)->pw_dir, 0700, true)) return "skip: cannot empty root's home";
    return StartInChild(nullptr, {{"XDG_RUNTIME_DIR", ""}});
  });
  if (report.starts_with("skip:")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "0");
}

}  // namespace
