// The removal every file test relies on, over what a test may leave behind:
// immutable entries, locked folders, links out of the tree, and trees deeper
// than PATH_MAX removed with a handful of descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace test_support {
namespace {

// lstat looks at the link itself, so a link left behind counts even when its target is missing or
// loops.
bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool MakeImmutable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The comma expression adds the flag between the get and the set, so the other flags of the file
  // are kept.
  const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, true) &&
                   ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return set;
}

// The descriptor limit that leaves this process exactly spare descriptors
// more than it holds.
rlim_t LimitLeaving(int spare) {
  std::set<int> held;
  DIR* dir = ::opendir("/proc/self/fd");
  while (const dirent* entry = dir == nullptr ? nullptr : ::readdir(dir)) {
    // The descriptor of this listing is left out, as it is closed again before the limit applies.
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
      held.insert(std::atoi(entry->d_name));
  }
  if (dir != nullptr) ::closedir(dir);
  // The limit is one above the highest number allowed. With 0, 1, 2 and 5 held and spare 2, the
  // free numbers are 3 and 4, so the result is 5; descriptor 5 stays open although it lies above
  // the limit.
  for (int fd = 0, free = 0;; ++fd) {
    if (held.count(fd) == 0 && ++free == spare) return static_cast<rlim_t>(fd + 1);
  }
}

TEST(RemoveTree, RemovesLockedFoldersAndLinksButNothingTheyPointTo) {
  TempFolder outside("support-outside");
  WriteFile(outside / "kept", "kept");
  TempFolder base("support-tree");
  const std::string tree = base / "tree";
  MakeFolders(tree + "/locked/inner");
  WriteFile(tree + "/locked/inner/file", "x");
  MakeFolders(tree + "/nosearch/sub");
  ASSERT_EQ(::symlink(outside.Path().c_str(), (tree + "/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "kept").c_str(), (tree + "/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (tree + "/loop").c_str()), 0);
  // Locked from the inside out: once the outer folder has mode 0, an ordinary user can no longer
  // reach the inner one by path.
  ASSERT_EQ(::chmod((tree + "/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0), 0);
  // Readable but without search permission: the folder opens, yet nothing in it can be reached
  // until the bits are back.
  ASSERT_EQ(::chmod((tree + "/nosearch").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(tree.c_str(), 0555), 0);

  RemoveTree(tree);
  EXPECT_FALSE(Exists(tree));
  EXPECT_EQ(ReadFile(outside / "kept"), "kept");
  // Had the removal entered the folder through the link, its fchmod would have left 0700 here.
  EXPECT_EQ(ModeOf(outside.Path()), 0755u) << "the link's target was changed";
  EXPECT_EQ(outside.Names(), std::vector<std::string>{"kept"});
}

TEST(RemoveTree, ClearsImmutableFlagsOfFilesAndFolders) {
  TempFolder base("support-immutable");
  const std::string tree = base / "tree";
  MakeFolders(tree + "/frozen");
  WriteFile(tree + "/frozen/file", "x");
  WriteFile(tree + "/file", "x");
  // Setting the flag takes a privilege and a file system that supports it, so a refusal skips the
  // test instead of failing it.
  if (!MakeImmutable(tree + "/frozen/file") || !MakeImmutable(tree + "/frozen") ||
      !MakeImmutable(tree + "/file"))
    GTEST_SKIP() << "this file system or user cannot make files immutable";
  RemoveTree(tree);
  EXPECT_FALSE(Exists(tree));
}

TEST(RemoveTree, RemovesATreeDeeperThanPathMaxHoldingTwoDescriptors) {
  TempFolder base("support-deep");
  // Each level adds 13 characters, "/level-folder", so 1500 levels give about 19500, far beyond
  // the 4096 of PATH_MAX on Linux.
  const std::string bottom = MakeChain(base.Path(), "level-folder", 1500, "leaf");
  ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));
  WriteFile(base / "level-folder/beside", "x");

  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered; the hard limit stays, which lets the process raise it again
  // afterwards.
  low.rlim_cur = LimitLeaving(2);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::string failure;
  try {
    RemoveTree(base / "level-folder");
  } catch (const std::exception& error) {
    // Kept as text so that the limit is restored before anything is checked or the temporary
    // folder is cleaned up.
    failure = error.what();
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(base.Names().empty());
}

TEST(RemoveTree, AMissingPathIsNoErrorAndALinkAtTheTopGoesAlone) {
  TempFolder base("support-top");
  EXPECT_NO_THROW(RemoveTree(base / "missing"));
  MakeFolders(base / "real");
  WriteFile(base / "real/file", "x");
  // The target is relative to the link's own folder, so the link leads to base/real, whose file
  // must survive.
  ASSERT_EQ(::symlink("real", (base / "link").c_str()), 0);
  RemoveTree(base / "link");
  EXPECT_EQ(base.Names(), std::vector<std::string>{"real"});
  EXPECT_EQ(ReadFile(base / "real/file"), "x");
}

}  // namespace
}  // namespace test_support
