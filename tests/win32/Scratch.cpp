#include "tests/win32/Scratch.h"

#include <windows.h>

#include <stdexcept>
#include <system_error>

#include "platform/win32/sys/Wide.h"

namespace wintest {

namespace fs = std::filesystem;

ScratchUserKey::ScratchUserKey() {
  static int counter = 0;
  path_ = L"Software\\UpdaterTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++counter);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the scratch key");
  LSTATUS overridden = RegOverridePredefKey(HKEY_CURRENT_USER, key);
  RegCloseKey(key);
  if (overridden != ERROR_SUCCESS) throw std::runtime_error("cannot redirect HKEY_CURRENT_USER");
}

ScratchUserKey::~ScratchUserKey() {
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

ScratchFolder::ScratchFolder(const std::string& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = fs::path(temp) / ("updater-" + std::to_string(GetCurrentProcessId()) + "-" + name);
  fs::remove_all(path_);
  fs::create_directories(path_);
}

// Attributes that would keep an entry from being removed are cleared first.
ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
    SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::Text(const fs::path& path) {
  return platform::win32::Narrow(path.wstring());
}

}  // namespace wintest
