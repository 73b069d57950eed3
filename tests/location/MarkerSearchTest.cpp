// The marker-file search over real temporary trees.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "location/MarkerSearch.h"
#include "platform/Files.h"
#include "tests/support/Files.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

using test_support::MakeChain;
using test_support::MakeFolders;
using test_support::RecordedSearch;
using test_support::RemoveTree;
using test_support::TempFolder;
using test_support::WriteFile;

// The names of a folder in the order the file system lists them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  platform::FolderChain chain;
  platform::FolderListing listing;
  std::vector<std::string> names;
  if (chain.Open(folder, folder) && chain.Read(listing))
    for (const auto& entry : listing.entries) names.emplace_back(listing.Name(entry));
  return names;
}

class SearchTest : public ::testing::Test {
 protected:
  // The tree's root as the drive scan gives a root: with its separator.
  std::string Root() const { return temp_.Path() + "/"; }
  std::string In(const std::string& relative) const { return temp_.Path() + "/" + relative; }

  TempFolder temp_;
};

TEST_F(SearchTest, StatusIsShownAndMessagesProcessedOnEveryFolderEntered) {
  MakeFolders(In("A/B"));
  WriteFile(In("A/file.txt"));
  WriteFile(In("A/B/QX_DATA.QXA"));
  RecordedSearch r;
  r.search.ScanDrives({Root()});

  const std::string root = Root();
  EXPECT_EQ(r.events, (std::vector<std::string>{"検索中 " + root, "P", "検索中 " + root + "/A", "P",
                                                "検索中 " + root + "/A/B", "P"}));
  EXPECT_EQ(r.search.FoundDir, root + "/A/B") << "the doubled separator after the root is kept";
  EXPECT_TRUE(r.search.StopSearch);
}

TEST_F(SearchTest, MarkerInTheRootGivesTheRootText) {
  WriteFile(In("qx_data.qxa"));
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, Root());
}

TEST_F(SearchTest, MarkerNameMatchesInAnyLetterCaseAndNothingElse) {
  struct Case {
    std::string name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"QX_DATA.QXA", true},   {"qx_data.qxa", true},   {"Qx_Data.Qxa", true},   {"QX_DATA.QXA.bak", false},
      {"QX_DATA.QX", false},   {" QX_DATA.QXA", false}, {"QX_DATA.QXA ", false}, {"QX_DATA", false},
      {"xQX_DATA.QXA", false}, {"QX_DATA_QXA", false},  {"QX?DATA.QXA", false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string folder = In("case" + std::to_string(i));
    MakeFolders(folder);
    WriteFile(folder + "/" + cases[i].name);
    RecordedSearch r;
    r.search.SearchDir(folder);
    EXPECT_EQ(r.search.FoundDir, cases[i].matches ? folder : "");
    EXPECT_EQ(r.search.StopSearch, cases[i].matches);
  }
}

TEST_F(SearchTest, FolderNamedLikeTheMarkerIsWalkedNotCompared) {
  MakeFolders(In("QX_DATA.QXA/inner"));
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, "");
  EXPECT_TRUE(r.Entered(Root() + "/QX_DATA.QXA/inner"));

  WriteFile(In("QX_DATA.QXA/inner/qx_data.qxa"));
  RecordedSearch again;
  again.search.ScanDrives({Root()});
  EXPECT_EQ(again.search.FoundDir, Root() + "/QX_DATA.QXA/inner");
}

TEST_F(SearchTest, ScanEndsWithTheFirstRootThatFoundIt) {
  TempFolder second;
  MakeFolders(In("deep/er"));
  WriteFile(In("deep/er/QX_DATA.QXA"));
  WriteFile(second.Path() + "/QX_DATA.QXA");
  RecordedSearch r;
  r.search.ScanDrives({Root(), second.Path() + "/"});
  EXPECT_EQ(r.search.FoundDir, Root() + "/deep/er");
  EXPECT_FALSE(r.Entered(second.Path() + "/")) << "the second root is never searched";
}

TEST_F(SearchTest, EmptyRootTextIsSkippedAndTheScanGoesOn) {
  WriteFile(In("QX_DATA.QXA"));
  RecordedSearch r;
  r.search.ScanDrives({"", Root()});
  EXPECT_EQ(r.search.FoundDir, Root());
  EXPECT_EQ(r.Entered().front(), Root());
}

// Builds folder A with subfolders and a marker file, named so that at least
// one subfolder comes before the marker in the listing; returns A and that
// subfolder's name.
std::pair<std::string, std::string> FolderWithMarkerAfterASubfolder(const std::string& base) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string folder = base + "/A" + std::to_string(attempt);
    for (int i = 0; i < 8; ++i) MakeFolders(folder + "/sub" + std::to_string(i));
    WriteFile(folder + "/QX_DATA.QXA");
    std::vector<std::string> order = ListingOrder(folder);
    auto marker = std::find(order.begin(), order.end(), "QX_DATA.QXA");
    if (marker != order.begin()) return {folder, order.front()};
    RemoveTree(folder);
  }
  return {};
}

TEST_F(SearchTest, StopLetsTheOpenListingsRunOnAndALateMatchReplacesFoundDir) {
  auto [folder, stopIn] = FolderWithMarkerAfterASubfolder(temp_.Path());
  ASSERT_FALSE(folder.empty());
  // Every other subfolder holds a marker too; none of them is entered after the stop.
  std::vector<std::string> order = ListingOrder(folder);
  for (const std::string& name : order) {
    if (name.starts_with("sub") && name != stopIn) WriteFile(folder + "/" + name + "/qx_data.qxa");
  }

  const std::string stopFolder = folder + "/" + stopIn;
  RecordedSearch r;
  r.onMessages = [&](RecordedSearch& running) {
    if (r.events[r.events.size() - 2] == "検索中 " + stopFolder) running.search.StopSearch = true;
  };
  r.search.SearchDir(folder);

  EXPECT_EQ(r.Entered(), (std::vector<std::string>{folder, stopFolder}))
      << "no folder is entered after the stop, and the status line stays";
  EXPECT_EQ(r.search.FoundDir, folder) << "the marker among the remaining entries still matched";
  EXPECT_TRUE(r.search.StopSearch);
}

TEST_F(SearchTest, StopWithoutALateMatchPassesTheRemainingRoots) {
  TempFolder second;
  MakeFolders(In("A"));
  WriteFile(second.Path() + "/QX_DATA.QXA");
  RecordedSearch r;
  r.onMessages = [](RecordedSearch& running) { running.search.StopSearch = true; };
  r.search.ScanDrives({Root(), second.Path() + "/"});
  EXPECT_EQ(r.Entered(), (std::vector<std::string>{Root()}));
  EXPECT_EQ(r.search.FoundDir, "");
}

TEST_F(SearchTest, HiddenFilesAndFoldersAreWalkedAndCompared) {
  MakeFolders(In(".hidden/.cache"));
  WriteFile(In(".hidden/.cache/qx_data.qxa"));
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, Root() + "/.hidden/.cache");
}

TEST_F(SearchTest, LinksToFoldersAreNeitherWalkedNorCompared) {
  MakeFolders(In("a/b"));
  ASSERT_EQ(::symlink("..", In("a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink(".", In("a/self").c_str()), 0);
  ASSERT_EQ(::symlink(In("a").c_str(), In("back").c_str()), 0);
  ASSERT_EQ(::symlink("a", In("QX_DATA.QXA").c_str()), 0);  // a link to a folder, named like the marker
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, "");
  std::vector<std::string> entered = r.Entered();
  std::sort(entered.begin(), entered.end());
  EXPECT_EQ(entered, (std::vector<std::string>{Root(), Root() + "/a", Root() + "/a/b"}));
}

TEST_F(SearchTest, LinkToAFileNamedLikeTheMarkerMatches) {
  MakeFolders(In("data"));
  WriteFile(In("data/payload"));
  MakeFolders(In("game"));
  ASSERT_EQ(::symlink("../data/payload", In("game/Qx_Data.qxa").c_str()), 0);
  RecordedSearch r;
  r.search.SearchDir(In("game"));
  EXPECT_EQ(r.search.FoundDir, In("game"));
}

TEST_F(SearchTest, NamesAreBytesPassedThroughUnchanged) {
  const std::string odd = In("bad\xff\xfe") + "/new\nline";
  MakeFolders(odd);
  WriteFile(odd + "/QX_DATA.QXA");
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, Root() + "/bad\xff\xfe/new\nline");
  EXPECT_TRUE(r.Entered(Root() + "/bad\xff\xfe"));
}

TEST_F(SearchTest, UnreadableFolderIsShownAndSkipped) {
  MakeFolders(In("locked/inner"));
  WriteFile(In("locked/QX_DATA.QXA"));
  ASSERT_EQ(::chmod(In("locked").c_str(), 0), 0);
  // Root reads any folder, so the search runs as an unprivileged user then.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipeFds[0]);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
      ::_exit(77);
    }
    if (::access(In("locked").c_str(), R_OK) == 0) ::_exit(77);
    RecordedSearch r;
    r.search.ScanDrives({Root()});
    std::string report = r.search.FoundDir + '\0';
    for (const std::string& folder : r.Entered()) report += folder + '\0';
    bool written = ::write(pipeFds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipeFds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, got);
  ::close(pipeFds[0]);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::chmod(In("locked").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user to whom the folder is unreadable";
  ASSERT_EQ(WEXITSTATUS(status), 0);

  std::vector<std::string> fields;
  for (std::size_t start = 0, end; (end = report.find('\0', start)) != std::string::npos; start = end + 1) {
    fields.push_back(report.substr(start, end - start));
  }
  ASSERT_FALSE(fields.empty());
  EXPECT_EQ(fields[0], "") << "the marker in the unreadable folder is not seen";
  EXPECT_EQ(std::vector<std::string>(fields.begin() + 1, fields.end()),
            (std::vector<std::string>{Root(), Root() + "/locked"}))
      << "the unreadable folder is shown, nothing below it is entered";
}

TEST_F(SearchTest, TreeDeeperThanTheOpenFileLimitIsWalkedToTheBottom) {
  constexpr int kLevels = 1500;
  const std::string bottom = MakeChain(temp_.Path(), "level-folder", kLevels, "Qx_Data.QXA");
  ASSERT_GT(bottom.size(), 4096u) << "the path is longer than PATH_MAX";

  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;  // far fewer descriptors than levels
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  RecordedSearch r;
  r.search.SearchDir(temp_.Path());
  bool exists = platform::FileExists(bottom + "/qx_data.qxa");
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(r.search.FoundDir, bottom);
  EXPECT_EQ(r.Entered().size(), static_cast<std::size_t>(kLevels + 1));
  EXPECT_TRUE(exists);
}

TEST_F(SearchTest, FolderOfAHundredThousandFiles) {
  constexpr int kFiles = 100000;
  const std::string folder = In("big");
  MakeFolders(folder);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  char name[32];
  for (int i = 0; i < kFiles; ++i) {
    std::snprintf(name, sizeof name, "file%06d.dat", i);
    int file = ::openat(fd, name, O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
  }
  ::close(fd);
  MakeFolders(folder + "/zz");
  WriteFile(folder + "/zz/qx_data.qxa");

  EXPECT_EQ(ListingOrder(folder).size(), static_cast<std::size_t>(kFiles + 1));
  RecordedSearch r;
  r.search.ScanDrives({Root()});
  EXPECT_EQ(r.search.FoundDir, Root() + "/big/zz");
  EXPECT_EQ(r.Entered(), (std::vector<std::string>{Root(), Root() + "/big", Root() + "/big/zz"}))
      << "files are never shown";
}

// Trees for comparing the walk with and without listings read ahead; each
// builds its tree under a base folder.
struct TreeCase {
  const char* name;
  std::function<void(const std::string& base)> build;
};

void MakeWide(const std::string& base, int folders, int markerAt) {
  for (int i = 0; i < folders; ++i) {
    const std::string folder = base + "/w" + std::to_string(i);
    MakeFolders(folder + "/x/y");
    WriteFile(folder + "/file");
    if (i == markerAt) WriteFile(folder + "/x/y/qx_data.qxa");
  }
}

const std::vector<TreeCase>& TreeCases() {
  static const std::vector<TreeCase> cases = {
      {"no marker", [](const std::string& base) { MakeWide(base, 60, -1); }},
      {"marker late in a wide tree", [](const std::string& base) { MakeWide(base, 300, 250); }},
      {"markers in many folders, the walk's first wins",
       [](const std::string& base) {
         MakeWide(base, 40, -1);
         for (int i = 0; i < 40; i += 3) WriteFile(base + "/w" + std::to_string(i) + "/QX_DATA.QXA");
       }},
      {"chain deeper than the read-ahead follows",
       [](const std::string& base) {
         MakeWide(base, 5, -1);
         MakeChain(base + "/w2", "c", 300, "Qx_Data.Qxa");
       }},
      // The walk reaches the big folder while a worker is still listing it,
      // and lists it itself.
      {"large folders reached while they are being read ahead",
       [](const std::string& base) {
         for (const char* big : {"big1", "big2"}) {
           const std::string folder = base + "/" + big;
           MakeFolders(folder + "/inner");
           for (int i = 0; i < 20000; ++i) WriteFile(folder + "/f" + std::to_string(i));
         }
         MakeWide(base, 20, 15);
       }},
      {"marker beside subfolders in the root",
       [](const std::string& base) {
         MakeWide(base, 30, -1);
         WriteFile(base + "/QX_DATA.QXA");
       }},
  };
  return cases;
}

// Everything the walk shows and leaves behind, for comparing two walks.
struct WalkOutcome {
  std::vector<std::string> events;
  std::string foundDir;
  bool stopSearch;
  bool operator==(const WalkOutcome&) const = default;
};

WalkOutcome Walk(const std::string& root, int workers,
                 const std::function<void(RecordedSearch&)>& onMessages = {}) {
  RecordedSearch r(workers);
  r.onMessages = onMessages;
  r.search.ScanDrives({root});
  return {r.events, r.search.FoundDir, r.search.StopSearch};
}

TEST_F(SearchTest, ReadAheadChangesNothingTheWalkShows) {
  std::size_t listedAhead = 0;
  for (const TreeCase& c : TreeCases()) {
    SCOPED_TRACE(c.name);
    TempFolder tree;
    c.build(tree.Path());
    const std::string root = tree.Path() + "/";
    const WalkOutcome alone = Walk(root, 0);
    for (int workers : {1, 4, 8}) {
      RecordedSearch r(workers);
      r.search.ScanDrives({root});
      EXPECT_EQ((WalkOutcome{r.events, r.search.FoundDir, r.search.StopSearch}), alone)
          << workers << " workers";
      listedAhead += r.search.ListedAhead();
    }
  }
  EXPECT_GT(listedAhead, 0u) << "no listing was ever read ahead";
}

// The stop comes from the message processing at the n-th folder entered,
// while the workers are busy listing the folders after it.
TEST_F(SearchTest, StopWhileFoldersAreReadAheadEntersNoFurtherFolder) {
  MakeWide(temp_.Path(), 200, -1);
  for (int i = 100; i < 200; i += 7) WriteFile(In("w" + std::to_string(i) + "/x/y/qx_data.qxa"));
  const std::size_t folders = Walk(Root(), 0).events.size() / 2;  // until the first marker
  for (std::size_t stopAt : {1u, 2u, 5u, 40u, 333u}) {
    SCOPED_TRACE(stopAt);
    auto stop = [stopAt](RecordedSearch& r) {
      if (r.Entered().size() == stopAt) r.search.StopSearch = true;
    };
    const WalkOutcome alone = Walk(Root(), 0, stop);
    EXPECT_EQ(Walk(Root(), 8, stop), alone);
    EXPECT_EQ(std::count(alone.events.begin(), alone.events.end(), "P"),
              static_cast<long>(std::min(stopAt, folders)));
  }
}

// With a pacing longer than any walk here, only the first folder is shown
// with messages processed, and the last one entered is shown at the end.
TEST_F(SearchTest, PacedWalkShowsTheFirstAndTheLastFolderEntered) {
  struct Case {
    const char* name;
    std::function<void()> build;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"nothing found", [&] { MakeFolders(In("a/b")); }, "a/b"},
      {"found below",
       [&] {
         MakeFolders(In("a/b/c"));
         WriteFile(In("a/b/c/QX_DATA.QXA"));
       },
       "a/b/c"},
      {"only the root", [] {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveTree(temp_.Path());
    MakeFolders(temp_.Path());
    c.build();
    RecordedSearch r;
    r.search.Hooks().Pacing = std::chrono::hours(1);
    r.search.SearchDir(temp_.Path());
    std::vector<std::string> expected = {"検索中 " + temp_.Path(), "P"};
    if (!c.last.empty()) expected.push_back("検索中 " + In(c.last));
    EXPECT_EQ(r.events, expected);
  }
}

// Where showing a folder is slow, the pause after it grows with what it took:
// with a showing of 40 ms and a pacing of a nanosecond, a walk that ends
// within the following 360 ms shows only its first and its last folder,
// while the same walk with a quick showing shows more of them. A quick
// showing that the machine happens to hold up lengthens its pause too, so
// the quick walk has a few tries to show that.
TEST_F(SearchTest, SlowShowingLengthensThePauseAfterIt) {
  for (int i = 0; i < 30; ++i) MakeFolders(In("f" + std::to_string(i) + "/g"));
  const auto walk = [&](std::chrono::milliseconds showing) {
    auto r = std::make_unique<RecordedSearch>();
    r->onMessages = [showing](RecordedSearch&) { std::this_thread::sleep_for(showing); };
    r->search.Hooks().Pacing = std::chrono::nanoseconds(1);
    r->search.SearchDir(temp_.Path());
    return r;
  };
  const auto processed = [](const RecordedSearch& r) {
    return static_cast<long>(std::count(r.events.begin(), r.events.end(), "P"));
  };
  {
    SCOPED_TRACE("slow");
    const std::chrono::milliseconds showing(40);
    const auto start = std::chrono::steady_clock::now();
    const auto r = walk(showing);
    if (std::chrono::steady_clock::now() - start - showing >= 9 * showing)
      GTEST_SKIP() << "the walk itself took longer than the pause";
    EXPECT_EQ(processed(*r), 1);
    EXPECT_EQ(r->events.front(), "検索中 " + temp_.Path());
    EXPECT_EQ(r->events.size(), 3u) << "the first folder, its messages, and the last one at the end";
  }
  SCOPED_TRACE("quick");
  long most = 0;
  for (int attempt = 0; attempt < 5 && most <= 1; ++attempt) most = std::max(most, processed(*walk({})));
  EXPECT_GT(most, 1);
}

}  // namespace
}  // namespace location_test
