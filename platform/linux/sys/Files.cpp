// FileExists on Linux: the name as given, else its last component in any
// letter case. Links are followed to what they name, which must be a
// regular file.
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Text.h"
#include "platform/linux/sys/PathOpen.h"

namespace platform {

namespace {

using linux_fs::OpenPath;
using linux_fs::UniqueFd;

bool IsFileAt(int folderFd, const char* name) {
  struct stat st;
  return ::fstatat(folderFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool FileExists(const std::string& fileName) {
  linux_fs::PathSplit split = linux_fs::SplitLastComponent(fileName);
  if (split.name.empty()) return false;
  UniqueFd folder = OpenPath(split.folder, O_RDONLY | O_DIRECTORY);
  if (!folder.Valid()) return false;
  if (IsFileAt(folder.Get(), split.name.c_str())) return true;

  DIR* dir = ::fdopendir(folder.Get());
  if (dir == nullptr) return false;
  folder.Release();
  const std::string wanted = AnsiUpperCase(split.name);
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (AnsiUpperCase(entry->d_name) == wanted && IsFileAt(::dirfd(dir), entry->d_name)) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace platform
