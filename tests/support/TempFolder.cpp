#include "tests/support/TempFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "tests/support/RemoveTree.h"
#include "tests/support/SystemError.h"

namespace test_support {

TempFolder::TempFolder(const std::string& tag) {
  // A relative $TMPDIR would move with a test that changes its working folder.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) ThrowSystemError("mkdtemp " + pattern);
  ::chmod(pattern.c_str(), 0755);
  path_ = pattern;
}

TempFolder::~TempFolder() {
  try {
    RemoveTree(path_);
  } catch (const std::exception&) {
    // A folder left behind in the temporary area does no harm to the result.
  }
}

std::vector<std::string> TempFolder::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
