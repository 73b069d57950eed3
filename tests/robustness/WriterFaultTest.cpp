// The update writer under faults the customer's machine can produce: the
// disk filling up while the file is written, and the target folder removed
// or made read-only between the decode and the write. Whatever happens, the
// old file stays whole and nothing is left beside it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "payload/DecodePayload.h"
#include "payload/ExtractPayload.h"
#include "platform/ErrorTexts.h"
#include "platform/Exception.h"
#include "tests/robustness/FileExpectations.h"
#include "tests/robustness/Outcomes.h"
#include "tests/robustness/Support.h"
#include "tests/robustness/SyscallSeam.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/RemoveTree.h"
#include "tests/support/TempFolder.h"

namespace {

using robustness::ContentsOrMissing;
using robustness::HoldsBytes;
using robustness::ListFolder;
using robustness::NewProgram;
using robustness::RunUpdate;
using test_support::TempFolder;
using test_support::WriteFile;

const std::string kOldProgram = std::string(96 * 1024, 'o') + "the old program";

TEST(DiskFull, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  ASSERT_GT(NewProgram().size(), 512u * 1024);

  const test_support::ChildOutcome child = test_support::RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 * 1024, 256 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    return RunUpdate(target);
  });
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report, platform::SWriteError);
  EXPECT_TRUE(HoldsBytes(target, kOldProgram));
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});

  // Once there is room again, the next update writes the file whole.
  EXPECT_EQ(RunUpdate(target), "ok");
  EXPECT_TRUE(HoldsBytes(target, NewProgram()));
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});
}

// A 1 MiB file system of its own, mounted in a private mount namespace of a
// child (gone with the child); skipped where mounting is not permitted.
TEST(DiskFull, SmallFileSystemFailsTheWriteAndGivesTheSpaceBack) {
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  const test_support::ChildOutcome child = test_support::RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("skip: unshare: ") + strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("skip: private mounts: ") + strerror(errno);
    if (mount("robust", folder.Path().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
      return std::string("skip: mount tmpfs: ") + strerror(errno);
    WriteFile(target, kOldProgram);
    struct statvfs before, after;
    statvfs(folder.Path().c_str(), &before);
    std::ostringstream report;
    report << "error=" << RunUpdate(target) << "\n";
    statvfs(folder.Path().c_str(), &after);
    report << "old kept=" << (ContentsOrMissing(target) == kOldProgram) << "\n";
    report << "entries=" << ListFolder(folder.Path()).size() << "\n";
    report << "space given back=" << (after.f_bfree == before.f_bfree) << "\n";
    return report.str();
  });
  if (child.report.rfind("skip:", 0) == 0) GTEST_SKIP() << child.report;
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report,
            std::string("error=") + platform::SWriteError + "\nold kept=1\nentries=1\nspace given back=1\n");
}

// Memory running out while the decoded file grows: the memory-stream error,
// and the target is never opened. AddressSanitizer reserves far more address
// space than any limit that would bite here, so the sanitizer build skips it.
TEST(MemoryExhausted, GrowingStreamFailsBeforeTheTargetIsTouched) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
#endif
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  const test_support::ChildOutcome child = test_support::RunInChild([&] {
    // Room for what the process maps now and 1 MiB more, and the heap's free
    // space used up but for 256 KiB (the decoder's buffers fit; the file not).
    const std::string statm = ContentsOrMissing("/proc/self/statm");
    const rlim_t mapped = std::stoull(statm.substr(0, statm.find(' '))) * sysconf(_SC_PAGESIZE);
    const rlimit limit{mapped + (1 << 20), mapped + (1 << 20)};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<void*> held;
    held.reserve(1 << 16);
    while (held.size() < held.capacity())
      if (void* block = malloc(16 * 1024))
        held.push_back(block);
      else
        break;
    for (int i = 0; i < 16 && !held.empty(); ++i, held.pop_back()) free(held.back());
    return RunUpdate(target);
  });
  ASSERT_EQ(child.exitCode, 0) << child.report;
  EXPECT_EQ(child.report, platform::SMemoryStreamError);
  EXPECT_TRUE(HoldsBytes(target, kOldProgram));
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});
}

// A write that puts other bytes on the disk than the decoded program (a
// faulty disk or driver): the file read back is found damaged and the
// update reports it, never its completion.
TEST(CorruptedOnTheWay, TheReadBackFindsTheDamageAndTheUpdateFails) {
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  const robustness::SeamRun run = robustness::RunCorruptingWrite(ROBUST_UPDATE_VICTIM, {target}, 64 * 1024);
  ASSERT_TRUE(run.seamReached) << run.output;
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, payload::SPayloadDamaged);
  const std::string written = ContentsOrMissing(target);
  ASSERT_EQ(written.size(), NewProgram().size()) << "the program was written whole";
  EXPECT_NE(written, NewProgram()) << "the fault did not reach the disk";
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});
}

// What is done to the folder at the writer's first access to it.
enum class FolderFault { kRemoved, kMadeReadOnly };

struct SeamCase {
  const char* name;
  FolderFault fault;
  bool oldFileThere;
  // A writable old file in a folder that allows no new file is written in
  // place; every other case fails, for this reason on standard error.
  bool writtenInPlace;
  const char* reason;
};

class FolderChangedBeforeWrite : public testing::TestWithParam<SeamCase> {};

TEST_P(FolderChangedBeforeWrite, FailsOrWritesInPlaceAndLeavesNothingBeside) {
  const SeamCase& c = GetParam();
  TempFolder base;
  const std::string folder = base / "game";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string target = folder + "/" + payload::kTargetFileName;
  if (c.oldFileThere) WriteFile(target, kOldProgram);

  const robustness::SeamRun run = robustness::RunWithPathSeam(
      ROBUST_UPDATE_VICTIM, {target}, folder,
      [&] {
        if (c.fault == FolderFault::kRemoved)
          test_support::RemoveTree(folder);
        else
          chmod(folder.c_str(), 0555);
      },
      c.fault == FolderFault::kMadeReadOnly);

  ASSERT_TRUE(run.seamReached) << run.output;
  if (c.writtenInPlace) {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(HoldsBytes(target, NewProgram()));
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{payload::kTargetFileName});
    return;
  }
  EXPECT_EQ(run.exitCode, 2) << run.output;
  const std::string shown = platform::Format(platform::SFCreateError, target);
  EXPECT_EQ(run.output, robustness::FailureOutput(shown + ": " + c.reason, shown))
      << "seam at " << run.pathAtSeam;
  if (c.fault == FolderFault::kRemoved) {
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0) << "the writer made the removed folder again";
  } else {
    EXPECT_TRUE(HoldsBytes(target, c.oldFileThere ? kOldProgram : "<missing>"));
    EXPECT_EQ(ListFolder(folder).size(), c.oldFileThere ? 1u : 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Seam, FolderChangedBeforeWrite,
    testing::Values(
        SeamCase{"RemovedWithOldFile", FolderFault::kRemoved, true, false, "No such file or directory"},
        SeamCase{"RemovedFreshInstall", FolderFault::kRemoved, false, false, "No such file or directory"},
        SeamCase{"ReadOnlyWithOldFile", FolderFault::kMadeReadOnly, true, true, ""},
        SeamCase{"ReadOnlyFreshInstall", FolderFault::kMadeReadOnly, false, false, "Permission denied"}),
    [](const testing::TestParamInfo<SeamCase>& info) { return info.param.name; });

struct NoFallocateCase {
  const char* name;
  unsigned mode;  // the program file's
  bool updated;
};

class WriteInPlaceWithoutFallocate : public testing::TestWithParam<NoFallocateCase> {};

// A file system without fallocate (many network and FUSE file systems), a
// folder that allows no new file and a writable program: the C library
// reserves the size by reading each block and writing where none is yet,
// so a program the user may read is updated, and one the user may only
// write fails before a byte of it changes.
TEST_P(WriteInPlaceWithoutFallocate, ReservesTheSizeOrFailsBeforeAByteChanges) {
  const NoFallocateCase& c = GetParam();
  TempFolder folder;
  const std::string target = folder / payload::kTargetFileName;
  WriteFile(target, kOldProgram);
  ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
  ASSERT_EQ(chmod(folder.Path().c_str(), 0555), 0);

  const robustness::SeamRun run =
      robustness::RunRefusingCall(ROBUST_UPDATE_VICTIM, {target}, SYS_fallocate, EOPNOTSUPP, true);
  chmod(folder.Path().c_str(), 0755);

  ASSERT_TRUE(run.seamReached) << "nothing was reserved: " << run.output;
  EXPECT_EQ(ListFolder(folder.Path()), std::vector<std::string>{payload::kTargetFileName});
  if (c.updated) {
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(HoldsBytes(target, NewProgram()));
    return;
  }
  EXPECT_EQ(run.exitCode, 2);
  // The C library's reservation reads the blocks, which a write-only file refuses.
  EXPECT_EQ(run.output, robustness::FailureOutput(
                            std::string(platform::SWriteError) + ": " + target + ": Bad file descriptor",
                            platform::SWriteError));
  chmod(target.c_str(), 0644);
  EXPECT_TRUE(HoldsBytes(target, kOldProgram));
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteInPlaceWithoutFallocate,
                         testing::Values(NoFallocateCase{"ReadableProgram", 0644, true},
                                         NoFallocateCase{"WriteOnlyProgram", 0222, false}),
                         [](const testing::TestParamInfo<NoFallocateCase>& info) { return info.param.name; });

}  // namespace
