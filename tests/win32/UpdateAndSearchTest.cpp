// The update writer, the marker search and the store on the real Windows
// system: the payload resource compiled in by windres written into a
// Japanese folder, the walk over real folders and over the fixed drives the
// system reports (C: of the test prefix, then the fixture drive D:), and
// the recorded folder in the registry.
#include "platform/Streams.h"

namespace {
// Taken before windows.h turns the name into a macro.
constexpr int kRcData = platform::RT_RCDATA;
}  // namespace

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "location/InstallLocationStore.h"
#include "location/MarkerSearch.h"
#include "payload/ExtractPayload.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Resources.h"
#include "tests/support/RecordedSearch.h"
#include "tests/support/TestContainers.h"
#include "tests/win32/Scratch.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

class Scratch : public testing::Test {
 protected:
  Scratch()
      : scratch_(testing::UnitTest::GetInstance()->current_test_info()->name()), root_(scratch_.Path()) {}
  static std::string Text(const fs::path& path) { return wintest::ScratchFolder::Text(path); }
  wintest::ScratchFolder scratch_;
  const fs::path& root_;
};

class WindowsUpdate : public Scratch {
 protected:
  // Writes the program into folder, which holds an old one of another size,
  // and checks that it is there alone, decoded from the resource.
  static void UpdateIn(const fs::path& folder) {
    platform::ResourceBytes resource;
    ASSERT_TRUE(platform::FindModuleResource("EXE", kRcData, resource));
    const payload::testing::Bytes expected =
        payload::testing::ReferenceDecode({resource.data, resource.size}).value();
    ASSERT_FALSE(expected.empty());
    Put(folder / L"luvanela2.exe", std::string(expected.size() + 5000, 'x'));
    const std::string gameDir = Text(folder) + "\\";

    EXPECT_EQ(payload::ExtractPayload("EXE", gameDir + "luvanela2.exe"), 0);
    const std::string written = Contents(folder / L"luvanela2.exe");
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
    int entries = 0;
    wintest::ScratchFolder::ForEachEntry(folder,
                                         [&entries](const std::wstring&, unsigned long) { ++entries; });
    EXPECT_EQ(entries, 1) << "nothing left beside it";
  }
};

TEST_F(WindowsUpdate, WritesTheDecodedResourceOverTheOldProgram) {
  const fs::path folder = root_ / L"ルヴァネラ";
  fs::create_directory(folder);
  UpdateIn(folder);
}

TEST_F(WindowsUpdate, WritesIntoAFolderPastThePlainPathLimit) {
  const fs::path folder = wintest::ScratchFolder::MakeDeepFolder(root_, 300);
  ASSERT_GT(folder.wstring().size(), 300u);
  UpdateIn(folder);
}

TEST(WindowsTargetPath, JoinsTheRecordedFolderAndTheProgramName) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Game\\", "C:\\Game\\luvanela2.exe"},  // as recorded
      {"C:\\Game", "C:\\Game\\luvanela2.exe"},    // without its separator
      {"C:/Game/", "C:/Game/luvanela2.exe"},      // ending in the other separator
      {"D:\\\\", "D:\\\\luvanela2.exe"},          // a root as recorded
      {"C:\\\\ゲーム\\Title\\", "C:\\\\ゲーム\\Title\\luvanela2.exe"},
      {"", "luvanela2.exe"},
  };
  for (const auto& [installDir, target] : cases)
    EXPECT_EQ(payload::TargetPath(installDir), target) << installDir;
}

TEST_F(WindowsUpdate, ARecordWithoutItsSeparatorWritesIntoTheFolder) {
  const fs::path folder = root_ / L"Game";
  fs::create_directory(folder);
  Put(folder / L"luvanela2.exe", "old");
  EXPECT_EQ(payload::ExtractPayload("EXE", payload::TargetPath(Text(folder))), 0);
  EXPECT_NE(Contents(folder / L"luvanela2.exe"), "old");
  EXPECT_FALSE(fs::exists(root_ / L"Gameluvanela2.exe"));
}

TEST_F(WindowsUpdate, MissingResourceIsReportedByName) {
  try {
    payload::ExtractPayload("MISSING", Text(root_) + "\\luvanela2.exe");
    FAIL() << "the update succeeded";
  } catch (const platform::Exception& error) {
    EXPECT_STREQ(error.what(), "MISSING リソースが見つかりません");
  }
  EXPECT_FALSE(fs::exists(root_ / "luvanela2.exe"));
}

class WindowsSearch : public Scratch {
 protected:
  test_support::RecordedSearch recorded_;
  location::MarkerSearch& search = recorded_.search;
};

TEST_F(WindowsSearch, FindsTheMarkerInAJapaneseFolderIgnoringLetterCase) {
  fs::create_directories(root_ / "A" / L"ゲーム");
  fs::create_directories(root_ / "A" / "QX_DATA.QXA");  // a folder of that name is walked, not matched
  Put(root_ / "A" / "QX_DATA.QXA.bak", "");
  Put(root_ / "A" / L"ゲーム" / "Qx_Data.Qxa", "");
  const fs::path hidden = root_ / "A" / "hidden";
  fs::create_directories(hidden);
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

  search.SearchDir(Text(root_));
  const std::vector<std::string> shown = recorded_.Shown();
  EXPECT_EQ(search.FoundDir, Text(root_) + "\\A\\ゲーム");
  EXPECT_TRUE(search.StopSearch);
  EXPECT_EQ(shown.front(), "検索中 " + Text(root_));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "検索中 " + Text(root_) + "\\A\\QX_DATA.QXA"), shown.end());
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The walk alone and with listings read ahead, and the manual choice's test
// of the marker, reach a folder past the plain form's 260 characters.
TEST_F(WindowsSearch, FindsTheMarkerInAFolderPastThePlainPathLimit) {
  const fs::path game = wintest::ScratchFolder::MakeDeepFolder(root_ / "A", 300);
  ASSERT_GT(game.wstring().size(), 300u);
  Put(game / "QX_DATA.QXA", "");
  for (int workers : {0, 4}) {
    SCOPED_TRACE(workers);
    location::MarkerSearch search({.ShowStatus = [](const std::string&) {}, .ProcessMessages = [] {}},
                                  workers);
    search.SearchDir(Text(root_));
    EXPECT_EQ(search.FoundDir, Text(game));
  }
  EXPECT_TRUE(platform::FileExists(Text(game) + "\\QX_DATA.QXA"));
  EXPECT_FALSE(platform::FileExists(Text(game) + "\\QX_DATA.QXB"));
}

// The fixture drive D: comes after C:, which holds no marker; the folder
// keeps the doubled separator the walk makes after a root.
TEST_F(WindowsSearch, ScanOfTheFixedDrivesFindsTheMarkerOnTheFixtureDrive) {
  const fs::path game = fs::path(L"D:\\ゲーム\\Title");
  fs::create_directories(game);
  Put(game / "QX_DATA.QXA", "");

  search.ScanDrives();
  fs::remove_all(L"D:\\ゲーム");
  const std::vector<std::string> shown = recorded_.Shown();
  EXPECT_EQ(search.FoundDir, "D:\\\\ゲーム\\Title");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "検索中 C:\\");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "検索中 D:\\"), shown.end());
}

// The walk with listings read ahead by worker threads shows, finds and stops
// exactly as the walk that lists every folder itself.
class WindowsReadAhead : public Scratch {
 protected:
  struct Outcome {
    std::vector<std::string> events;  // status texts, and "P" where messages were processed
    std::string foundDir;
    bool stopSearch;
    std::size_t listedAhead;
    bool operator==(const Outcome& other) const {
      return events == other.events && foundDir == other.foundDir && stopSearch == other.stopSearch;
    }
  };

  // One walk of tree as a drive root; stopAt > 0 stops it from the message
  // processing of the stopAt-th folder entered, as the dialog's button does.
  Outcome Walk(const fs::path& tree, int workers, std::size_t stopAt = 0) {
    test_support::RecordedSearch recorded(workers);
    recorded.onMessages = [stopAt](test_support::RecordedSearch& r) {
      if (stopAt != 0 && r.ShownCount() == stopAt) r.search.StopSearch = true;
    };
    location::MarkerSearch& search = recorded.search;
    search.ScanDrives({Text(tree) + "\\"});
    return {recorded.events, search.FoundDir, search.StopSearch, search.ListedAhead()};
  }

  // Folders wN\x\y of base with a file in each wN, the marker below the
  // markerAt-th.
  static void MakeWide(const fs::path& base, int folders, int markerAt) {
    for (int i = 0; i < folders; ++i) {
      const fs::path folder = base / ("w" + std::to_string(i));
      fs::create_directories(folder / "x" / "y");
      Put(folder / "file", "");
      if (i == markerAt) Put(folder / "x" / "y" / "qx_data.qxa", "");
    }
  }
};

TEST_F(WindowsReadAhead, WalksShowFindAndStopAsTheWalkAlone) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& base)> build;
    std::vector<std::size_t> stops;  // 0: not stopped
  };
  const std::vector<Case> cases = {
      {"no marker", [](const fs::path& base) { MakeWide(base, 60, -1); }, {0, 1, 7}},
      {"marker late in a wide tree", [](const fs::path& base) { MakeWide(base, 200, 170); }, {0, 40}},
      {"markers in many folders, the walk's first wins",
       [](const fs::path& base) {
         MakeWide(base, 40, -1);
         for (int i = 0; i < 40; i += 3) Put(base / ("w" + std::to_string(i)) / L"QX_DATA.QXA", "");
       },
       {0, 2, 5}},
      // A stop inside a folder that also holds the marker: the rest of its
      // listing still matches, and FoundDir is that folder.
      {"late match after a stop",
       [](const fs::path& base) {
         MakeWide(base, 30, -1);
         fs::create_directories(base / L"ゲーム" / "a" / "b");
         fs::create_directories(base / L"ゲーム" / "z");
         Put(base / L"ゲーム" / "Qx_Data.Qxa", "");
         Put(base / L"ゲーム" / "z" / "QX_DATA.QXA", "");
       },
       {0, 3, 50}},
      {"chain deeper than the read-ahead follows",
       [](const fs::path& base) {
         MakeWide(base, 4, -1);
         fs::path chain = base / "w2";
         for (int i = 0; i < 70; ++i) chain /= "c";  // within MAX_PATH
         fs::create_directories(chain);
         Put(chain / "QX_DATA.QXA", "");
       },
       {0, 60}},
  };
  std::size_t listedAhead = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const fs::path tree = root_ / ("t" + std::to_string(i));
    fs::create_directories(tree);
    c.build(tree);
    for (std::size_t stopAt : c.stops) {
      SCOPED_TRACE(stopAt);
      const Outcome alone = Walk(tree, 0, stopAt);
      ASSERT_FALSE(alone.events.empty());
      EXPECT_TRUE(stopAt == 0 || alone.stopSearch) << "the stop was reached";
      for (int workers : {1, 4, 8}) {
        const Outcome ahead = Walk(tree, workers, stopAt);
        EXPECT_EQ(ahead, alone) << workers << " workers";
        listedAhead += ahead.listedAhead;
      }
    }
  }
  EXPECT_GT(listedAhead, 0u) << "no listing was ever read ahead";
}

// The late match: the stop in the game folder's own message processing
// leaves its listing running, so the marker after its subfolders is found.
TEST_F(WindowsReadAhead, StopInTheMarkerFolderStillFindsIt) {
  const fs::path game = root_ / L"ゲーム";
  for (const char* sub : {"a", "b", "c"}) fs::create_directories(game / sub);
  Put(game / "QX_DATA.QXA", "");
  const std::size_t gameEntered = 2;  // the root, then the only folder in it
  for (int workers : {0, 4}) {
    SCOPED_TRACE(workers);
    const Outcome outcome = Walk(root_, workers, gameEntered);
    EXPECT_EQ(outcome.foundDir, Text(root_) + "\\\\ゲーム");
    EXPECT_TRUE(outcome.stopSearch);
    EXPECT_EQ(outcome.events, (std::vector<std::string>{"検索中 " + Text(root_) + "\\", "P",
                                                        "検索中 " + Text(root_) + "\\\\ゲーム", "P"}))
        << "no folder is entered after the stop";
  }
}

TEST(WindowsStore, RecordedFolderKeepsItsDoubledRootSeparator) {
  wintest::ScratchUserKey scratch;
  EXPECT_EQ(location::ReadGameDir(), "");
  location::WriteGameDir("D:\\");
  EXPECT_EQ(location::ReadGameDir(), "D:\\\\");
  location::WriteGameDir("C:\\\\ゲーム\\Title");
  EXPECT_EQ(location::ReadGameDir(), "C:\\\\ゲーム\\Title\\");
}

}  // namespace
