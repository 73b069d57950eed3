// The marker-file search over real temporary trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "location/MarkerSearch.h"
#include "tests/support/Files.h"
#include "tests/support/ListingOrder.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

using test_support::ListingOrder;
using test_support::MakeChain;
using test_support::MakeFolders;
using test_support::RecordedSearch;
using test_support::RemoveTree;
using test_support::TempFolder;
using test_support::WriteFile;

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

// Builds folder A with subfolders and a marker file, made so that at least
// one subfolder comes before the marker in the listing; returns A and that
// subfolder's name.
std::pair<std::string, std::string> FolderWithMarkerAfterASubfolder(const std::string& base) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string folder = base + "/A" + std::to_string(attempt);
    // Some file systems list the newest entry first, some the oldest: the
    // marker is made last, then first.
    const bool markerFirst = attempt % 2 == 1;
    if (markerFirst) {
      MakeFolders(folder);
      WriteFile(folder + "/QX_DATA.QXA");
    }
    for (int i = 0; i < 8; ++i) MakeFolders(folder + "/sub" + std::to_string(i));
    if (!markerFirst) WriteFile(folder + "/QX_DATA.QXA");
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

TEST_F(SearchTest, LinkToAFileNamedLikeTheMarkerMatches) {
  MakeFolders(In("data"));
  WriteFile(In("data/payload"));
  MakeFolders(In("game"));
  ASSERT_EQ(::symlink("../data/payload", In("game/Qx_Data.qxa").c_str()), 0);
  RecordedSearch r;
  r.search.SearchDir(In("game"));
  EXPECT_EQ(r.search.FoundDir, In("game"));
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

WalkOutcome Walk(const std::string& root, int workers) {
  RecordedSearch r(workers);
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
