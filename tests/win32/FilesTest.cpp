// Listing, file tests and the atomic save on the real Windows file system:
// the attributes listed, a folder reached through a link, a Japanese folder name,
// a target held open by another process, and the new files that other
// writers left beside a target; the form of the paths past the plain
// form's limit.
#include "platform/Streams.h"
// Then windows.h (gtest's included), whose RT_RCDATA macro would rewrite Streams.h.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/NewFileNames.h"
#include "platform/win32/sys/LongPath.h"
#include "tests/win32/ChildProcess.h"
#include "tests/win32/Scratch.h"

namespace {

namespace fs = std::filesystem;

class WindowsFiles : public testing::Test {
 protected:
  WindowsFiles()
      : scratch_(testing::UnitTest::GetInstance()->current_test_info()->name()), root_(scratch_.Path()) {}
  static std::string Text(const fs::path& path) { return wintest::ScratchFolder::Text(path); }
  static void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void Save(const std::string& bytes, const std::string& fileName) {
    platform::TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), bytes.size());
    stream.SaveToFile(fileName);
  }
  // Every entry of folder as the walk lists it, name to attributes.
  std::map<std::string, int> List(const fs::path& folder) const {
    platform::FolderChain chain;
    platform::FolderListing listing;
    std::map<std::string, int> found;
    if (chain.Open(Text(folder), Text(folder)) && chain.Read(listing))
      for (const auto& entry : listing.entries) found.emplace(listing.Name(entry), entry.attr);
    return found;
  }

  wintest::ScratchFolder scratch_;
  const fs::path& root_;
};

TEST(WindowsLongPath, PathsPastThePlainLimitGoInTheExtendedForm) {
  std::wstring deep;  // 287 characters of seven steps
  for (int step = 0; step < 7; ++step) deep += L"\\" + std::wstring(40, static_cast<wchar_t>(L'0' + step));
  std::wstring forward = L"/a/..//b/" + deep.substr(1);
  std::replace(forward.begin(), forward.end(), L'\\', L'/');
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"C:\\Game\\luvanela2.exe", L"C:\\Game\\luvanela2.exe"},
      {L"QX_DATA.QXA", L"QX_DATA.QXA"},
      {L"C:\\" + std::wstring(244, L'b'), L"C:\\" + std::wstring(244, L'b')},  // 247: the last plain one
      {L"C:\\" + std::wstring(245, L'b'), L"\\\\?\\C:\\" + std::wstring(245, L'b')},
      {L"C:" + deep, L"\\\\?\\C:" + deep},
      {L"D:" + forward, L"\\\\?\\D:\\b" + deep},  // qualified before the form turns parsing off
      {L"\\\\server\\share" + deep, L"\\\\?\\UNC\\server\\share" + deep},
      {L"\\\\?\\C:" + deep, L"\\\\?\\C:" + deep},
  };
  for (const auto& [path, system] : cases)
    EXPECT_EQ(platform::win32::SystemPath(path), system) << platform::win32::SystemPath(path).size();
}

TEST_F(WindowsFiles, ListingCarriesTheHiddenSystemAndFolderAttributes) {
  Put(root_ / "plain.txt", "p");
  Put(root_ / "hidden.txt", "h");
  Put(root_ / "system.txt", "s");
  fs::create_directory(root_ / "sub");
  SetFileAttributesW((root_ / "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW((root_ / "system.txt").c_str(), FILE_ATTRIBUTE_SYSTEM);

  auto all = List(root_);
  EXPECT_EQ(all.size(), 4u);  // no "." or ".."
  EXPECT_EQ(all["plain.txt"] & (platform::faHidden | platform::faSysFile | platform::faDirectory), 0);
  EXPECT_TRUE(all["hidden.txt"] & platform::faHidden);
  EXPECT_TRUE(all["system.txt"] & platform::faSysFile);
  EXPECT_EQ(all["sub"] & (platform::faDirectory | platform::faLinkOrMount), platform::faDirectory);
}

// Folders are opened by their text here: a missing folder, or a file in
// its place, is refused when it is listed.
TEST_F(WindowsFiles, FolderThatIsMissingOrAFileGivesNoListing) {
  Put(root_ / "plain", "p");
  for (const char* name : {"missing", "plain"}) {
    platform::FolderChain chain;
    platform::FolderListing listing;
    EXPECT_FALSE(chain.Open(Text(root_ / name), name) && chain.Read(listing)) << name;
  }
}

TEST_F(WindowsFiles, FolderReachedThroughALinkIsMarkedNotToBeEntered) {
  fs::create_directory(root_ / "target");
  if (!CreateSymbolicLinkW((root_ / "link").c_str(), (root_ / "target").c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no directory links here (error " << GetLastError() << ")";
  DWORD attributes = GetFileAttributesW((root_ / "link").c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system does not show links as reparse points";
  auto all = List(root_);
  EXPECT_EQ(all["link"] & (platform::faDirectory | platform::faLinkOrMount),
            platform::faDirectory | platform::faLinkOrMount);
  EXPECT_EQ(all["target"] & platform::faLinkOrMount, 0);
}

TEST_F(WindowsFiles, JapaneseFolderNamesArePassedThrough) {
  const fs::path folder = root_ / L"ゲーム フォルダ";
  fs::create_directory(folder);
  Put(folder / L"Qx_Data.Qxa", "marker");

  auto inRoot = List(root_);
  ASSERT_EQ(inRoot.count("ゲーム フォルダ"), 1u);
  EXPECT_TRUE(inRoot["ゲーム フォルダ"] & platform::faDirectory);
  EXPECT_EQ(List(folder).count("Qx_Data.Qxa"), 1u);

  // Doubled separators, as the search builds them after a root, are accepted.
  EXPECT_TRUE(platform::FileExists(Text(folder) + "\\qx_data.qxa"));
  EXPECT_TRUE(platform::FileExists(Text(root_) + "\\\\ゲーム フォルダ\\QX_DATA.QXA"));
  EXPECT_FALSE(platform::FileExists(Text(folder)));
  EXPECT_FALSE(platform::FileExists(Text(folder) + "\\luvanela2.exe"));

  Save("new program", Text(folder) + "\\luvanela2.exe");
  EXPECT_EQ(Contents(folder / L"luvanela2.exe"), "new program");
}

TEST_F(WindowsFiles, SaveReplacesTheWholeFileAndLeavesNothingBeside) {
  const fs::path target = root_ / "luvanela2.exe";
  Put(target, std::string(100000, 'o'));
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN);
  Save("short", Text(target));
  EXPECT_EQ(Contents(target), "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
  Save("", Text(target));
  EXPECT_EQ(fs::file_size(target), 0u);
}

TEST_F(WindowsFiles, TargetThatCannotBeWrittenFailsAndStaysIntact) {
  const fs::path target = root_ / "luvanela2.exe";
  const std::string old = "old program";
  struct Case {
    const char* what;
    fs::path fileName;
  };
  Put(target, old);
  auto expectCreateError = [&](const fs::path& fileName, const char* what) {
    try {
      Save("new program", Text(fileName));
      ADD_FAILURE() << what << ": the save succeeded";
    } catch (const platform::Exception& error) {
      EXPECT_EQ(std::string(error.what()), "ファイル " + Text(fileName) + " を作成できません") << what;
    }
  };

  {
    wintest::ChildProcess game(L"open-file", target.wstring());
    expectCreateError(target, "held open without sharing by another process");
    EXPECT_EQ(game.Finish(), 0u) << "the other process had the file open";
  }
  EXPECT_EQ(Contents(target), old);

  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
  expectCreateError(target, "read-only");
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Contents(target), old);

  expectCreateError(root_ / "missing" / "luvanela2.exe", "folder missing");
  fs::create_directory(root_ / "folder.exe");
  expectCreateError(root_ / "folder.exe", "a folder of that name");

  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 2)
      << "nothing left beside the target";
  Save("new program", Text(target));
  EXPECT_EQ(Contents(target), "new program");
}

// Beside the target, new files of other writers: one a killed writer left
// an hour ago, one a running writer holds open, and one a running writer has
// just closed to hand it to ReplaceFileW. A save clears only the first.
TEST_F(WindowsFiles, SaveClearsOnlyTheNewFilesThatKilledWritersLeft) {
  const fs::path target = root_ / "luvanela2.exe";
  Put(target, "old program");
  const auto newFile = [&] { return root_ / platform::MakeNewFileName("luvanela2.exe"); };
  const auto writtenAnHourAgo = [](HANDLE file) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= 3600ULL * 10'000'000;
    const FILETIME then{time.LowPart, time.HighPart};
    return SetFileTime(file, nullptr, nullptr, &then) != 0;
  };
  const fs::path killed = newFile(), held = newFile(), handedOver = newFile();
  for (const fs::path& file : {killed, held, handedOver}) Put(file, "part of a program");

  HANDLE killedFile =
      CreateFileW(killed.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(writtenAnHourAgo(killedFile));
  CloseHandle(killedFile);
  HANDLE heldFile = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(writtenAnHourAgo(heldFile));

  Save("new program", Text(target));
  CloseHandle(heldFile);
  EXPECT_EQ(Contents(target), "new program");
  EXPECT_FALSE(fs::exists(killed)) << "the killed writer's leftover stays";
  EXPECT_TRUE(fs::exists(held)) << "the new file a writer holds was removed";
  EXPECT_TRUE(fs::exists(handedOver)) << "the new file a writer has just closed was removed";
}

}  // namespace
