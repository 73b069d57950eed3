// The marker search over hostile trees: link loops, folders that vanish
// while the walk is in them, folders it may not read, names that are not
// UTF-8, a folder of 200,000 entries and trees deeper than PATH_MAX. The walk
// always ends, holds no descriptor afterwards, goes on to the next root, and
// enters no new folder once it is told to stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>

#include "location/MarkerSearch.h"
#include "platform/Drives.h"
#include "tests/robustness/Support.h"
#include "tests/support/Files.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::MakeChain;
using test_support::TempFolder;
using test_support::WriteFile;

void MakeFolder(const std::string& path) {
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}
void MakeLink(const std::string& to, const std::string& at) {
  ASSERT_EQ(symlink(to.c_str(), at.c_str()), 0) << at;
}
void PutMarker(const std::string& folder) {
  WriteFile(folder + "/" + location::kMarkerFileName, "");
}

using Walk = test_support::RecordedSearch;

// Searches roots and checks that the walk left no descriptor open.
void Search(Walk& walk, const std::vector<std::string>& roots) {
  const int before = robustness::CountOpenDescriptors();
  walk.search.ScanDrives(roots);
  EXPECT_EQ(robustness::CountOpenDescriptors(), before) << "descriptors left open by the walk";
}
std::set<std::string> EnteredSet(const Walk& walk) {
  const std::vector<std::string> entered = walk.Entered();
  return {entered.begin(), entered.end()};
}

class HostileTree : public testing::Test {
 protected:
  TempFolder tree_{"robust-tree"};
  TempFolder elsewhere_{"robust-next-root"};  // the root searched after the hostile one, with the marker
  void SetUp() override { PutMarker(elsewhere_.Path()); }
  std::string At(const std::string& relative) const { return tree_ / relative; }
};

TEST_F(HostileTree, LinkLoopsAreNotEntered) {
  MakeFolder(At("a"));
  MakeFolder(At("a/b"));
  MakeLink("../..", At("a/b/up"));
  MakeLink(".", At("a/self"));
  MakeLink(tree_.Path(), At("absolute"));
  MakeLink("loop2", At("loop1"));
  MakeLink("loop1", At("loop2"));
  MakeLink("nowhere", At("dangling"));

  Walk walk;
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  EXPECT_EQ(walk.search.FoundDir, elsewhere_.Path());
  EXPECT_EQ(walk.Entered(), (std::vector<std::string>{tree_.Path(), At("a"), At("a/b"), elsewhere_.Path()}));
}

TEST_F(HostileTree, FoldersVanishingDuringTheWalkAreSkipped) {
  for (int i = 0; i < 20; ++i) {
    const std::string folder = At("d" + std::to_string(i));
    MakeFolder(folder);
    for (int j = 0; j < 3; ++j) MakeFolder(folder + "/s" + std::to_string(j));
    WriteFile(folder + "/file", "x");
  }
  // On entering dN, dN itself and the sibling dN+1 disappear.
  Walk walk;
  walk.onMessages = [&](Walk& w) {
    const std::string folder = w.Entered().back();
    const auto slash = folder.rfind('/');
    const std::string name = folder.substr(slash + 1);
    if (folder.substr(0, slash) != tree_.Path() || name[0] != 'd') return;
    test_support::RemoveTree(folder);
    test_support::RemoveTree(At("d" + std::to_string(std::stoi(name.substr(1)) + 1)));
  };
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  EXPECT_EQ(walk.search.FoundDir, elsewhere_.Path());
  EXPECT_EQ(walk.Entered().back(), elsewhere_.Path());
  EXPECT_LE(walk.Entered().size(), 22u);
}

// As a user without root's licence: folders that cannot be listed, or
// whose entries cannot be reached, are shown and skipped.
TEST_F(HostileTree, UnreadableFoldersAreSkipped) {
  for (const char* name : {"locked", "nolist", "nosearch"}) MakeFolder(At(name));
  PutMarker(At("locked"));
  PutMarker(At("nolist"));
  MakeFolder(At("nosearch/sub"));
  PutMarker(At("nosearch/sub"));
  chmod(At("locked").c_str(), 0);
  chmod(At("nolist").c_str(), 0111);
  chmod(At("nosearch").c_str(), 0444);

  const robustness::ChildOutcome child = robustness::RunInChild([&] {
    robustness::DropFileAccessOverride();
    Walk walk;
    Search(walk, {tree_.Path(), elsewhere_.Path()});
    std::ostringstream report;
    report << walk.search.FoundDir << "\n" << walk.Entered().size() << "\n" << ::testing::Test::HasFailure();
    return report.str();
  });
  ASSERT_EQ(child.exitCode, 0) << child.report;
  std::istringstream report(child.report);
  std::string found, entered, leaked;
  std::getline(report, found);
  std::getline(report, entered);
  std::getline(report, leaked);
  EXPECT_EQ(found, elsewhere_.Path());
  EXPECT_EQ(leaked, "0") << "descriptors left open in the child";
  // The root, the three folders (each shown before its listing fails), perhaps
  // nosearch/sub (listed by name, not reachable), and the next root.
  EXPECT_GE(std::stoi(entered), 5);
  EXPECT_LE(std::stoi(entered), 6);
}

TEST_F(HostileTree, NamesThatAreNotUtf8PassThroughAsBytes) {
  const std::string outer = At("\xFF\xFE");
  const std::string inner = outer + "/\x82\xA0\x83\x51";  // code page 932 bytes
  MakeFolder(outer);
  MakeFolder(inner);
  MakeFolder(At("\xC3\x28 broken"));
  WriteFile(At("\xC3\x28 broken") + "/QX_DATA.QXA\xFF", "");
  WriteFile(inner + "/qx_data.qxa", "");

  Walk walk;
  Search(walk, {tree_.Path()});
  EXPECT_EQ(walk.search.FoundDir, inner);
  EXPECT_TRUE(EnteredSet(walk).count(inner));
}

TEST_F(HostileTree, FolderOfTwoHundredThousandEntries) {
  const std::string big = At("big");
  MakeFolder(big);
  const int folderFd = open(big.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "entry" + std::to_string(i) + ".dat";
    close(openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  }
  close(folderFd);
  PutMarker(big);

  Walk walk;
  const auto start = std::chrono::steady_clock::now();
  Search(walk, {tree_.Path()});
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(walk.search.FoundDir, big);
  EXPECT_EQ(walk.Entered(), (std::vector<std::string>{tree_.Path(), big}));
  std::cout << "walked a folder of 200,001 entries in " << took.count() << " ms\n";
}

struct DeepCase {
  const char* name;
  std::size_t nameLength;
  int depth;
};

class DeepTree : public HostileTree, public testing::WithParamInterface<DeepCase> {};

TEST_P(DeepTree, DeeperThanPathMaxIsWalkedToTheBottom) {
  const DeepCase& c = GetParam();
  const std::string bottom =
      MakeChain(tree_.Path(), std::string(c.nameLength, 'd'), c.depth, location::kMarkerFileName);
  ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));

  Walk walk;
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  EXPECT_EQ(walk.search.FoundDir, bottom);
  EXPECT_EQ(walk.Entered().size(), static_cast<std::size_t>(c.depth) + 1);
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepTree,
                         testing::Values(DeepCase{"LongNames", 200, 30}, DeepCase{"ManyLevels", 1, 2500}),
                         [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

// A file system that never answers, as a dead network server does: a FUSE
// mount whose server (this process, holding /dev/fuse) never replies, so
// any look at it waits until the process ends. Mounted in the child's own
// mount namespace, with a bind mount of a folder of the tree beside it.
std::string MountDeadAndBound(const std::string& dead, const std::string& bound,
                              const std::string& boundFrom) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("skip: mount namespace: ") + strerror(errno);
  const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fuse < 0) return std::string("skip: /dev/fuse: ") + strerror(errno);
  const std::string options = "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
  if (mount("robust-dead", dead.c_str(), "fuse.robust-dead", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    return std::string("skip: fuse mount: ") + strerror(errno);
  if (mount(boundFrom.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::string("skip: bind mount: ") + strerror(errno);
  return {};
}

// The walk knows the mount points from the mount table: it neither looks at
// the dead mount nor enters it (nor the bind mount), and goes on to the next
// root, with its listings read ahead or not. Without that, the listing's
// look at the mount point never returns and the alarm ends the child.
TEST_F(HostileTree, MountThatNeverAnswersDoesNotHoldUpTheWalk) {
  for (const char* name : {"a", "a/inner", "dead", "bound", "z"}) MakeFolder(At(name));
  const robustness::ChildOutcome child = robustness::RunInChild([&]() -> std::string {
    const std::string skip = MountDeadAndBound(At("dead"), At("bound"), At("a"));
    if (!skip.empty()) return skip;
    alarm(60);  // a walk that waits on the mount is ended here
    std::ostringstream report;
    for (int workers : {0, 8}) {
      Walk walk(workers);
      Search(walk, {tree_.Path(), elsewhere_.Path()});
      const std::set<std::string> entered = EnteredSet(walk);
      report << workers << " workers: found=" << (walk.search.FoundDir == elsewhere_.Path())
             << " dead=" << entered.count(At("dead")) << " bound=" << entered.count(At("bound"))
             << " inner=" << entered.count(At("a/inner")) << " z=" << entered.count(At("z")) << "\n";
    }
    return report.str();
  });
  if (child.report.rfind("skip:", 0) == 0) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.signal, 0) << "the walk waited on the mount that never answers";
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report,
            "0 workers: found=1 dead=0 bound=0 inner=1 z=1\n"
            "8 workers: found=1 dead=0 bound=0 inner=1 z=1\n");
}

// The whole root disk, and a folder of it, bind-mounted in the child's own
// mount namespace: neither mount point becomes a root of its own, since the
// walk of / reaches their content already.
TEST_F(HostileTree, BindMountsOfASearchedDiskAreNotSearchedAgain) {
  for (const char* name : {"again", "folder", "bound"}) MakeFolder(At(name));
  const robustness::ChildOutcome child = robustness::RunInChild([&]() -> std::string {
    std::vector<std::string> roots = platform::FixedDiskRoots();
    if (std::find(roots.begin(), roots.end(), "/") == roots.end()) return "skip: / is not a fixed disk here";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: mount namespace: ") + strerror(errno);
    if (mount("/", At("again").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(At("folder").c_str(), At("bound").c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("skip: bind mount: ") + strerror(errno);
    std::ostringstream report;
    for (const std::string& root : platform::FixedDiskRoots()) report << root << "\n";
    return report.str();
  });
  if (child.report.rfind("skip:", 0) == 0) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report.find(At("again")), std::string::npos) << child.report;
  EXPECT_EQ(child.report.find(At("bound")), std::string::npos) << child.report;
  EXPECT_EQ(child.report.rfind("/\n", 0), 0u) << child.report;
}

TEST_F(HostileTree, StopFromTheMessageHookEntersNoFurtherFolder) {
  for (int i = 0; i < 6; ++i) {
    const std::string folder = At("f" + std::to_string(i));
    MakeFolder(folder);
    for (int j = 0; j < 6; ++j) MakeFolder(folder + "/g" + std::to_string(j));
  }
  Walk walk;
  walk.onMessages = [](Walk& w) {
    if (w.ShownCount() == 4) w.search.StopSearch = true;
  };
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  EXPECT_EQ(walk.Entered().size(), 4u);
  EXPECT_FALSE(EnteredSet(walk).count(elsewhere_.Path()));
  EXPECT_EQ(walk.search.FoundDir, "");
}

// Changes made from the message processing when the walk enters folder d5,
// to folders after it that the workers may have listed already: the walk
// shows and finds exactly what it does without reading ahead.
TEST_F(HostileTree, FoldersChangedAfterTheyWereReadAheadAreWalkedAsTheyAreNow) {
  struct Change {
    const char* name;
    std::function<void(const std::string& folder)> apply;
  };
  const std::vector<Change> changes = {
      {"vanishes", [](const std::string& folder) { test_support::RemoveTree(folder); }},
      {"becomes unreadable", [](const std::string& folder) { chmod(folder.c_str(), 0); }},
      {"gains the marker", [](const std::string& folder) { PutMarker(folder); }},
      {"gains a subfolder with the marker",
       [](const std::string& folder) {
         MakeFolder(folder + "/new");
         PutMarker(folder + "/new");
       }},
      {"loses its subfolders", [](const std::string& folder) { test_support::RemoveTree(folder + "/s0"); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const robustness::ChildOutcome child = robustness::RunInChild([&] {
      robustness::DropFileAccessOverride();
      std::string report;
      for (int workers : {0, 8}) {
        TempFolder tree("robust-changed");
        for (int i = 0; i < 12; ++i) {
          const std::string folder = tree / ("d" + std::to_string(i));
          MakeFolder(folder);
          MakeFolder(folder + "/s0");
          MakeFolder(folder + "/s0/t");
        }
        Walk walk(workers);
        walk.onMessages = [&](Walk& w) {
          if (w.Entered().back().ends_with("/d5")) {
            for (int i = 6; i < 12; ++i) change.apply(tree / ("d" + std::to_string(i)));
          }
        };
        walk.search.ScanDrives({tree.Path()});
        for (int i = 6; i < 12; ++i) chmod((tree / ("d" + std::to_string(i))).c_str(), 0755);
        // Relative to the tree, which each walk makes anew.
        const std::string& found = walk.search.FoundDir;
        std::string outcome = found.empty() ? "-\n" : found.substr(tree.Path().size()) + "\n";
        for (const std::string& folder : walk.Entered()) outcome += folder.substr(tree.Path().size()) + "\n";
        report += outcome + "--\n";
      }
      return report;
    });
    ASSERT_EQ(child.exitCode, 0) << child.report;
    const std::size_t split = child.report.find("--\n");
    ASSERT_NE(split, std::string::npos);
    EXPECT_EQ(child.report.substr(split + 3), child.report.substr(0, split + 3))
        << "with read-ahead, then without:\n"
        << child.report;
  }
}

}  // namespace
