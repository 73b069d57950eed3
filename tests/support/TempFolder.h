// A fresh folder below $TMPDIR (or /tmp) for one test, removed with
// everything in it, whatever the test did to it, when the object goes.
#pragma once

#include <string>
#include <vector>

namespace test_support {

class TempFolder {
 public:
  // The folder is called tag-XXXXXX and is readable by others, so that a
  // test can look at it as another user.
  explicit TempFolder(const std::string& tag = "test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, without a trailing separator.
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

}  // namespace test_support
