// Mapping a Windows path of a Wine prefix to a Linux folder, on a prefix
// made by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sys/WinePath.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

namespace fs = std::filesystem;
using platform::linux_wine::LinuxFolder;
using test_support::MakeFolders;
using test_support::TempFolder;
using test_support::WriteFile;

class WinePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolders(prefix + "/dosdevices");
    MakeFolders(prefix + "/drive_c/Games/Luvanela");
    MakeFolders(prefix + "/drive_c/Games/LUVANELA copy");
    MakeFolders(prefix + "/drive_c/Games/ルヴァネラ");
    MakeFolders(temp / "disk/Spiele/Luvanela");
    WriteFile(prefix + "/drive_c/Games/readme.txt", "a file");
    // A relative link is resolved from the folder that holds it, dosdevices, so "../drive_c" leads
    // to the prefix's own drive_c. The link for d: is absolute and leaves the prefix.
    fs::create_directory_symlink("../drive_c", prefix + "/dosdevices/c:");
    fs::create_directory_symlink(temp / "disk", prefix + "/dosdevices/d:");
    // The target is never made. Creating the link still succeeds, which gives a drive that has a
    // link but no folder behind it.
    fs::create_directory_symlink(temp / "nowhere", prefix + "/dosdevices/e:");
  }

  // temp must stay declared before prefix, whose initialiser uses it; members are initialised in
  // the order of declaration.
  TempFolder temp{"wine-path"};
  const std::string prefix = temp / "pfx";
};

TEST_F(WinePathTest, DriveLinkThenEachComponentExactOrIgnoringCase) {
  const std::string c = prefix + "/drive_c/";
  const std::string d = temp / "disk/";
  struct Case {
    const char* windows;
    std::optional<std::string> linux;
  };
  // Results carry the names as they are on disk, below the drive link's target, and end in one
  // slash whether or not the input ended in a separator. A ".." at the drive's root stays there,
  // so "C:\Games\..\..\Games\Luvanela\" still finds the folder. "C:Games\" has a drive letter but
  // no separator after it and gives nothing.
  const std::vector<Case> cases = {
      {"C:\\Games\\Luvanela\\", c + "Games/Luvanela/"},
      {"c:\\games\\luvanela", c + "Games/Luvanela/"},
      {"C:\\GAMES\\LUVANELA COPY\\", c + "Games/LUVANELA copy/"},
      {"C:\\Games\\ルヴァネラ\\", c + "Games/ルヴァネラ/"},
      {"C:/Games//Luvanela/./", c + "Games/Luvanela/"},
      {"C:\\Games\\..\\..\\Games\\Luvanela\\", c + "Games/Luvanela/"},
      {"C:\\", c},
      {"C:\\\\", c},
      {"d:\\spiele\\LUVANELA\\", d + "Spiele/Luvanela/"},
      // No folder of that name, a file of that name, a drive whose link
      // leads nowhere, a drive without a link, no drive at all.
      {"C:\\Games\\Missing\\", std::nullopt},
      {"C:\\Games\\readme.txt\\", std::nullopt},
      {"E:\\Games\\", std::nullopt},
      {"F:\\Games\\", std::nullopt},
      {"\\Games\\Luvanela\\", std::nullopt},
      {"\\\\server\\share\\", std::nullopt},
      {"C:Games\\", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.windows);
    EXPECT_EQ(LinuxFolder(prefix, one.windows), one.linux);
  }
}

TEST_F(WinePathTest, TwoFoldersDifferingOnlyInCaseGiveTheFirstInByteOrder) {
  MakeFolders(prefix + "/drive_c/Games/Title");
  MakeFolders(prefix + "/drive_c/Games/TITLE");
  MakeFolders(prefix + "/drive_c/Games/title");
  // The exact name wins even though TITLE comes earlier in byte order.
  EXPECT_EQ(LinuxFolder(prefix, "C:\\Games\\Title\\"), prefix + "/drive_c/Games/Title/");
  // No folder matches exactly here, so byte order decides: capitals sort before small letters,
  // which puts TITLE ahead of Title and title.
  EXPECT_EQ(LinuxFolder(prefix, "C:\\Games\\tItle\\"), prefix + "/drive_c/Games/TITLE/");
}

}  // namespace
}  // namespace location_test
