// Scratch state for the Windows tests: the current user's registry hive
// redirected to a key of the test's own, and a temporary folder of its own;
// both are removed again when the object goes.
#pragma once

#include <filesystem>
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

 private:
  std::filesystem::path path_;
};

}  // namespace wintest
