// Scratch state for the Windows tests: the current user's registry hive
// redirected to a key of the test's own, and a temporary folder of its own;
// both are removed again when the object goes.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace wintest {

class ScratchUserKey {
 public:
  // Redirects HKEY_CURRENT_USER of this process to a fresh, empty key.
  ScratchUserKey();
  ~ScratchUserKey();
  ScratchUserKey(const ScratchUserKey&) = delete;
  ScratchUserKey& operator=(const ScratchUserKey&) = delete;

 private:
  std::wstring path_;
};

class ScratchFolder {
 public:
  // A fresh folder named after name in the user's temporary folder.
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // A path as the layer's UTF-8 text.
  static std::string Text(const std::filesystem::path& path);
  // A new chain of folders below base whose innermost one's path has at
  // least length characters: past the 260 of the system's plain form.
  static std::filesystem::path MakeDeepFolder(const std::filesystem::path& base, std::size_t length);
  // Calls visit with the full path and the attributes of each entry of
  // folder but "." and "..", at any depth of folder, which the runtime's
  // directory iterators do not reach past 260 characters.
  static void ForEachEntry(
      const std::filesystem::path& folder,
      const std::function<void(const std::wstring& path, unsigned long attributes)>& visit);

 private:
  std::filesystem::path path_;
};

}  // namespace wintest
