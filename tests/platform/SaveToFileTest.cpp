// The atomic save of the update: the target is replaced whole or not at all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/Exception.h"
#include "platform/NewFileNames.h"
#include "platform/Streams.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestContainers.h"

namespace payload::testing {
namespace {

using test_support::kNoException;
using test_support::MessageFromChild;
using test_support::ModeOf;
using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

// For a child's setup: as root, become the unprivileged user "nobody", so
// that permission bits apply (root passes them by); otherwise nothing.
void DropRootPrivileges() {
  if (geteuid() != 0) return;
  constexpr uid_t kNobody = 65534;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) std::_Exit(3);
}

void Save(const Bytes& bytes, const std::string& path) {
  platform::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), bytes.size());
  stream.SaveToFile(path);
}

std::string CreateError(const std::string& path) {
  return "ファイル " + path + " を作成できません";
}

std::string MessageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::Exception& error) {
    return error.what();
  }
  return kNoException;
}

class SaveToFileTest : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string target = folder / "luvanela2.exe";
  const Bytes oldBytes = ProgramLikeData(100000, 1);
  const Bytes newBytes = ProgramLikeData(3000, 2);

  // The old file stands as it was and nothing else was left in the folder.
  void ExpectUntouched(const std::vector<std::string>& names = {"luvanela2.exe"}) {
    EXPECT_EQ(ReadFileBytes(target), oldBytes);
    EXPECT_EQ(folder.Names(), names);
  }
};

TEST_F(SaveToFileTest, ReplacesALongerFileWhole) {
  WriteFileBytes(target, oldBytes);
  Save(newBytes, target);
  EXPECT_EQ(ReadFileBytes(target), newBytes);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"luvanela2.exe"});
  Save({}, target);
  EXPECT_EQ(ReadFileBytes(target), Bytes{});
}

TEST_F(SaveToFileTest, CreatesANewFileWithTheUsualMode) {
  const mode_t saved = umask(022);
  Save(newBytes, target);
  umask(saved);
  EXPECT_EQ(ReadFileBytes(target), newBytes);
  EXPECT_EQ(ModeOf(target), 0644u);
}

TEST_F(SaveToFileTest, KeepsTheOldPermissionBits) {
  const mode_t saved = umask(077);
  for (unsigned mode : {0600u, 0640u, 0751u, 0666u}) {
    SCOPED_TRACE(mode);
    WriteFileBytes(target, oldBytes);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    Save(newBytes, target);
    EXPECT_EQ(ReadFileBytes(target), newBytes);
    EXPECT_EQ(ModeOf(target), mode);
  }
  umask(saved);
}

TEST_F(SaveToFileTest, ReplacesTheFileALinkPointsToAndKeepsTheLink) {
  std::filesystem::create_directory(folder / "real");
  const std::string real = folder / "real/game.exe";
  WriteFileBytes(real, oldBytes);
  ASSERT_EQ(chmod(real.c_str(), 0750), 0);
  // A relative link to a relative link.
  ASSERT_EQ(symlink("real/game.exe", (folder / "middle").c_str()), 0);
  ASSERT_EQ(symlink("middle", target.c_str()), 0);
  Save(newBytes, target);
  EXPECT_EQ(ReadFileBytes(real), newBytes);
  EXPECT_EQ(ModeOf(real), 0750u);
  EXPECT_TRUE(std::filesystem::is_symlink(target));
  EXPECT_EQ(std::filesystem::read_symlink(target), "middle");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"luvanela2.exe", "middle", "real"}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "real"), {}), 1);
}

// The message is the box's text alone; standard error has it with the reason.
TEST_F(SaveToFileTest, FailsWhereTheFileCannotBeCreated) {
  std::filesystem::create_directory(folder / "folder.exe");
  ASSERT_EQ(symlink("loop.exe", (folder / "loop.exe").c_str()), 0);
  struct Case {
    std::string path, reason;
  } cases[] = {
      {folder / "missing/luvanela2.exe", "No such file or directory"},
      {folder / "folder.exe", "Is a directory"},
      {folder / "loop.exe", "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageOf([&] { Save(newBytes, c.path); }), CreateError(c.path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), CreateError(c.path) + ": " + c.reason + "\n");
  }
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"folder.exe", "loop.exe"}));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "loop.exe"));
}

TEST_F(SaveToFileTest, LeavesAReadOnlyTargetAsItWas) {
  // Root passes permission bits by, so the save runs as an ordinary user.
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  WriteFileBytes(target, oldBytes);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  EXPECT_EQ(MessageFromChild(DropRootPrivileges, [&] { Save(newBytes, target); }), CreateError(target));
  ExpectUntouched();
}

TEST_F(SaveToFileTest, LeavesAnImmutableTargetAsItWas) {
  // Immutable files refuse writing even to root.
  WriteFileBytes(target, oldBytes);
  const int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int flags = 0;
  const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_IMMUTABLE_FL, true) &&
                   ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  if (!set) GTEST_SKIP() << "this file system or user cannot make files immutable";
  EXPECT_EQ(MessageOf([&] { Save(newBytes, target); }), CreateError(target));
  ExpectUntouched();
}

TEST_F(SaveToFileTest, WritesInPlaceWhereTheFolderAllowsNoNewFile) {
  // Only the target itself is writable: it is written in place, keeping
  // its node; a file that does not exist yet still cannot be created.
  WriteFileBytes(target, oldBytes);
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
  struct stat before, after;
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  EXPECT_EQ(MessageFromChild(DropRootPrivileges, [&] { Save(newBytes, target); }), kNoException);
  EXPECT_EQ(ReadFileBytes(target), newBytes);
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"luvanela2.exe"});
  const std::string fresh = folder / "new.exe";
  EXPECT_EQ(MessageFromChild(DropRootPrivileges, [&] { Save(newBytes, fresh); }), CreateError(fresh));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"luvanela2.exe"});
}

TEST_F(SaveToFileTest, AFullDiskInPlaceFailsBeforeAByteChanges) {
  // Written in place, the whole size is reserved first: a file-size limit
  // below the new size fails the save and leaves the old bytes.
  WriteFileBytes(target, oldBytes);
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);
  const Bytes large = ProgramLikeData(200000, 3);
  const auto asUserWithLimit = [] {
    DropRootPrivileges();
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {150000, 150000};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  EXPECT_EQ(MessageFromChild(asUserWithLimit, [&] { Save(large, target); }), "ストリームへの書き込みエラー");
  ExpectUntouched();
}

TEST_F(SaveToFileTest, AFullDiskLeavesTheOldFileAndNoStrayFile) {
  WriteFileBytes(target, oldBytes);
  const Bytes large = ProgramLikeData(200000, 3);
  // The file-size limit makes write fail as on a full disk.
  const auto limitFileSize = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(MessageFromChild(limitFileSize, [&] { Save(large, target); }), "ストリームへの書き込みエラー");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ストリームへの書き込みエラー: " + target + ": File too large\n");
  ExpectUntouched();
}

TEST_F(SaveToFileTest, AKillDuringTheSaveLeavesAWholeFile) {
  // A child saves two versions in turn until it is killed; whenever that
  // happens, the target is one whole version.
  constexpr std::size_t kSize = 8 << 20;
  const Bytes versions[2] = {ProgramLikeData(kSize, 21), ProgramLikeData(kSize, 22)};
  WriteFileBytes(target, oldBytes);
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const test_support::RunningChild saver = test_support::StartChild([&]() -> std::string {
      for (int turn = 0;; ++turn) Save(versions[turn % 2], target);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 120));
    const test_support::ChildOutcome killed = test_support::StopChild(saver, SIGKILL);
    ASSERT_NE(killed.signal, 0) << killed.report;
    const Bytes now = ReadFileBytes(target);
    EXPECT_TRUE(now == oldBytes || now == versions[0] || now == versions[1]) << "size " << now.size();
  }
  // A kill can leave only the hidden new file of the save it stopped, and the
  // next save clears it.
  for (const std::string& name : folder.Names()) {
    if (name != "luvanela2.exe") {
      EXPECT_EQ(name.rfind(".luvanela2.exe.", 0), 0u) << name;
    }
  }
  Save(newBytes, target);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"luvanela2.exe"});
}

TEST_F(SaveToFileTest, ClearsOnlyTheNewFilesAKilledSaveOfTheSameTargetLeft) {
  WriteFileBytes(target, oldBytes);
  const std::string mark = platform::kNewFileMark;
  const std::vector<std::string> others = {".luvanela2.exe.0123456789abcdeX" + mark,
                                           ".luvanela2.exe.0123456789abcdef.new", ".luvanela2.exe.123456.new",
                                           ".other.exe.0123456789abcdef" + mark,
                                           "luvanela2.exe.0123456789abcdef" + mark};
  for (const std::string& name : others) WriteFileBytes(folder / name, newBytes);
  WriteFileBytes(folder / (".luvanela2.exe.00000000deadbeef" + mark), newBytes);
  Save(newBytes, target);
  std::vector<std::string> expected = others;
  expected.push_back("luvanela2.exe");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace payload::testing
