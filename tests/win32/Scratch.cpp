/*
 * Sets up and clears away a registry key and a folder for a test. The key is created under the
 * real HKEY_CURRENT_USER, which then points to it until the destructor runs. The folder is cleared
 * on construction and destruction by RemoveTree, which walks it with ForEachEntry. The process ID
 * in both names keeps test programs running side by side apart.
 */
#include "tests/win32/Scratch.h"

#include <windows.h>

#include <stdexcept>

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
  // The system holds its own reference to the redirected key. Closing before the check keeps a
  // throw from leaking the handle.
  RegCloseKey(key);
  if (overridden != ERROR_SUCCESS) throw std::runtime_error("cannot redirect HKEY_CURRENT_USER");
}

ScratchUserKey::~ScratchUserKey() {
  // Has to come first: while redirected, path_ would be looked up inside the scratch key itself
  // and nothing would be deleted.
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, path_.c_str());
}

namespace {

// The folder, its entries and all below them; links are removed, not
// followed.
void RemoveTree(const fs::path& folder) {
  ScratchFolder::ForEachEntry(folder, [](const std::wstring& path, unsigned long attributes) {
    // DeleteFileW refuses read-only files. The branches below go by the attributes from the
    // listing, which this call does not change.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    if (isFolder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      RemoveTree(path);
    else if (isFolder)
      RemoveDirectoryW(path.c_str());
    else
      DeleteFileW(path.c_str());
  });
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

void ScratchFolder::ForEachEntry(
    const fs::path& folder,
    const std::function<void(const std::wstring& path, unsigned long attributes)>& visit) {
  const std::wstring plain = folder.wstring();
  // RemoveTree comes back with paths that already carry the prefix, so it is added only once.
  const std::wstring full = plain.starts_with(L"\\\\?\\") ? plain : L"\\\\?\\" + plain;
  WIN32_FIND_DATAW entry;
  HANDLE listing = FindFirstFileW((full + L"\\*").c_str(), &entry);
  // A folder that does not exist counts as empty, which the constructor relies on.
  if (listing == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") visit(full + L"\\" + name, entry.dwFileAttributes);
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
}

ScratchFolder::ScratchFolder(const std::string& name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  path_ = fs::path(temp) / ("updater-" + std::to_string(GetCurrentProcessId()) + "-" + name);
  RemoveTree(path_);
  fs::create_directories(path_);
}

// Attributes that would keep an entry from being removed are cleared first.
ScratchFolder::~ScratchFolder() {
  RemoveTree(path_);
}

std::string ScratchFolder::Text(const fs::path& path) {
  return platform::win32::Narrow(path.wstring());
}

fs::path ScratchFolder::MakeDeepFolder(const fs::path& base, std::size_t length) {
  fs::path folder = base;
  // Each level adds 39 characters: a base of 40 asked for 100 grows to 79, then 118, and stops.
  for (int level = 0; folder.wstring().size() < length; ++level)
    folder /= L"深い階層のフォルダ-" + std::to_wstring(level) + L"-abcdefghijklmnopqrstuvwxyz";
  fs::create_directories(folder);
  return folder;
}

}  // namespace wintest
