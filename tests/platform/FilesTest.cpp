// The Linux folder listing and file test that the search relies on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "platform/Files.h"
#include "platform/linux/sys/MountTable.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

using test_support::MakeFolders;
using test_support::TempFolder;
using test_support::WriteFile;

// name -> attributes of every entry of folder, as the walk lists it.
std::map<std::string, int> List(const std::string& folder) {
  // A folder that cannot be opened or read gives an empty map, so callers must compare or count
  // the result to notice it.
  platform::FolderChain chain;
  platform::FolderListing listing;
  std::map<std::string, int> entries;
  if (chain.Open(folder, folder) && chain.Read(listing))
    for (const auto& entry : listing.entries) entries.emplace(listing.Name(entry), entry.attr);
  return entries;
}

class FilesTest : public ::testing::Test {
 protected:
  std::string In(const std::string& relative) const { return temp_.Path() + "/" + relative; }
  TempFolder temp_;
};

TEST_F(FilesTest, ListingDeliversEveryEntryWithItsAttributes) {
  MakeFolders(In("folder"));
  MakeFolders(In(".hidden-folder"));
  WriteFile(In("no-extension"));
  WriteFile(In(".hidden-file"));
  WriteFile(In("file.txt"));
  // Relative link targets are resolved from the folder that holds the link.
  ASSERT_EQ(::symlink("folder", In("folder-link").c_str()), 0);
  ASSERT_EQ(::symlink("file.txt", In("file-link").c_str()), 0);
  ASSERT_EQ(::symlink("missing", In("dangling").c_str()), 0);

  using namespace platform;
  // Comparing the whole map also fails on extra entries such as . and .. in the listing. A link to
  // a folder counts as a marked folder, while links to a file or to nothing have no attributes.
  EXPECT_EQ(List(temp_.Path()), (std::map<std::string, int>{
                                    {"folder", faDirectory},
                                    {".hidden-folder", faDirectory | faHidden},
                                    {"no-extension", 0},
                                    {".hidden-file", faHidden},
                                    {"file.txt", 0},
                                    {"folder-link", faDirectory | faLinkOrMount},
                                    {"file-link", 0},
                                    {"dangling", 0},
                                }));
}

// A root that cannot be opened leaves the chain empty: the next folder
// opened is taken as the root again.
TEST_F(FilesTest, RootThatCannotBeOpenedLeavesTheChainEmpty) {
  WriteFile(In("plain"));
  MakeFolders(In("folder/inner"));
  platform::FolderChain chain;
  // One root is missing and the other is a file; both calls use the same chain as the successful
  // one that follows.
  EXPECT_FALSE(chain.Open(In("missing"), In("missing")));
  EXPECT_FALSE(chain.Open(In("plain"), In("plain")));
  ASSERT_TRUE(chain.Open(In("folder"), In("folder")));
  platform::FolderListing listing;
  ASSERT_TRUE(chain.Read(listing));
  // An ASSERT, since entries[0] below needs one entry.
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.Name(listing.entries[0]), "inner");
}

// Reads the mount points of this machine's mount table.
std::set<std::string> MountPoints() {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  std::set<std::string> points;
  for (const auto& entry : platform::linux_mounts::ParseMountInfo(text.str()))
    points.insert(entry.mountPoint);
  return points;
}

TEST_F(FilesTest, FoldersThatAreOtherMountsAreMarkedLikeLinks) {
  const std::set<std::string> mountPoints = MountPoints();
  // With an empty or misread mount table the comparison below would expect the wrong marks, so
  // /proc is checked first.
  ASSERT_TRUE(mountPoints.count("/proc")) << "/proc is a mount of its own on every Linux system";
  int folders = 0;
  for (const auto& [name, attr] : List("/")) {
    if (!(attr & platform::faDirectory)) continue;
    SCOPED_TRACE(name);
    std::string path = "/" + name;
    char target[4096];
    // readlink succeeds for links alone. Just the sign of its result is used; the text in target,
    // which gets no terminator, is not read.
    bool isLink = ::readlink(path.c_str(), target, sizeof target) >= 0;
    bool expectMark = isLink || mountPoints.count(path) > 0;
    // The mark is checked in both directions: a plain folder must not carry it.
    EXPECT_EQ((attr & platform::faLinkOrMount) != 0, expectMark);
    ++folders;
  }
  // List returns an empty map on failure, and the loop would then pass without checking anything.
  EXPECT_GT(folders, 2);
}

TEST_F(FilesTest, FileExistsIgnoresTheLetterCaseOfTheName) {
  MakeFolders(In("game"));
  WriteFile(In("game/QX_DATA.QXA"));
  MakeFolders(In("folder/qx_data.qxa"));
  MakeFolders(In("linked"));
  // The link is relative to linked, hence the step up; its own name differs in case from the one
  // asked for.
  ASSERT_EQ(::symlink("../game/QX_DATA.QXA", In("linked/Qx_Data.Qxa").c_str()), 0);
  MakeFolders(In("dangling"));
  ASSERT_EQ(::symlink("missing", In("dangling/qx_data.qxa").c_str()), 0);

  // Letter case is ignored in the last part of the path only: GAME/ does not find game/. A folder
  // of the right name, a dangling link and an empty name are not files, while a link to a file is.
  const std::vector<std::pair<std::string, bool>> cases = {
      {In("game/qx_data.qxa"), true},      {In("game/QX_DATA.QXA"), true},
      {In("game/Qx_Data.Qxa"), true},      {temp_.Path() + "//game/qx_data.qxa", true},
      {In("game/qx_data.qxa.bak"), false}, {In("game/qx_data"), false},
      {In("folder/qx_data.qxa"), false},   {In("linked/qx_data.qxa"), true},
      {In("dangling/qx_data.qxa"), false}, {In("missing/qx_data.qxa"), false},
      {In("GAME/qx_data.qxa"), false},     {In("game/"), false},
  };
  for (const auto& [path, exists] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::FileExists(path), exists);
  }
}

}  // namespace
}  // namespace location_test
