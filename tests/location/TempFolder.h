// Real temporary folders for the file tests, with helpers that build trees
// of any depth and remove them again holding one descriptor at a time.
#pragma once

#include <string>

namespace location_test {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing separator.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Creates folder path and its missing parents.
void MakeFolders(const std::string& path);
// Creates (or truncates) a file holding text.
void WriteFile(const std::string& path, const std::string& text = "");
std::string ReadFile(const std::string& path);
// Creates a chain of levels nested folders, each called name, below folder,
// with an empty file leafFile in the deepest unless it is empty; returns the
// deepest folder's path. Works past PATH_MAX.
std::string MakeChain(const std::string& folder, const std::string& name, int levels,
                      const std::string& leafFile = "");
// Removes path and everything below it, without following links and
// without holding more than two descriptors, whatever the depth.
void RemoveTree(const std::string& path);

}  // namespace location_test
