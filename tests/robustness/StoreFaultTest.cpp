// The install-location store on a hostile disk: its file replaced by a
// folder, made unreadable, or filled with garbage, and two programs writing
// it at once. The store never crashes, reports only its own errors, never
// throws away settings it could not read, and every read sees one whole
// written value.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <sstream>

#include "location/InstallLocationStore.h"
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "tests/robustness/Outcomes.h"
#include "tests/robustness/Support.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace std::string_literals;
using robustness::ContentsOrMissing;
using robustness::ReadOutcome;
using robustness::WriteOutcome;
using test_support::WriteFile;

const std::string kCreateFailed = platform::Format(platform::SRegCreateFailed, location::kStoreSection);
const std::string kSetDataFailed = platform::Format(platform::SRegSetDataFailed, location::kGameDirValue);
const std::string kInvalidType = platform::Format(platform::SInvalidRegType, location::kGameDirValue);
const std::string kOtherSettings = "[Other]\nKey=kept value\n";

class StoreFault : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }

  const std::string& Folder() const { return config_.Path(); }
  std::string StoreFile() const { return config_ / "Morvane.ini"; }

 private:
  test_support::TempFolder config_{"robust-store"};
};

TEST_F(StoreFault, FolderInPlaceOfTheFileFailsTheWriteAndIsLeftAlone) {
  ASSERT_EQ(mkdir(StoreFile().c_str(), 0700), 0);
  WriteFile(StoreFile() + "/keep", "x");

  const std::string read = ReadOutcome();
  EXPECT_TRUE(read == "value:" || read == "error:" + kCreateFailed) << read;
  const std::string write = WriteOutcome("/games/title");
  EXPECT_TRUE(write == "error:" + kCreateFailed || write == "error:" + kSetDataFailed) << write;
  EXPECT_EQ(ContentsOrMissing(StoreFile() + "/keep"), "x");
}

TEST_F(StoreFault, UnreadableFileIsNeverReplacedByAWrite) {
  const std::string content = kOtherSettings + "[LVNRA]\nGameDir=/old/\n";
  WriteFile(StoreFile(), content);
  chmod(StoreFile().c_str(), 0);

  const test_support::ChildOutcome child = test_support::RunInChild([] {
    robustness::DropFileAccessOverride();
    const std::string read = ReadOutcome();
    return read + "\n" + WriteOutcome("/games/new");
  });
  ASSERT_EQ(child.exitCode, 0) << child.report;
  const std::string read = child.report.substr(0, child.report.find('\n'));
  const std::string write = child.report.substr(child.report.find('\n') + 1);
  EXPECT_TRUE(read == "value:" || read == "value:/old/" || read == "error:" + kCreateFailed) << read;
  if (write == "ok") {
    EXPECT_NE(ContentsOrMissing(StoreFile()).find(kOtherSettings), std::string::npos)
        << "the write replaced a store it could not read, and its other settings are gone";
  } else {
    EXPECT_TRUE(write == "error:" + kCreateFailed || write == "error:" + kSetDataFailed) << write;
    EXPECT_EQ(ContentsOrMissing(StoreFile()), content);
  }
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

struct GarbageCase {
  const char* name;
  std::string content;
};

class GarbageStore : public StoreFault, public testing::WithParamInterface<GarbageCase> {};

// A garbage file reads as some text or as the data-type error, and a write
// over it afterwards reads back exactly.
TEST_P(GarbageStore, ReadsAsTextOrTypeErrorAndAWriteReadsBack) {
  WriteFile(StoreFile(), GetParam().content);
  const std::string read = ReadOutcome();
  EXPECT_TRUE(read.rfind("value:", 0) == 0 || read == "error:" + kInvalidType) << read.substr(0, 200);
  ASSERT_EQ(WriteOutcome("/games/after garbage"), "ok");
  EXPECT_EQ(ReadOutcome(), "value:/games/after garbage/");
  for (const std::string& name : robustness::ListFolder(Folder()))
    EXPECT_TRUE(name == "Morvane.ini" || name == "Morvane.ini.lock") << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    Garbage, GarbageStore,
    testing::Values(GarbageCase{"RandomBytes", RandomBytes(4096, 1)},
                    GarbageCase{"RandomBytesInTheSection", "[LVNRA]\nGameDir=" + RandomBytes(512, 2) + "\n"},
                    GarbageCase{"NulBytes", std::string(1000, '\0')},
                    GarbageCase{"NulInsideTheValue", "[LVNRA]\nGameDir=/a\0b/\n"s},
                    GarbageCase{"UnterminatedQuote", "[LVNRA]\nGameDir=\"/games/\\"},
                    GarbageCase{"BadEscape", "[LVNRA]\nGameDir=\"\\xZZ\\q\"\n"},
                    GarbageCase{"TypedValues", "[LVNRA]\nGameDir=dword:zz\nGameDir=hex:01,02\n"},
                    GarbageCase{"UnclosedSection", "[LVNRA\nGameDir=/x/\n"},
                    GarbageCase{"ValueOutsideAnySection", "GameDir=/x/\n=\n==\n[]\n"},
                    GarbageCase{"ByteOrderMarkAndCrLf", "\xEF\xBB\xBF[LVNRA]\r\nGameDir=/bom/\r\n"},
                    GarbageCase{"Utf16", "\xFF\xFE[\0L\0V\0N\0R\0A\0]\0"s},
                    GarbageCase{"OneHugeLine", std::string(1000 * 1000, 'G')},
                    GarbageCase{"ManySections",
                                [] {
                                  std::string text;
                                  for (int i = 0; i < 20000; ++i) text += "[LVNRA]\nGameDir\n";
                                  return text;
                                }()}),
    [](const testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

// Two programs write the store 1,000 times in all while a third reads it:
// every read finds one of the written values, whole.
TEST_F(StoreFault, TwoWritersAtOnceNeverTearTheValue) {
  constexpr int kWritesEach = 500;
  const std::string valueA = "/games/" + std::string(3000, 'a');
  const std::string valueB = "/games/" + std::string(3000, 'b');
  location::WriteGameDir(valueA);
  const std::set<std::string> whole = {valueA + "/", valueB + "/"};

  const auto check = [&](int rounds, const std::string* value) {
    return [&, rounds, value] {
      int reads = 0, torn = 0, errors = 0;
      std::string example;
      for (int i = 0; i < rounds; ++i) {
        if (value != nullptr && WriteOutcome(*value) != "ok") ++errors;
        const std::string read = ReadOutcome();
        ++reads;
        if (read.rfind("value:", 0) != 0 || !whole.count(read.substr(6))) {
          ++torn;
          if (example.empty()) example = read.substr(0, 80);
        }
      }
      std::ostringstream report;
      report << "reads=" << reads << " torn=" << torn << " write errors=" << errors << " " << example;
      return report.str();
    };
  };
  const auto writerA = test_support::StartChild(check(kWritesEach, &valueA));
  const auto writerB = test_support::StartChild(check(kWritesEach, &valueB));
  const auto reader = test_support::StartChild(check(2 * kWritesEach, nullptr));
  for (const auto& child : {writerA, writerB, reader}) {
    const test_support::ChildOutcome outcome = test_support::FinishChild(child);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.report;
    EXPECT_NE(outcome.report.find("torn=0 write errors=0"), std::string::npos) << outcome.report;
  }
  EXPECT_TRUE(whole.count(location::ReadGameDir()));
}

// A writer killed with SIGKILL at random points, 100 times: the store always
// reads as one of the written values, and what a killed write leaves in the
// configuration folder is gone after the next write that runs to its end.
TEST_F(StoreFault, KilledWriterNeverTearsTheStoreNorLeavesFilesBehind) {
  constexpr int kKills = 100;
  const std::string valueA = "/games/" + std::string(3000, 'a');
  const std::string valueB = "/games/" + std::string(3000, 'b');
  location::WriteGameDir(valueA);
  const std::set<std::string> whole = {valueA + "/", valueB + "/"};
  const auto isStray = [](const std::string& name) {
    return name != "Morvane.ini" && name != "Morvane.ini.lock";
  };

  std::mt19937 random(7);
  std::uniform_int_distribution<int> delay(0, 20000);
  int straysSeen = 0, straysLeft = 0;
  for (int kill = 1; kill <= kKills; ++kill) {
    const test_support::RunningChild writer = test_support::StartChild([&]() -> std::string {
      for (bool a = true;; a = !a) location::WriteGameDir(a ? valueA : valueB);
    });
    usleep(static_cast<useconds_t>(delay(random)));
    ::kill(writer.pid, SIGKILL);
    test_support::FinishChild(writer);

    const std::string read = ReadOutcome();
    ASSERT_TRUE(read.rfind("value:", 0) == 0 && whole.count(read.substr(6)))
        << "kill " << kill << ": " << read.substr(0, 80);
    for (const std::string& name : robustness::ListFolder(Folder())) straysSeen += isStray(name);
    if (kill % 10 == 0) {
      location::WriteGameDir(valueA);
      for (const std::string& name : robustness::ListFolder(Folder())) {
        if (!isStray(name)) continue;
        ++straysLeft;
        test_support::RemoveTree(Folder() + "/" + name);
      }
    }
  }
  std::cout << kKills << " killed writers: files seen beside the store " << straysSeen
            << ", left after a complete write " << straysLeft << "\n";
  EXPECT_EQ(straysLeft, 0) << "killed writes leave their new files in the configuration folder for good";
}

}  // namespace
