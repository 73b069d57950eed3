// The per-user record of the install folder, on the real INI file in a
// fresh configuration folder per test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "location/InstallLocationStore.h"
#include "platform/Exception.h"
#include "platform/Registry.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace location_test {
namespace {

using test_support::MakeFolders;
using test_support::ReadFile;
using test_support::TempFolder;
using test_support::WriteFile;

// googletest builds a new fixture for each test, so each gets its own temporary folder. The
// configuration folder below it is named but not created: a first use has to make it, and
// WriteStore makes it for tests that need a file beforehand.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = temp_.Path() + "/config";
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }

  std::string StoreFile() const { return config_ + "/Morvane.ini"; }
  void WriteStore(const std::string& text) {
    MakeFolders(config_);
    WriteFile(StoreFile(), text);
  }

  TempFolder temp_;
  std::string config_;
};

// Takes a plain function pointer, so callers pass lambdas without captures. Exceptions of other
// types are not caught here and fail the test.
std::string ErrorOf(void (*action)()) {
  try {
    action();
  } catch (const platform::Exception& error) {
    return error.what();
  }
  return "(no error)";
}

TEST_F(StoreTest, FirstUseReadsEmptyAndLeavesAnEmptyStoreBehind) {
  EXPECT_EQ(location::ReadGameDir(), "");
  struct stat st;
  ASSERT_EQ(::stat(StoreFile().c_str(), &st), 0) << "the read creates the store, as a key is created on use";
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(location::ReadGameDir(), "");
}

// The wanted name stands under another section and another name under the wanted one, so a lookup
// that ignored either half would return text.
TEST_F(StoreTest, SectionWithoutTheValueReadsEmpty) {
  WriteStore("[LVNRA]\nOther=/x/\n[Elsewhere]\nGameDir=/not/this/\n");
  EXPECT_EQ(location::ReadGameDir(), "");
}

TEST_F(StoreTest, ValueWithNoDataReadsEmpty) {
  WriteStore("[LVNRA]\nGameDir=\n");
  EXPECT_EQ(location::ReadGameDir(), "");
}

TEST_F(StoreTest, HandWrittenLinesReadAsTheirText) {
  struct Case {
    const char* file;
    const char* value;
  };
  // The rows fix the reading rules: a CRLF ending is no part of the value, section and value names
  // match in any letter case, blanks around the first '=' go, later '=', ';' and '#' belong to the
  // value, bytes pass through unconverted, and of two equal names the first counts.
  const std::vector<Case> cases = {
      {"[LVNRA]\nGameDir=/home/user/Games/ルヴァネラ/\n", "/home/user/Games/ルヴァネラ/"},
      {"; left by the installation\r\n[LVNRA]\r\nGameDir=C:\\Games\\Luvanela\\\r\n", "C:\\Games\\Luvanela\\"},
      {"[lvnra]\ngamedir = /games/a=b;c #d/\n", "/games/a=b;c #d/"},
      {"[LVNRA]\nGameDir=/sjis/\x83\x8b\x83\x94/",
       "/sjis/\x83\x8b\x83\x94/"},  // bytes that are not UTF-8, no final newline
      {"[LVNRA]\nGameDir=/first/\nGameDir=/second/\n", "/first/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteStore(c.file);
    EXPECT_EQ(location::ReadGameDir(), c.value);
  }
}

// Goes through TRegIniFile directly, because WriteGameDir would append a separator. Text such as
// dword:00000001 is a hard case: as a raw line it is a data-type error, so the writer has to store
// it in another form for it to come back as text.
TEST_F(StoreTest, WrittenValuesReadBackExactly) {
  const std::vector<std::string> values = {
      "/home/user/Games/ルヴァネラ/",
      "//",
      " leading space/",
      "trailing space/ ",
      "\ttabs\t",
      "a=b;c#d[e]/",
      "two\nlines/",
      "carriage\r/",
      "\r\n",
      "back\\slash\\",
      "\"quoted\"/",
      "\"",
      "dword:00000001",
      "hex:2f,00",
      "not utf-8 \xff\xfe\x83\x8b/",
      "truncated utf-8 \xe3\x83",
      std::string("nul\0inside/", 11),
      "control\x01\x1f\x7f/",
      "",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(::testing::PrintToString(value));
    platform::TRegIniFile(location::kStoreKey).WriteString("LVNRA", "GameDir", value);
    // The default "?" tells a stored empty value, which must read as empty, from a missing one.
    EXPECT_EQ(platform::TRegIniFile(location::kStoreKey).ReadString("LVNRA", "GameDir", "?"), value);
  }
}

TEST_F(StoreTest, PlainValuesAreStoredAsPlainLines) {
  location::WriteGameDir("/home/user/Games/ルヴァネラ");
  EXPECT_EQ(ReadFile(StoreFile()), "[LVNRA]\nGameDir=/home/user/Games/ルヴァネラ/\n");
}

TEST_F(StoreTest, WriterAppendsOneSeparatorWhateverTheFolderEndsWith) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/home/user/Games/Luvanela", "/home/user/Games/Luvanela/"},
      {"/", "//"},
      {"//Games/Luvanela", "//Games/Luvanela/"},
      {"/already/", "/already//"},
  };
  for (const auto& [folder, stored] : cases) {
    location::WriteGameDir(folder);
    EXPECT_EQ(location::ReadGameDir(), stored);
  }
}

TEST_F(StoreTest, WriteKeepsEverythingElseInTheFile) {
  const std::string before =
      "# comment\n[Other]\nGameDir=/other/\r\nKey = spaced value \n\n[LVNRA]\nInstalled=1\n; "
      "note\nGameDir=/old/\n[Tail]\nx=y\n";
  WriteStore(before);
  location::WriteGameDir("/new");
  std::string expected = before;
  // The 13 characters are the whole of GameDir=/old/, which occurs only under [LVNRA]; the GameDir
  // line of [Other], with its CRLF ending, must come through byte for byte.
  expected.replace(expected.find("GameDir=/old/"), 13, "GameDir=/new/");
  EXPECT_EQ(ReadFile(StoreFile()), expected);

  // Here the section lacks the name: the new line goes after the last value, before the comment
  // and the blank line, and the unterminated final line gains its newline.
  WriteStore("[Other]\nx=1\n\n[LVNRA]\nInstalled=1\n; note\n\n[Tail]\nx=y");
  location::WriteGameDir("/added");
  EXPECT_EQ(ReadFile(StoreFile()),
            "[Other]\nx=1\n\n[LVNRA]\nInstalled=1\nGameDir=/added/\n; note\n\n[Tail]\nx=y\n");
}

// A file saved with CRLF endings stays so: the rewritten line keeps the
// ending it had, and added lines take the ending of the file's first line.
TEST_F(StoreTest, WriteKeepsTheLineEndingsOfTheFile) {
  struct Case {
    const char* before;
    const char* after;
  };
  // A missing section is appended after one blank line: a final line without an ending is closed
  // first, and a blank line already there is not doubled.
  const std::vector<Case> cases = {
      {"[LVNRA]\r\nGameDir=/old/\r\n", "[LVNRA]\r\nGameDir=/new/\r\n"},
      {"[LVNRA]\r\nInstalled=1\r\n[Tail]\r\n", "[LVNRA]\r\nInstalled=1\r\nGameDir=/new/\r\n[Tail]\r\n"},
      {"[Other]\r\nKey=1\r\n", "[Other]\r\nKey=1\r\n\r\n[LVNRA]\r\nGameDir=/new/\r\n"},
      {"[Other]\r\nKey=1", "[Other]\r\nKey=1\r\n\r\n[LVNRA]\r\nGameDir=/new/\r\n"},
      {"[Other]\r\nKey=1\r\n\r\n", "[Other]\r\nKey=1\r\n\r\n[LVNRA]\r\nGameDir=/new/\r\n"},
      // A file of mixed endings: each line keeps its own.
      {"[LVNRA]\nGameDir=/old/\r\nx=1\n", "[LVNRA]\nGameDir=/new/\r\nx=1\n"},
      {"[LVNRA]\r\nGameDir=/old/\n", "[LVNRA]\r\nGameDir=/new/\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.before)));
    WriteStore(c.before);
    location::WriteGameDir("/new");
    EXPECT_EQ(ReadFile(StoreFile()), c.after);
    EXPECT_EQ(location::ReadGameDir(), "/new/");
  }
}

TEST_F(StoreTest, ValueThatIsNotTextFailsAndTheCallersFolderStays) {
  // Typed forms are refused in either letter case, and quoted text fails when it is unclosed,
  // wrongly escaped or followed by more.
  const std::vector<std::string> stored = {
      "dword:00000001",
      "qword:0000000000000001",
      "hex:2f,68,00",
      "hex(7):61,00",
      "HEX:00",
      "\"unterminated",
      "\"bad escape \\q\"",
      "\"short hex \\x4\"",
      "\"text\" after",
      "raw\x01"
      "control",
  };
  for (const std::string& form : stored) {
    SCOPED_TRACE(form);
    WriteStore("[LVNRA]\nGameDir=" + form + "\n");
    std::string folder = "/kept/";
    EXPECT_EQ(ErrorOf([] { (void)location::ReadGameDir(); }), "'GameDir' のデータ型が不正です");
    try {
      // The throw comes before the assignment, so a caller that swallows the error goes on with
      // the folder it had.
      folder = location::ReadGameDir();
    } catch (const platform::Exception&) {
    }
    EXPECT_EQ(folder, "/kept/");
  }
}

TEST_F(StoreTest, TornOrGarbageFileReadsWhatItHoldsAndAWriteRepairsIt) {
  // Cut off inside the section header, inside the value's name, and bytes
  // that are no INI at all: none holds the value.
  for (std::string text : {std::string("[Other]\nx=1\n[LVN"), std::string("[Other]\nx=1\n[LVNRA]\nGame"),
                           std::string("\x7f"
                                       "ELF\x02\x01\x01\0\0\0\xff\xfe\n\n\x01",
                                       16)}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    WriteStore(text);
    EXPECT_EQ(location::ReadGameDir(), "");
    location::WriteGameDir("/repaired");
    EXPECT_EQ(location::ReadGameDir(), "/repaired/");
    // The two torn texts still hold a complete [Other] section, which the write must carry over.
    if (text.starts_with("[Other]")) {
      EXPECT_EQ(platform::TRegIniFile(location::kStoreKey).ReadString("Other", "x", ""), "1");
    }
  }
  // A quoted value cut off before its closing quote is no text.
  WriteStore("[LVNRA]\nGameDir=\"/home/us");
  EXPECT_EQ(ErrorOf([] { (void)location::ReadGameDir(); }), "'GameDir' のデータ型が不正です");
}

TEST_F(StoreTest, UnwritableLocationReadsEmptyAndFailsToWrite) {
  // A configuration folder below a plain file can never be created, not
  // even by root.
  WriteFile(temp_.Path() + "/plain-file");
  std::string config = temp_.Path() + "/plain-file/config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // One failure, two outcomes: the read treats a store that cannot be created as holding no value,
  // while the write throws and names the section.
  EXPECT_EQ(location::ReadGameDir(), "");
  EXPECT_EQ(ErrorOf([] { location::WriteGameDir("/games"); }), "キー LVNRA の作成に失敗しました");
}

TEST_F(StoreTest, ValueThatCannotBeSetFailsAndLeavesTheOldFile) {
  WriteStore("[LVNRA]\nGameDir=/old/\n");
  // A file size limit below the new content makes the write itself fail,
  // for root as well.
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with an error the store can report.
  auto savedSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 8;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The message is kept and compared only after the limit and the signal are restored, because
  // both act on the whole process, the test runner's own file output included.
  std::string error = ErrorOf([] { location::WriteGameDir("/a/folder/longer/than/the/limit"); });
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, savedSignal);

  EXPECT_EQ(error, "'GameDir' の設定に失敗しました");
  EXPECT_EQ(ReadFile(StoreFile()), "[LVNRA]\nGameDir=/old/\n");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(config_)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"Morvane.ini", "Morvane.ini.lock"}))
      << "no temporary file is left behind";
}

// Each of the four writers has its own section in the shared file. If one saved a stale copy over
// another's last write, that section would end below "value 59 " or be gone.
TEST_F(StoreTest, ConcurrentWritersFromSeveralProgramsLoseNothing) {
  WriteStore("[LVNRA]\nGameDir=/start/\n");
  constexpr int kWriters = 4;
  constexpr int kWrites = 60;
  std::vector<test_support::RunningChild> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(test_support::StartChild([w] {
      std::string seen;
      for (int i = 0; i < kWrites; ++i) {
        platform::TRegIniFile(location::kStoreKey)
            .WriteString("Writer" + std::to_string(w), "Count", "value " + std::to_string(i) + " ");
        // Readers between the writes always see a whole file.
        const std::string read =
            platform::TRegIniFile(location::kStoreKey).ReadString("LVNRA", "GameDir", "");
        // A failed expectation in the child process would not reach the parent's results, so
        // findings travel back as text, and an empty text means none.
        if (read != "/start/") seen += "a reader saw GameDir=" + read + "\n";
      }
      return seen;
    }));
  }
  for (const test_support::RunningChild& child : children) {
    const test_support::ChildOutcome outcome = test_support::FinishChild(child);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    EXPECT_EQ(outcome.report, "");
  }
  for (int w = 0; w < kWriters; ++w) {
    EXPECT_EQ(
        platform::TRegIniFile(location::kStoreKey).ReadString("Writer" + std::to_string(w), "Count", ""),
        "value " + std::to_string(kWrites - 1) + " ");
  }
  EXPECT_EQ(location::ReadGameDir(), "/start/");
}

TEST_F(StoreTest, WriterKilledAtAnyMomentLeavesAWholeFile) {
  // Two equally long values of one letter each make a mixture or a cut visible, and their size
  // stretches each write, so that a kill is likelier to land inside one.
  const std::string first(50000, 'a');
  const std::string second(50000, 'b');
  WriteStore("[Other]\nKeep=this\n");
  // Gives the store a whole value first, since a kill may come before the child has written
  // anything.
  platform::TRegIniFile(location::kStoreKey).WriteString("LVNRA", "GameDir", first);
  // The delay before the kill grows from 2,000 to 2,000 + 14 * 900 = 14,600 microseconds, so that
  // the rounds strike at different points of the writer's loop.
  for (int round = 0; round < 15; ++round) {
    const test_support::RunningChild writer = test_support::StartChild([&]() -> std::string {
      for (int i = 0;; ++i)
        platform::TRegIniFile(location::kStoreKey).WriteString("LVNRA", "GameDir", i % 2 ? first : second);
    });
    ::usleep(2000 + round * 900);
    test_support::StopChild(writer, SIGKILL);
    SCOPED_TRACE(round);
    std::string value = location::ReadGameDir();
    // Either value is right, as the kill may fall before or after a replacement.
    EXPECT_TRUE(value == first || value == second) << value.size() << " bytes";
    EXPECT_EQ(platform::TRegIniFile(location::kStoreKey).ReadString("Other", "Keep", ""), "this");
  }
}

}  // namespace
}  // namespace location_test
