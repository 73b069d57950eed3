// A store file that begins with a UTF-8 byte-order mark, as Windows editors
// save one: its section is found, and a write keeps the mark and the one
// section.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "location/InstallLocationStore.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

constexpr char kMark[] = "\xEF\xBB\xBF";

class StoreByteOrderMarkTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", temp_.Path().c_str(), 1); }
  std::string StoreFile() const { return temp_.Path() + "/Morvane.ini"; }

  test_support::TempFolder temp_;
};

TEST_F(StoreByteOrderMarkTest, SectionAfterTheMarkIsRead) {
  struct Case {
    std::string file, value;
  };
  const std::vector<Case> cases = {
      {std::string(kMark) + "[LVNRA]\nGameDir=/games/ルヴァネラ/\n", "/games/ルヴァネラ/"},
      {std::string(kMark) + "[LVNRA]\r\nGameDir=C:\\Games\\Luvanela\\\r\n", "C:\\Games\\Luvanela\\"},
      {std::string(kMark) + "[lvnra]\ngamedir = /lower/\n", "/lower/"},
      {std::string(kMark) + "; comment\n[LVNRA]\nGameDir=/after/comment/\n", "/after/comment/"},
      // Only a leading mark is the file's: one further on is part of a name.
      {std::string(kMark) + kMark + "[LVNRA]\nGameDir=/hidden/\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test_support::WriteFile(StoreFile(), c.file);
    EXPECT_EQ(location::ReadGameDir(), c.value);
  }
}

TEST_F(StoreByteOrderMarkTest, WriteKeepsTheMarkAndTheSingleSection) {
  struct Case {
    std::string before, after;
  };
  const std::vector<Case> cases = {
      {std::string(kMark) + "[LVNRA]\nGameDir=/old/\n", std::string(kMark) + "[LVNRA]\nGameDir=/new/\n"},
      {std::string(kMark) + "[Other]\nKey=1\n[LVNRA]\nGameDir=/old/\n",
       std::string(kMark) + "[Other]\nKey=1\n[LVNRA]\nGameDir=/new/\n"},
      {std::string(kMark) + "[Other]\nKey=1\n",
       std::string(kMark) + "[Other]\nKey=1\n\n[LVNRA]\nGameDir=/new/\n"},
      {kMark, std::string(kMark) + "[LVNRA]\nGameDir=/new/\n"},
      {std::string(kMark) + "[LVNRA]\r\nGameDir=/old/\r\n",
       std::string(kMark) + "[LVNRA]\r\nGameDir=/new/\r\n"},
      {std::string(kMark) + "[Other]\r\nKey=1\r\n",
       std::string(kMark) + "[Other]\r\nKey=1\r\n\r\n[LVNRA]\r\nGameDir=/new/\r\n"},
      // A file without the mark does not gain one.
      {"[LVNRA]\nGameDir=/old/\n", "[LVNRA]\nGameDir=/new/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    test_support::WriteFile(StoreFile(), c.before);
    location::WriteGameDir("/new");
    EXPECT_EQ(test_support::ReadFile(StoreFile()), c.after);
    EXPECT_EQ(location::ReadGameDir(), "/new/");
  }
}

}  // namespace
}  // namespace location_test
