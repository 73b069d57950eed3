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

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "location/InstallLocationStore.h"
#include "location/MarkerSearch.h"
#include "payload/ExtractPayload.h"
#include "platform/Exception.h"
#include "platform/Resources.h"
#include "tests/support/TestContainers.h"
#include "tests/win32/Scratch.h"

namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

class Scratch : public testing::Test {
 protected:
  Scratch() : scratch_(testing::UnitTest::GetInstance()->current_test_info()->name()), root_(scratch_.Path()) {}
  static std::string Text(const fs::path& path) { return wintest::ScratchFolder::Text(path); }
  wintest::ScratchFolder scratch_;
  const fs::path& root_;
};

using WindowsUpdate = Scratch;

TEST_F(WindowsUpdate, WritesTheDecodedResourceOverTheOldProgram) {
  platform::ResourceBytes resource;
  ASSERT_TRUE(platform::FindModuleResource("EXE", kRcData, resource));
  const payload::testing::Bytes expected =
      payload::testing::ReferenceDecode({resource.data, resource.size}).value();
  ASSERT_FALSE(expected.empty());

  const fs::path folder = root_ / L"ルヴァネラ";
  fs::create_directory(folder);
  Put(folder / L"luvanela2.exe", std::string(expected.size() + 5000, 'x'));
  const std::string gameDir = Text(folder) + "\\";

  EXPECT_EQ(payload::ExtractPayload("EXE", gameDir + "luvanela2.exe"), 0);
  const std::string written = Contents(folder / L"luvanela2.exe");
  EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "nothing left beside it";
}

TEST(WindowsTargetPath, JoinsTheRecordedFolderAndTheProgramName) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Game\\", "C:\\Game\\luvanela2.exe"},  // as recorded
      {"C:\\Game", "C:\\Game\\luvanela2.exe"},    // without its separator
      {"D:\\\\", "D:\\\\luvanela2.exe"},          // a root as recorded
      {"C:\\\\ゲーム\\Title\\", "C:\\\\ゲーム\\Title\\luvanela2.exe"},
      {"", "luvanela2.exe"},
  };
  for (const auto& [installDir, target] : cases) EXPECT_EQ(payload::TargetPath(installDir), target) << installDir;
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
  location::MarkerSearch search{{.ShowStatus = [this](const std::string& status) { shown.push_back(status); },
                                 .ProcessMessages = [] {}}};
  std::vector<std::string> shown;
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
  EXPECT_EQ(search.FoundDir, Text(root_) + "\\A\\ゲーム");
  EXPECT_TRUE(search.StopSearch);
  EXPECT_EQ(shown.front(), "検索中 " + Text(root_));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "検索中 " + Text(root_) + "\\A\\QX_DATA.QXA"), shown.end());
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The fixture drive D: comes after C:, which holds no marker; the folder
// keeps the doubled separator the walk makes after a root.
TEST_F(WindowsSearch, ScanOfTheFixedDrivesFindsTheMarkerOnTheFixtureDrive) {
  const fs::path game = fs::path(L"D:\\ゲーム\\Title");
  fs::create_directories(game);
  Put(game / "QX_DATA.QXA", "");

  search.ScanDrives();
  fs::remove_all(L"D:\\ゲーム");
  EXPECT_EQ(search.FoundDir, "D:\\\\ゲーム\\Title");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "検索中 C:\\");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "検索中 D:\\"), shown.end());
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
