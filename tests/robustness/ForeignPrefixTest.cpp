// Root running with a user's HOME (as sudo -E leaves it) reads none of that
// user's Wine prefixes: a prefix is read only where it and its user.reg
// belong to the user the process acts as. The user reads the same prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "location/InstallLocationStore.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace robustness_test {
namespace {

namespace fs = std::filesystem;
using test_support::MakeFolders;
using test_support::TempFolder;
using test_support::WriteFile;

void GiveTree(const std::string& top, const robustness::User& user) {
  ASSERT_EQ(::lchown(top.c_str(), user.uid, user.gid), 0) << top;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
    ASSERT_EQ(::lchown(entry.path().c_str(), user.uid, user.gid), 0) << entry.path();
}

TEST(ForeignPrefix, RootWithTheUsersHomeReadsTheUsersPrefixOnlyAsTheUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const robustness::User user = robustness::FindUser("nobody");
  TempFolder temp{"robust-prefix"};
  const std::string home = temp / "home";
  const std::string prefix = home + "/.wine";
  MakeFolders(prefix + "/dosdevices");
  MakeFolders(prefix + "/drive_c/Games/Luvanela");
  fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
  WriteFile(prefix + "/user.reg",
            "WINE REGISTRY Version 2\n\n[Software\\\\Morvane\\\\LVNRA] 1797648885\n"
            "\"GameDir\"=\"C:\\\\Games\\\\Luvanela\\\\\"\n");
  MakeFolders(temp / "root-config");
  MakeFolders(temp / "user-config");
  GiveTree(home, user);
  GiveTree(temp / "user-config", user);
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("WINEPREFIX");
  const std::string game = prefix + "/drive_c/Games/Luvanela/";

  ::setenv("XDG_CONFIG_HOME", (temp / "root-config").c_str(), 1);
  EXPECT_EQ(location::ReadGameDir(), "");
  const std::string asUser = test_support::RunInChild([&]() -> std::string {
                               ::setenv("XDG_CONFIG_HOME", (temp / "user-config").c_str(), 1);
                               if (!robustness::BecomeUser(user)) return "cannot become the user";
                               return location::ReadGameDir();
                             }).report;
  EXPECT_EQ(asUser, game);

  // A prefix of root's own whose user.reg is the user's is not read either.
  ASSERT_EQ(::chown(prefix.c_str(), 0, 0), 0);
  EXPECT_EQ(location::ReadGameDir(), "");
  ASSERT_EQ(::chown((prefix + "/user.reg").c_str(), 0, 0), 0);
  EXPECT_EQ(location::ReadGameDir(), game);
}

}  // namespace
}  // namespace robustness_test
