// The update where the system refuses to change a file's mode or owner: a
// FAT volume, whose files all show one mode and whose driver refuses fchmod;
// a refused fchmod forced on an ordinary file system, which only matters
// when the new file's mode differs from the old one's; and a refused fchown
// (as on a network share that maps root to nobody), after which the new
// file keeps no set-id bit of the old owner's.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "payload/ExtractPayload.h"
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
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
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kOldProgram = std::string(32 * 1024, 'o') + "the old program";

// A FAT image mounted through FUSE with umask=000, as removable drives are,
// in a child's own mount namespace; skipped where FUSE or the tools are
// missing.
TEST(FileSystemWithoutModes, AProgramOnAFatVolumeIsUpdated) {
  TempFolder base;
  const std::string image = base / "volume.img";
  const std::string mountPoint = base / "volume";
  ASSERT_EQ(mkdir(mountPoint.c_str(), 0755), 0);
  const std::string target = mountPoint + "/" + payload::kTargetFileName;
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: mount namespace: ") + strerror(errno);
    if (std::system(("truncate -s 16M " + image + " && mkfs.vfat " + image + " >/dev/null 2>&1").c_str()) !=
        0)
      return "skip: no mkfs.vfat";
    if (std::system(("fusefat -o rw+,umask=000 " + image + " " + mountPoint + " >/dev/null 2>&1").c_str()) !=
        0)
      return "skip: fusefat cannot mount here";
    WriteFile(target, kOldProgram);
    std::ostringstream report;
    struct stat before {};
    stat(target.c_str(), &before);
    report << "refuses fchmod=" << (chmod(target.c_str(), 0644) != 0) << "\n";
    report << RunUpdate(target) << "\n";
    struct stat after {};
    stat(target.c_str(), &after);
    report << "new bytes=" << (ContentsOrMissing(target) == NewProgram()) << "\n";
    report << "same mode=" << ((after.st_mode & 07777) == (before.st_mode & 07777)) << "\n";
    report << "entries=" << ListFolder(mountPoint).size() << "\n";
    umount(mountPoint.c_str());
    return report.str();
  });
  if (child.report.rfind("skip:", 0) == 0) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report, "refuses fchmod=1\nok\nnew bytes=1\nsame mode=1\nentries=1\n");
}

struct RefusalCase {
  const char* name;
  unsigned oldMode;
  bool updated;  // the new file, made 0600, may keep its mode only for a 0600 file
};

class RefusedModeChange : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedModeChange, FailsOnlyWhereTheModeWouldDiffer) {
  const RefusalCase& c = GetParam();
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  ASSERT_EQ(chmod(target.c_str(), c.oldMode), 0);

  const robustness::SeamRun run =
      robustness::RunRefusingCall(ROBUST_UPDATE_VICTIM, {target}, SYS_fchmod, EPERM);

  ASSERT_TRUE(run.seamReached) << "the update changed no mode: " << run.output;
  EXPECT_EQ(test_support::ModeOf(target), c.oldMode);
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});
  if (c.updated) {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(HoldsBytes(target, NewProgram()));
    return;
  }
  EXPECT_EQ(run.exitCode, 2);
  const std::string shown = platform::Format(platform::SFCreateError, target);
  EXPECT_EQ(run.output, robustness::FailureOutput(shown + ": Operation not permitted", shown));
  EXPECT_TRUE(HoldsBytes(target, kOldProgram));
}

INSTANTIATE_TEST_SUITE_P(Modes, RefusedModeChange,
                         testing::Values(RefusalCase{"ModeAlreadyMatches", 0600, true},
                                         RefusalCase{"ReadableByOthers", 0644, false},
                                         RefusalCase{"Executable", 0755, false}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Root updates another user's set-id program, but may not give the new
// file that owner: it becomes root's, without the set-id bits, and is
// updated all the same.
TEST(RefusedOwnerChange, DropsTheSetIdBitsOfTheOldOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other users";
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  ASSERT_TRUE(robustness::WriteFileOf("nobody", target, kOldProgram, 06755));

  const robustness::SeamRun run =
      robustness::RunRefusingCall(ROBUST_UPDATE_VICTIM, {target}, SYS_fchown, EPERM);

  ASSERT_TRUE(run.seamReached) << "the update changed no owner: " << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0755u) << std::oct << (after.st_mode & 07777);
}

}  // namespace
