// The update of a program file that is not the writer's own: another user's
// file replaced by root or by a third user, names that lead to devices,
// FIFOs and sockets, a folder deeper than PATH_MAX, and the new file of
// another user's running update beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "payload/ExtractPayload.h"
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "platform/NewFileNames.h"
#include "tests/robustness/FileExpectations.h"
#include "tests/robustness/Outcomes.h"
#include "tests/robustness/Support.h"
#include "tests/robustness/SyscallSeam.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempFolder.h"

namespace {

using robustness::ContentsOrMissing;
using robustness::HoldsBytes;
using robustness::ListFolder;
using robustness::NewProgram;
using robustness::RunUpdate;
using robustness::User;
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kOldProgram = std::string(64 * 1024, 'o') + "the old program";

// The update run by a user (nullptr: the test's own, root in CI).
std::string RunUpdateAs(const char* user, const std::string& target) {
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    if (user != nullptr && !robustness::BecomeUser(robustness::FindUser(user))) return "cannot become user";
    return RunUpdate(target);
  });
  return child.exitCode == 0 ? child.report : "child failed: " + child.report;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

struct OwnerCase {
  const char* name;
  const char* fileOwner;  // the old file's owner and group
  unsigned mode;
  const char* writer;    // nullptr: root
  const char* newOwner;  // the owner and group the new file must have
  unsigned newMode;
};

class ForeignOwner : public testing::TestWithParam<OwnerCase> {};

TEST_P(ForeignOwner, KeepsOwnerGroupAndModeOrDropsTheSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  const OwnerCase& c = GetParam();
  TempFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  const std::string target = folder / payload::kTargetFileName;
  ASSERT_TRUE(robustness::WriteFileOf(c.fileOwner, target, kOldProgram, c.mode));

  ASSERT_EQ(RunUpdateAs(c.writer, target), "ok");
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  const struct stat after = StatOf(target);
  const User expected = robustness::FindUser(c.newOwner);
  EXPECT_EQ(after.st_uid, expected.uid);
  EXPECT_EQ(after.st_gid, expected.gid);
  EXPECT_EQ(after.st_mode & 07777, c.newMode) << std::oct << (after.st_mode & 07777);
  // The user the file belongs to updates it again.
  EXPECT_EQ(RunUpdateAs(c.fileOwner, target), "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Users, ForeignOwner,
    testing::Values(OwnerCase{"RootKeepsTheUsersFile", "nobody", 0664, nullptr, "nobody", 0664},
                    OwnerCase{"RootKeepsSetIdWithTheOwner", "nobody", 06755, nullptr, "nobody", 06755},
                    OwnerCase{"ThirdUserDropsSetIdBits", "nobody", 06777, "daemon", "daemon", 0777},
                    OwnerCase{"OwnerKeepsTheirSetIdBits", "nobody", 06755, "nobody", "nobody", 06755}),
    [](const testing::TestParamInfo<OwnerCase>& info) { return info.param.name; });

// A user's own set-id program in a folder where the user may create no file
// is written in place, and keeps its set-id bits, which the write clears.
TEST(ForeignFolder, TheOwnersSetIdProgramWrittenInPlaceKeepsItsBits) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  ASSERT_TRUE(robustness::WriteFileOf("nobody", target, kOldProgram, 06755));
  const struct stat before = StatOf(target);

  ASSERT_EQ(RunUpdateAs("nobody", target), "ok");
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  const struct stat after = StatOf(target);
  EXPECT_EQ(after.st_ino, before.st_ino) << "not written in place";
  EXPECT_EQ(after.st_mode & 07777, 06755u) << std::oct << (after.st_mode & 07777);
}

// Root updating a game in a user's folder does it with that user's rights:
// what it makes there is the user's, and a link or a hard link the user put
// in the program's place leads nowhere the user could not write.
struct UsersFolderCase {
  const char* name;
  // Puts the program's name in the user's folder; rootFile is a file of
  // root's elsewhere, 04755.
  void (*make)(const std::string& target, const std::string& rootFile);
  bool updated;
  unsigned newMode;  // of the updated program
};

class RootInAUsersFolder : public testing::TestWithParam<UsersFolderCase> {};

TEST_P(RootInAUsersFolder, WritesOnlyWhatTheUserCouldWrite) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act for a user";
  const UsersFolderCase& c = GetParam();
  const User user = robustness::FindUser("nobody");
  TempFolder folder, rootsFolder;
  ASSERT_EQ(chown(folder.Path().c_str(), user.uid, user.gid), 0);
  const std::string target = folder / payload::kTargetFileName;
  const std::string rootFile = rootsFolder / "root-program";
  ASSERT_TRUE(robustness::WriteFileOf("root", rootFile, "root's own", 04755));
  c.make(target, rootFile);

  const std::string outcome = RunUpdateAs(nullptr, target);
  const struct stat root = StatOf(rootFile);
  EXPECT_EQ(ContentsOrMissing(rootFile), "root's own");
  EXPECT_EQ(root.st_uid, 0u);
  EXPECT_EQ(root.st_mode & 07777, 04755u) << std::oct << (root.st_mode & 07777);
  if (!c.updated) {
    EXPECT_EQ(outcome, platform::Format(platform::SFCreateError, target));
    return;
  }
  ASSERT_EQ(outcome, "ok");
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  const struct stat after = StatOf(target);
  EXPECT_EQ(after.st_uid, user.uid);
  EXPECT_EQ(after.st_gid, user.gid);
  EXPECT_EQ(after.st_mode & 07777, c.newMode) << std::oct << (after.st_mode & 07777);
  for (const std::string& name : ListFolder(folder.Path())) {
    struct stat entry {};
    lstat((folder / name).c_str(), &entry);
    EXPECT_EQ(entry.st_uid, user.uid) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RootInAUsersFolder,
    testing::Values(UsersFolderCase{"AFreshInstallIsTheUsers", [](const std::string&, const std::string&) {},
                                    true, 0644},
                    UsersFolderCase{"TheUsersSetIdProgramKeepsItsBits",
                                    [](const std::string& target, const std::string&) {
                                      robustness::WriteFileOf("nobody", target, kOldProgram, 06755);
                                    },
                                    true, 06755},
                    UsersFolderCase{"ALinkToARootFile",
                                    [](const std::string& target, const std::string& rootFile) {
                                      ASSERT_EQ(symlink(rootFile.c_str(), target.c_str()), 0);
                                    },
                                    false, 0},
                    UsersFolderCase{"AHardLinkToARootSetIdProgram",
                                    [](const std::string& target, const std::string& rootFile) {
                                      ASSERT_EQ(link(rootFile.c_str(), target.c_str()), 0);
                                    },
                                    false, 0}),
    [](const testing::TestParamInfo<UsersFolderCase>& info) { return info.param.name; });

// In a sticky folder open to all, a link that another user made there is
// followed only as far as the kernel follows it for anyone
// (fs.protected_symlinks, set for the test): neither the user whose file it
// leads to nor root replaces that file through it.
class StickyFolderLink : public testing::TestWithParam<const char*> {};

TEST_P(StickyFolderLink, IsRefusedAsTheKernelRefusesIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as three users";
  const char* writer = GetParam();
  TempFolder sticky, victims;
  ASSERT_EQ(chmod(sticky.Path().c_str(), 01777), 0);
  const std::string victim = victims / "victim";
  ASSERT_TRUE(robustness::WriteFileOf(writer, victim, "the writer's own", 0640));
  const std::string target = sticky / payload::kTargetFileName;
  const test_support::ChildOutcome linked = test_support::RunInChild([&]() -> std::string {
    if (!robustness::BecomeUser(robustness::FindUser("daemon"))) return "cannot become daemon";
    return symlink(victim.c_str(), target.c_str()) == 0 ? "linked" : "cannot link";
  });
  ASSERT_EQ(linked.report, "linked");

  const robustness::KernelSetting protectedLinks("/proc/sys/fs/protected_symlinks", "1");
  ASSERT_TRUE(protectedLinks.Applied());
  const test_support::ChildOutcome opened = test_support::RunInChild([&]() -> std::string {
    if (std::string(writer) != "root" && !robustness::BecomeUser(robustness::FindUser(writer)))
      return "cannot become the writer";
    const int fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    return fd < 0 && errno == EACCES ? "refused" : "opened";
  });
  ASSERT_EQ(opened.report, "refused") << "the kernel follows the link";
  EXPECT_EQ(RunUpdateAs(std::string(writer) == "root" ? nullptr : writer, target),
            platform::Format(platform::SFCreateError, target));
  EXPECT_EQ(ContentsOrMissing(victim), "the writer's own");
}

INSTANTIATE_TEST_SUITE_P(Writers, StickyFolderLink, testing::Values("nobody", "root"));

// What a name may lead to besides a regular file.
enum class Kind { kFifo, kSocket, kDevice, kLinkToFifo, kLinkToDevice };

struct KindCase {
  const char* name;
  Kind kind;
};

class OtherKinds : public testing::TestWithParam<KindCase> {};

// Device nodes are made in a child's own mount namespace, on a tmpfs over
// /dev or over the folder, so that they may be made and replaced without
// harm (and opened, where /tmp allows no devices).
TEST_P(OtherKinds, FailWithTheCreationErrorAndAreLeftAsTheyAre) {
  const KindCase& c = GetParam();
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    std::string node = target;
    if (c.kind == Kind::kDevice || c.kind == Kind::kLinkToDevice) {
      if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("skip: mount namespace: ") + strerror(errno);
      const std::string devices = c.kind == Kind::kDevice ? folder.Path() : "/dev";
      if (mount("robust-dev", devices.c_str(), "tmpfs", 0, "mode=0755") != 0)
        return std::string("skip: tmpfs for devices: ") + strerror(errno);
      if (c.kind == Kind::kLinkToDevice) node = "/dev/null";
      if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        return std::string("skip: mknod: ") + strerror(errno);
    } else if (c.kind == Kind::kLinkToFifo) {
      node = folder / "pipe";
    }
    if (c.kind == Kind::kFifo || c.kind == Kind::kLinkToFifo) mkfifo(node.c_str(), 0666);
    if (c.kind == Kind::kSocket) {
      const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, node.c_str(), sizeof address.sun_path - 1);
      if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "bind failed";
    }
    if (node != target && symlink(node.c_str(), target.c_str()) != 0) return "symlink failed";
    const struct stat before = StatOf(node);
    alarm(20);  // an open that blocks would hang the test
    std::ostringstream report;
    report << RunUpdate(target) << "\n";
    const struct stat after = StatOf(node);
    report << "same node=" << (before.st_ino == after.st_ino && before.st_mode == after.st_mode) << "\n";
    report << "entries=" << ListFolder(folder.Path()).size() << "\n";
    return report.str();
  });
  if (child.report.rfind("skip:", 0) == 0) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.exitCode, 0) << child.report;
  const std::size_t entries = c.kind == Kind::kLinkToFifo ? 2 : 1;
  EXPECT_EQ(child.report, platform::Format(platform::SFCreateError, target) +
                              "\nsame node=1\nentries=" + std::to_string(entries) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherKinds,
                         testing::Values(KindCase{"Fifo", Kind::kFifo}, KindCase{"Socket", Kind::kSocket},
                                         KindCase{"DevNullNode", Kind::kDevice},
                                         KindCase{"LinkToFifo", Kind::kLinkToFifo},
                                         KindCase{"LinkToDevNull", Kind::kLinkToDevice}),
                         [](const testing::TestParamInfo<KindCase>& info) { return info.param.name; });

TEST(LongPath, UpdatesAProgramInAFolderDeeperThanPathMax) {
  TempFolder base;
  const std::string deep = test_support::MakeChain(base.Path(), std::string(200, 'd'), 30);
  ASSERT_GE(deep.size(), static_cast<std::size_t>(PATH_MAX));
  const std::string target = deep + "/" + payload::kTargetFileName;
  EXPECT_EQ(RunUpdate(target), "ok");  // a fresh install
  EXPECT_EQ(RunUpdate(target), "ok");  // and a replace
  // Read back in two pieces: the kernel refuses the whole path.
  std::string bytes;
  {
    const std::size_t cut = deep.rfind('/', deep.size() / 2);
    const int half = open(deep.substr(0, cut).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(half, 0);
    const std::string rest = deep.substr(cut + 1) + "/" + payload::kTargetFileName;
    const int fd = openat(half, rest.c_str(), O_RDONLY | O_CLOEXEC);
    close(half);
    ASSERT_GE(fd, 0) << strerror(errno);
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, static_cast<std::size_t>(got));
    close(fd);
  }
  EXPECT_EQ(bytes, NewProgram());
}

// Another user's update is writing its new file when this one starts: it
// is left alone, while a leftover of a killed update is cleared.
TEST(RunningUpdate, ItsNewFileSurvivesTheCleanUpOfAnotherUsersUpdate) {
  TempFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0777), 0);
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  const std::string held = folder / platform::MakeNewFileName(payload::kTargetFileName);
  const std::string leftover = folder / platform::MakeNewFileName(payload::kTargetFileName);
  WriteFile(leftover, "killed");
  ASSERT_EQ(chmod(leftover.c_str(), 0666), 0);

  const test_support::HoldingChild writer = test_support::StartHolding([&]() -> std::string {
    if (geteuid() == 0 && !robustness::BecomeUser(robustness::FindUser("daemon")))
      return "cannot become daemon";
    const int fd = open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && flock(fd, LOCK_EX) == 0 ? "held" : "cannot hold its new file";
  });
  EXPECT_EQ(RunUpdateAs("nobody", target), "ok");
  EXPECT_EQ(test_support::Release(writer), "held");
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  EXPECT_EQ(ContentsOrMissing(held), "") << "the running update's new file was removed";
  EXPECT_EQ(ContentsOrMissing(leftover), "<missing>") << "the killed update's leftover stays";
}

// Another user plants a link to a file of root's at the very name root's
// update is about to give its new file: the new file is made exclusively, so
// the link is neither followed nor replaced, and the update takes another
// name.
TEST(PlantedLink, ALinkAtTheNewFilesNameIsNeitherFollowedNorReplaced) {
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  const std::string victim = folder / "victim";
  WriteFile(victim, "root's own file");
  std::string planted;
  const robustness::SeamRun run = robustness::RunWithPathSeam(
      ROBUST_UPDATE_VICTIM, {target},
      [](const std::string& path) { return path.ends_with(platform::kNewFileMark); },
      [&](const std::string& path) {
        planted = folder / path.substr(path.rfind('/') + 1);
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
      },
      false);
  ASSERT_TRUE(run.seamReached) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  EXPECT_EQ(ContentsOrMissing(victim), "root's own file");
  struct stat link {};
  EXPECT_EQ(lstat(planted.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode)) << planted;
}

}  // namespace
