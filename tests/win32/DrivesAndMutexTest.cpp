// The fixed drives as the system reports them, and the single-instance mutex
// shared by two real processes.
// The layer's headers come before windows.h, whose macros share their names.
#include "platform/Drives.h"
#include "platform/Mutex.h"
// Then windows.h, gtest's included.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/win32/ChildProcess.h"

namespace {

// The test prefix has C: and the fixture drive D:, both fixed disks; Z: (the
// host's file system) is removed and every other letter is unassigned.
TEST(FixedDiskRoots, ListsTheFixedDriveLettersAsRoots) {
  EXPECT_EQ(GetDriveTypeW(L"C:"), static_cast<UINT>(DRIVE_FIXED));
  EXPECT_EQ(GetDriveTypeW(L"Q:"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(platform::FixedDiskRoots(), (std::vector<std::string>{"C:\\", "D:\\"}));
}

TEST(NamedMutex, SecondProcessSeesTheNameTakenUntilTheFirstEnds) {
  platform::MutexHandle held = platform::CreateMutexA("QRX_SETUP");
  ASSERT_NE(held, 0);
  ASSERT_EQ(platform::GetLastError(), 0u);
  {
    wintest::ChildProcess second(L"mutex", L"");
    EXPECT_EQ(second.Finish(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  }
  platform::ReleaseMutex(held);
  CloseHandle(reinterpret_cast<HANDLE>(held));

  wintest::ChildProcess again(L"mutex", L"");
  EXPECT_EQ(again.Finish(), 0u);
}

TEST(NamedMutex, TakenNameSeenWhileAnotherProcessHoldsIt) {
  wintest::ChildProcess first(L"mutex", L"");
  platform::MutexHandle handle = platform::CreateMutexA("QRX_SETUP");
  EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  EXPECT_EQ(first.Finish(), 0u);
}

}  // namespace
