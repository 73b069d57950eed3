// Steam's list of library folders, in its current and its older form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/sys/SteamLibraries.h"

namespace location_test {
namespace {

using platform::linux_wine::SteamLibraryFolders;
using Folders = std::vector<std::string>;

TEST(SteamLibrariesTest, ListsEachLibrarysPathInTheFilesOrder) {
  struct Case {
    const char* vdf;
    Folders folders;
  };
  const std::vector<Case> cases = {
      {"\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"Path\"\t\t\"/mnt/games/Steam Library\"\n\t}\n}\n",
       {"/home/u/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\r\n"
       "\t\"ContentStatsID\"\t\t\"-1\"\r\n\t\"1\"\t\t\"/mnt/old\"\r\n}\r\n",
       {"/mnt/old"}},
      // A path with escapes, a comment, and a file cut short after the first.
      {"// written by Steam\n\"libraryfolders\" { \"0\" { \"path\" \"/a/b\\\\c\\\"d\" } \"1\" { \"path\" "
       "\"/mnt",
       {"/a/b\\c\"d"}},
      {"", {}},
      {"not a list at all", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vdf);
    EXPECT_EQ(SteamLibraryFolders(c.vdf), c.folders);
  }
}

}  // namespace
}  // namespace location_test
