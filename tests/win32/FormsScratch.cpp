// The scratch state of a forms test on Windows: the current user's registry
// hive redirected to a fresh key, a fresh temporary folder, and a message
// queue left empty for the next test.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/win32/sys/Wide.h"
#include "tests/forms/Scratch.h"
#include "tests/win32/Scratch.h"

namespace forms_test {

namespace {

class Win32Scratch final : public Scratch {
 public:
  explicit Win32Scratch(const std::string& testName) : folder_(testName) { Drain(); }
  ~Win32Scratch() override { Drain(); }
  const std::filesystem::path& Folder() const override { return folder_.Path(); }
  void WriteUnreadableRecord() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Morvane\\LVNRA", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD value = 1;
    EXPECT_EQ(
        RegSetValueExW(key, L"GameDir", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
        ERROR_SUCCESS);
    RegCloseKey(key);
  }

 private:
  // Leaves no message, the quit message of an ended run included, to the
  // next test; paints are dispatched, since only painting removes them.
  static void Drain() {
    MSG message;
    for (int i = 0; i < 10000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i)
      if (message.message != WM_QUIT) DispatchMessageW(&message);
  }

  wintest::ScratchUserKey key_;
  wintest::ScratchFolder folder_;
};

}  // namespace

std::unique_ptr<Scratch> MakeScratch(const std::string& testName) {
  return std::make_unique<Win32Scratch>(testName);
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return platform::win32::Narrow(path);
}

}  // namespace forms_test
