// The store among files that are not its own: run as root with the user's
// HOME, beside the user's other files, as a FIFO, a device or a huge file,
// and kept as a link to a file elsewhere.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "location/InstallLocationStore.h"
#include "platform/Exception.h"
#include "tests/robustness/FileExpectations.h"
#include "tests/robustness/Outcomes.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using robustness::ContentsOrMissing;
using robustness::ReadOutcome;
using robustness::WriteOutcome;
using test_support::WriteFile;

std::string Owner(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "<missing>";
  std::ostringstream text;
  text << info.st_uid << ":" << info.st_gid << " " << std::oct << (info.st_mode & 07777);
  return text.str();
}

// A read and a write of the store in a child, reported as their outcomes
// and whether the child's memory grew by less than limitKiB meanwhile.
test_support::ChildOutcome ReadAndWriteInChild(long limitKiB) {
  return test_support::RunInChild([&] {
    alarm(20);  // a read that blocks or never ends fails the test here
    // What the process holds now; its peak afterwards shows what the store took.
    const std::string statm = ContentsOrMissing("/proc/self/statm");
    const long before = std::stol(statm.substr(statm.find(' ') + 1)) * sysconf(_SC_PAGESIZE) / 1024;
    std::string report = ReadOutcome();
    report += " " + WriteOutcome("/games/new");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long grown = usage.ru_maxrss - before;
    report += grown < limitKiB ? " small" : " large: " + std::to_string(grown) + " KiB more";
    return report;
  });
}

class ForeignStore : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
  std::string StoreFile() const { return config_ / "Morvane.ini"; }
  const std::string& Folder() const { return config_.Path(); }

 private:
  test_support::TempFolder config_{"robust-foreign-store"};
};

// Root with the user's HOME: what it creates and rewrites stays the user's.
TEST(RootWithTheUsersHome, LeavesTheUserAStoreOfTheirOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  test_support::TempFolder home{"robust-home"};
  const robustness::User user = robustness::FindUser("nobody");
  ASSERT_EQ(chown(home.Path().c_str(), user.uid, user.gid), 0);
  const std::string config = home / ".config";
  const std::string store = config + "/Morvane.ini";
  const std::string own = std::to_string(user.uid) + ":" + std::to_string(user.gid);
  const auto asUser = [&](const std::function<std::string()>& body) {
    return test_support::RunInChild([&]() -> std::string {
             if (!robustness::BecomeUser(user)) return "cannot become the user";
             return body();
           })
        .report;
  };
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", home.Path().c_str(), 1);

  EXPECT_EQ(ReadOutcome(), "value:");  // root's first read creates the key
  EXPECT_EQ(Owner(config), own + " 700");
  EXPECT_EQ(Owner(store), own + " 600");
  EXPECT_EQ(asUser([] { return WriteOutcome("/games/mine"); }), "ok");
  ASSERT_EQ(chmod(store.c_str(), 0640), 0);
  EXPECT_EQ(WriteOutcome("/games/root"), "ok");  // root's rewrite
  EXPECT_EQ(Owner(store), own + " 640");
  EXPECT_EQ(asUser([] {
              const std::string read = ReadOutcome();
              return read + " " + WriteOutcome("/games/mine again");
            }),
            "value:/games/root/ ok");
  EXPECT_EQ(ReadOutcome(), "value:/games/mine again/");
}

// Root with the user's HOME does the store's reads and writes with the
// user's rights: a link the user put in the store's place, or in the
// configuration folder's, leads nowhere the user could not read or write.
struct UsersLinkCase {
  const char* name;
  // Puts the user's link in their home (its configuration folder made),
  // given root's own folder; the store leads into it.
  void (*make)(const std::string& config, const std::string& rootsFolder);
};

class RootThroughTheUsersLink : public testing::TestWithParam<UsersLinkCase> {};

TEST_P(RootThroughTheUsersLink, ReadsNothingAndWritesNothingOfRoots) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  test_support::TempFolder home{"robust-home"}, roots{"robust-roots"};
  const robustness::User user = robustness::FindUser("nobody");
  ASSERT_EQ(chown(home.Path().c_str(), user.uid, user.gid), 0);
  const std::string config = home / ".config";
  ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
  ASSERT_EQ(chown(config.c_str(), user.uid, user.gid), 0);
  ASSERT_TRUE(robustness::WriteFileOf("root", roots / "profile", "export PATH=/usr/bin\n", 0644));
  ASSERT_TRUE(robustness::WriteFileOf("root", roots / "secret", "[LVNRA]\nGameDir=/secret/\n", 0600));
  GetParam().make(config, roots.Path());
  const std::vector<std::string> before = robustness::ListFolder(roots.Path());

  const test_support::ChildOutcome root = test_support::RunInChild([&] {
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", home.Path().c_str(), 1);
    const std::string read = ReadOutcome();
    return read + " " + WriteOutcome("/games/$(id)");
  });
  EXPECT_EQ(root.report, "value: error:キー LVNRA の作成に失敗しました");
  EXPECT_EQ(robustness::ListFolder(roots.Path()), before);
  EXPECT_EQ(ContentsOrMissing(roots / "profile"), "export PATH=/usr/bin\n");
  EXPECT_EQ(Owner(roots / "profile"), "0:0 644");
  EXPECT_EQ(ContentsOrMissing(roots / "secret"), "[LVNRA]\nGameDir=/secret/\n");
}

INSTANTIATE_TEST_SUITE_P(
    Links, RootThroughTheUsersLink,
    testing::Values(
        UsersLinkCase{"StoreLinkedToARootFile",
                      [](const std::string& config, const std::string& roots) {
                        ASSERT_EQ(symlink((roots + "/profile").c_str(), (config + "/Morvane.ini").c_str()),
                                  0);
                      }},
        UsersLinkCase{"StoreLinkedToARecordOnlyRootMayRead",
                      [](const std::string& config, const std::string& roots) {
                        ASSERT_EQ(symlink((roots + "/secret").c_str(), (config + "/Morvane.ini").c_str()), 0);
                      }},
        UsersLinkCase{"StoreLinkedToAFileNotMadeYetInARootFolder",
                      [](const std::string& config, const std::string& roots) {
                        ASSERT_EQ(symlink((roots + "/x.sh").c_str(), (config + "/Morvane.ini").c_str()), 0);
                      }},
        UsersLinkCase{"ConfigurationFolderLinkedToARootFolder",
                      [](const std::string& config, const std::string& roots) {
                        rmdir(config.c_str());
                        ASSERT_EQ(symlink(roots.c_str(), config.c_str()), 0);
                      }}),
    [](const testing::TestParamInfo<UsersLinkCase>& info) { return info.param.name; });

TEST_F(ForeignStore, AWriteLeavesTheUsersOtherFilesBesideIt) {
  const std::vector<std::string> others = {"Morvane.ini.backup", "Morvane.ini.old001", "Morvane.ini.a1B2c3",
                                           ".Morvane.ini.0123456789abcdef.new"};
  for (const std::string& name : others) WriteFile(Folder() + "/" + name, name);
  ASSERT_EQ(WriteOutcome("/games/title"), "ok");
  for (const std::string& name : others) EXPECT_EQ(ContentsOrMissing(Folder() + "/" + name), name);
}

struct OddCase {
  const char* name;
  std::function<void(const std::string&)> make;
};

class OddStore : public ForeignStore, public testing::WithParamInterface<OddCase> {};

// A store that is no regular file, or larger than any store of this
// program's, reads as "" at once and is never replaced by a write; memory
// stays far below its size.
TEST_P(OddStore, ReadsAsUnreadableWithoutBlockingAndIsLeftAlone) {
  GetParam().make(StoreFile());
  struct stat before {};
  lstat(StoreFile().c_str(), &before);
  const test_support::ChildOutcome child = ReadAndWriteInChild(16 * 1024);
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report, "value: error:キー LVNRA の作成に失敗しました small");
  struct stat after {};
  lstat(StoreFile().c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Odd, OddStore,
    testing::Values(OddCase{"Fifo", [](const std::string& path) { mkfifo(path.c_str(), 0600); }},
                    OddCase{
                        "LinkToDevZero",
                        [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
                    OddCase{"TwentyMegabytesOfBlankLines",
                            [](const std::string& path) {
                              WriteFile(path, "[LVNRA]\nGameDir=/old/\n" + std::string(20 << 20, '\n'));
                            }}),
    [](const testing::TestParamInfo<OddCase>& info) { return info.param.name; });

TEST_F(ForeignStore, AStoreThatIsALinkIsWrittenWhereItLeads) {
  test_support::TempFolder dotfiles{"robust-dotfiles"};
  const std::string real = dotfiles / "Morvane.ini";
  WriteFile(real, "[Other]\nKey=kept\n[LVNRA]\nGameDir=/old/\n");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  ASSERT_EQ(symlink(real.c_str(), StoreFile().c_str()), 0);
  EXPECT_EQ(ReadOutcome(), "value:/old/");
  ASSERT_EQ(WriteOutcome("/games/new"), "ok");
  struct stat link {};
  ASSERT_EQ(lstat(StoreFile().c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ContentsOrMissing(real), "[Other]\nKey=kept\n[LVNRA]\nGameDir=/games/new/\n");
  EXPECT_EQ(test_support::ModeOf(real), 0640u);
  EXPECT_EQ(ReadOutcome(), "value:/games/new/");
}

// The largest store that is read at all, nearly all blank lines: what a
// read and a write take stays a small multiple of its size.
TEST_F(ForeignStore, AStoreOfAMebibyteOfBlankLinesCostsASmallMultipleOfItsSize) {
  const std::string head = "[LVNRA]\r\nGameDir=/old/\r\n";
  const std::size_t size = 1 << 20;
  WriteFile(StoreFile(), head + std::string(size - head.size(), '\n'));
  // AddressSanitizer keeps freed blocks in quarantine, so there every
  // allocation counts; the lines each as a string of their own took 64 MiB.
#if defined(__SANITIZE_ADDRESS__)
  const long limitKiB = 16 * 1024;
#else
  const long limitKiB = 6 * 1024;
#endif
  const test_support::ChildOutcome child = ReadAndWriteInChild(limitKiB);
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report, "value:/old/ ok small");
  EXPECT_TRUE(robustness::HoldsBytes(
      StoreFile(), "[LVNRA]\r\nGameDir=/games/new/\r\n" + std::string(size - head.size(), '\n')));
}

// A store kept as a link into a dotfiles folder whose file is not made yet:
// it reads as empty without making the file, and a write makes the file the
// link leads to.
TEST_F(ForeignStore, AStoreThatIsALinkToAFileNotMadeYetIsWrittenWhereItLeads) {
  test_support::TempFolder dotfiles{"robust-dotfiles"};
  const std::string real = dotfiles / "Morvane.ini";
  ASSERT_EQ(symlink(real.c_str(), StoreFile().c_str()), 0);
  const test_support::ChildOutcome child = test_support::RunInChild([&] {
    std::string report = ReadOutcome();
    report += " " + ContentsOrMissing(real);
    report += " " + WriteOutcome("/games/new");
    report += " " + ReadOutcome();
    return report;
  });
  ASSERT_EQ(child.exitCode, 0) << child.report << " signal " << child.signal;
  EXPECT_EQ(child.report, "value: <missing> ok value:/games/new/");
  struct stat link {};
  ASSERT_EQ(lstat(StoreFile().c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ContentsOrMissing(real), "[LVNRA]\nGameDir=/games/new/\n");
}

}  // namespace
