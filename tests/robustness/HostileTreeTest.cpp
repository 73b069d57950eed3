// The marker search over hostile trees: links to folders and link loops,
// folders that vanish while the walk is in them, folders it may not read,
// names that are not UTF-8, a folder of 200,000 entries, trees deeper than
// PATH_MAX and than the open-file limit. The walk always ends, holds no
// descriptor afterwards, goes on to the next root, and enters no new folder
// once it is told to stop, with its listings read ahead or not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "location/MarkerSearch.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/ListingOrder.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace {

using test_support::MakeChain;
using test_support::MakeFolders;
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

// Links to folders, looping or not, are neither entered nor compared with the
// marker's name.
TEST_F(HostileTree, LinksToFoldersAreNeitherWalkedNorCompared) {
  MakeFolder(At("a"));
  MakeFolder(At("a/b"));
  MakeLink("..", At("a/b/up"));
  MakeLink("../..", At("a/b/top"));
  MakeLink(".", At("a/self"));
  MakeLink(tree_.Path(), At("absolute"));
  MakeLink(At("a"), At("back"));
  MakeLink("a", At(location::kMarkerFileName));  // a link to a folder, named like the marker
  MakeLink("loop2", At("loop1"));
  MakeLink("loop1", At("loop2"));
  MakeLink("nowhere", At("dangling"));

  Walk walk;
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  EXPECT_EQ(walk.search.FoundDir, elsewhere_.Path()) << "the link named like the marker matched";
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

// A way to lose root's licence to read any folder, taken in a child before it
// walks; it gives why it cannot be taken here, or "".
struct LicenceLoss {
  const char* name;
  std::function<std::string(const std::string& locked)> take;
};

// Without root's licence: folders that cannot be listed, or whose entries
// cannot be reached, are shown and skipped, and nothing below them is
// entered.
TEST_F(HostileTree, UnreadableFoldersAreShownAndSkipped) {
  for (const char* name : {"locked", "locked/inner", "nolist", "nosearch", "nosearch/sub"})
    MakeFolder(At(name));
  for (const char* name : {"locked", "nolist", "nosearch/sub"}) PutMarker(At(name));
  chmod(At("locked").c_str(), 0);
  chmod(At("nolist").c_str(), 0111);
  chmod(At("nosearch").c_str(), 0444);

  const std::vector<LicenceLoss> losses = {
      {"root without the file-access override",
       [](const std::string&) {
         robustness::DropFileAccessOverride();
         return std::string();
       }},
      // Another user; a test run by a user without root's rights walks as that user.
      {"nobody",
       [](const std::string& locked) -> std::string {
         if (geteuid() == 0 && !robustness::BecomeUser(robustness::FindUser("nobody")))
           return "cannot become nobody";
         if (access(locked.c_str(), R_OK) == 0) return "the folder stays readable to this user";
         return {};
       }},
  };
  std::string skipped;
  for (const LicenceLoss& loss : losses) {
    SCOPED_TRACE(loss.name);
    const test_support::ChildOutcome child = test_support::RunInChild([&] {
      const std::string cannot = loss.take(At("locked"));
      if (!cannot.empty()) return "skip: " + cannot;
      Walk walk;
      Search(walk, {tree_.Path(), elsewhere_.Path()});
      std::ostringstream report;
      report << walk.search.FoundDir << '\0' << ::testing::Test::HasFailure() << '\0';
      for (const std::string& folder : walk.Entered()) report << folder << '\0';
      return report.str();
    });
    ASSERT_EQ(child.exitCode, 0) << child.report;
    if (child.report.rfind("skip: ", 0) == 0) {
      skipped += std::string(loss.name) + ": " + child.report + "\n";
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = child.report.find('\0', start)) != std::string::npos;
         start = end + 1)
      fields.push_back(child.report.substr(start, end - start));
    ASSERT_GE(fields.size(), 2u) << child.report;
    EXPECT_EQ(fields[0], elsewhere_.Path()) << "a marker in a folder that may not be read was seen";
    EXPECT_EQ(fields[1], "0") << "descriptors left open in the child";
    // The root, the three folders (each shown before its listing fails),
    // perhaps nosearch/sub (listed by name, not reachable), and the next root.
    std::vector<std::string> entered(fields.begin() + 2, fields.end());
    EXPECT_GE(entered.size(), 5u);
    EXPECT_LE(entered.size(), 6u);
    std::erase(entered, At("nosearch/sub"));
    if (entered.size() > 2) std::sort(entered.begin() + 1, entered.end() - 1);
    EXPECT_EQ(entered, (std::vector<std::string>{tree_.Path(), At("locked"), At("nolist"), At("nosearch"),
                                                 elsewhere_.Path()}))
        << "each unreadable folder is shown, nothing below locked is entered";
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Names are the file system's bytes, passed through unchanged; a name that
// only begins with the marker's does not match.
TEST_F(HostileTree, NamesThatAreNotUtf8PassThroughAsBytes) {
  struct Case {
    const char* name;
    std::string folder;  // below the root
    std::string marker;
  };
  const std::vector<Case> cases = {
      {"code page 932 bytes below bytes that are not UTF-8", "\xFF\xFE/\x82\xA0\x83\x51", "qx_data.qxa"},
      {"a newline", "bad\xff\xfe/new\nline", location::kMarkerFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tree("robust-names");
    const std::string marked = tree / c.folder;
    MakeFolders(marked);
    WriteFile(marked + "/" + c.marker, "");
    MakeFolder(tree / "\xC3\x28 broken");
    WriteFile(tree / "\xC3\x28 broken/QX_DATA.QXA\xFF", "");

    Walk walk;
    Search(walk, {tree.Path()});
    EXPECT_EQ(walk.search.FoundDir, marked);
    const std::set<std::string> entered = EnteredSet(walk);
    EXPECT_TRUE(entered.count(marked));
    EXPECT_TRUE(entered.count(marked.substr(0, marked.rfind('/'))));
  }
}

// A folder of 200,000 files, walked with the marker among them, then with
// the marker in a subfolder beside them: the listing is whole, and files are
// never shown.
TEST_F(HostileTree, FolderOfTwoHundredThousandEntries) {
  constexpr int kFiles = 200000;
  const std::string big = At("big");
  MakeFolder(big);
  const int folderFd = open(big.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folderFd, 0);
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "entry" + std::to_string(i) + ".dat";
    const int file = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0) << name;
    close(file);
  }
  close(folderFd);

  const auto walkTimed = [&](Walk& walk) {
    const auto start = std::chrono::steady_clock::now();
    Search(walk, {tree_.Path()});
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "walked a folder of " << test_support::ListingOrder(big).size() << " entries in "
              << took.count() << " ms\n";
  };
  {
    SCOPED_TRACE("the marker among the files");
    PutMarker(big);
    Walk walk;
    walkTimed(walk);
    EXPECT_EQ(walk.search.FoundDir, big);
    EXPECT_EQ(walk.Entered(), (std::vector<std::string>{tree_.Path(), big}));
  }
  SCOPED_TRACE("the marker in a subfolder beside the files");
  ASSERT_EQ(unlink((big + "/" + location::kMarkerFileName).c_str()), 0);
  MakeFolder(big + "/zz");
  WriteFile(big + "/zz/qx_data.qxa", "");
  EXPECT_EQ(test_support::ListingOrder(big).size(), static_cast<std::size_t>(kFiles + 1));
  Walk walk;
  walkTimed(walk);
  EXPECT_EQ(walk.search.FoundDir, big + "/zz");
  EXPECT_EQ(walk.Entered(), (std::vector<std::string>{tree_.Path(), big, big + "/zz"}))
      << "files are never shown";
}

struct DeepCase {
  const char* name;
  std::size_t nameLength;
  int depth;
};

class DeepTree : public HostileTree, public testing::WithParamInterface<DeepCase> {};

// With far fewer descriptors than the deepest chain has levels: neither the
// walk nor the marker's check holds one open for each level.
TEST_P(DeepTree, DeeperThanPathMaxIsWalkedToTheBottom) {
  const DeepCase& c = GetParam();
  const std::string bottom = MakeChain(tree_.Path(), std::string(c.nameLength, 'd'), c.depth, "Qx_Data.QXA");
  ASSERT_GT(bottom.size(), static_cast<std::size_t>(PATH_MAX));

  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  Walk walk;
  Search(walk, {tree_.Path(), elsewhere_.Path()});
  const bool exists = platform::FileExists(bottom + "/qx_data.qxa");
  setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(walk.search.FoundDir, bottom);
  EXPECT_EQ(walk.Entered().size(), static_cast<std::size_t>(c.depth) + 1);
  EXPECT_TRUE(exists) << "the marker's check in the deepest folder";
}

INSTANTIATE_TEST_SUITE_P(Deep, DeepTree,
                         testing::Values(DeepCase{"LongNames", 200, 30}, DeepCase{"ManyLevels", 1, 2500},
                                         DeepCase{"LongPathOfManyLevels", 12, 1500}),
                         [](const testing::TestParamInfo<DeepCase>& info) { return info.param.name; });

// A file system that never answers, mounted in the child's own mount
// namespace, with a bind mount of a folder of the tree beside it.
std::string MountDeadAndBound(const std::string& dead, const std::string& bound,
                              const std::string& boundFrom) {
  if (!robustness::OwnMountNamespace()) return std::string("skip: mount namespace: ") + strerror(errno);
  if (std::string skip = robustness::MountNeverAnswering(dead); !skip.empty()) return skip;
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
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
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
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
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

// The stop comes from the message processing at the n-th folder entered,
// while the workers are busy listing the folders after it: with listings read
// ahead or not, the walk shows the same, enters no further folder and passes
// the remaining roots, unless it found the marker before the stop.
TEST_F(HostileTree, StopFromTheMessageHookEntersNoFurtherFolder) {
  for (int i = 0; i < 200; ++i) {
    MakeFolders(At("f" + std::to_string(i) + "/g/h"));
    WriteFile(At("f" + std::to_string(i) + "/file"), "");
  }
  // Markers from the 101st folder of the walk's order on, so that the walk
  // meets the first one late whatever order the file system lists in.
  const std::vector<std::string> order = test_support::ListingOrder(tree_.Path());
  ASSERT_EQ(order.size(), 200u);
  for (std::size_t i = 100; i < order.size(); i += 7) WriteFile(At(order[i] + "/g/h/qx_data.qxa"), "");
  const std::vector<std::string> roots = {tree_.Path(), elsewhere_.Path()};
  Walk unstopped;
  Search(unstopped, roots);
  ASSERT_EQ(unstopped.search.FoundDir, At(order[100] + "/g/h"));
  const std::size_t folders = unstopped.Entered().size();  // until the first marker

  for (std::size_t stopAt : {1u, 2u, 4u, 5u, 40u, 333u}) {
    SCOPED_TRACE(stopAt);
    std::vector<std::unique_ptr<Walk>> walks;
    for (int workers : {0, 8}) {
      SCOPED_TRACE(std::to_string(workers) + " workers");
      Walk& walk = *walks.emplace_back(std::make_unique<Walk>(workers));
      walk.onMessages = [stopAt](Walk& w) {
        if (w.ShownCount() == stopAt) w.search.StopSearch = true;
      };
      Search(walk, roots);
      EXPECT_EQ(std::count(walk.events.begin(), walk.events.end(), "P"),
                static_cast<long>(std::min(stopAt, folders)));
      EXPECT_EQ(walk.Entered().size(), std::min(stopAt, folders));
      EXPECT_FALSE(EnteredSet(walk).count(elsewhere_.Path()));
      EXPECT_EQ(walk.search.FoundDir, stopAt < folders ? "" : unstopped.search.FoundDir);
    }
    EXPECT_EQ(walks[1]->events, walks[0]->events) << "read ahead, then not";
    EXPECT_EQ(walks[1]->search.FoundDir, walks[0]->search.FoundDir);
    EXPECT_EQ(walks[1]->search.StopSearch, walks[0]->search.StopSearch);
  }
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
    const test_support::ChildOutcome child = test_support::RunInChild([&] {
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
