#include "tests/support/RemoveTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "tests/support/SystemError.h"

namespace test_support {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The one folder the removal stands in, closed however the removal ends.
class CurrentFolder {
 public:
  explicit CurrentFolder(int fd) : fd_(fd) {}
  ~CurrentFolder() { ::close(fd_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

  int Fd() const { return fd_; }
  void MoveTo(int next) {
    ::close(fd_);
    fd_ = next;
  }

 private:
  int fd_;
};

// A test may have made a file or folder immutable; true when the flag was
// set and is now cleared.
bool ClearImmutable(int fd) {
  int flags = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_IMMUTABLE_FL) == 0) return false;
  flags &= ~FS_IMMUTABLE_FL;
  return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

// The entries of the folder behind fd, except "." and "..", as (name, is a
// folder); a link to a folder is no folder.
std::vector<std::pair<std::string, bool>> Entries(int fd) {
  const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) ThrowSystemError("list for removal");
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    ThrowSystemError("list for removal");
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    const bool folder = ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    entries.emplace_back(std::move(name), folder);
  }
  ::closedir(dir);
  return entries;
}

// Unlinks name, no folder, from the folder behind fd; an immutable file loses
// the flag first (opened without following a link).
void RemoveFile(int fd, const std::string& name) {
  if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) return;
  if (errno == EPERM) {
    const int file = ::openat(fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    const bool cleared = file >= 0 && ClearImmutable(file);
    if (file >= 0) ::close(file);
    if (cleared && ::unlinkat(fd, name.c_str(), 0) == 0) return;
    if (!cleared) errno = EPERM;
  }
  ThrowSystemError("unlink " + name);
}

// Opens the subfolder name of the folder behind fd to empty it: clears its
// immutable flag and gives its owner all rights on it.
int EnterFolder(int fd, const std::string& name) {
  int folder = ::openat(fd, name.c_str(), kFolderFlags);
  if (folder < 0 && errno == EACCES) {
    // Not even readable to us: the bits go back by name. It was seen as a
    // folder, not a link, just before.
    if (::fchmodat(fd, name.c_str(), 0700, 0) == 0) folder = ::openat(fd, name.c_str(), kFolderFlags);
  }
  if (folder < 0) ThrowSystemError("open " + name);
  ClearImmutable(folder);
  ::fchmod(folder, 0700);
  return folder;
}

}  // namespace

void RemoveTree(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string top = slash == std::string::npos ? path : path.substr(slash + 1);
  const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    if (errno == ENOENT) return;
    ThrowSystemError("open " + parent);
  }
  CurrentFolder folder(parentFd);
  struct stat info;
  if (::fstatat(folder.Fd(), top.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    ThrowSystemError("stat " + path);
  }
  if (!S_ISDIR(info.st_mode)) return RemoveFile(folder.Fd(), top);

  // Descend into the first subfolder until a folder holds none, empty it,
  // climb back through "..", remove it, and go on from its parent: one
  // folder open at a time, and paths only one name long.
  std::vector<std::string> descended;  // the folders entered, outermost first
  std::string next = top;
  for (;;) {
    if (!next.empty()) {
      folder.MoveTo(EnterFolder(folder.Fd(), next));
      descended.push_back(std::move(next));
      next.clear();
    }
    for (const auto& [name, isFolder] : Entries(folder.Fd())) {
      if (isFolder) {
        next = name;
        break;
      }
      RemoveFile(folder.Fd(), name);
    }
    if (!next.empty()) continue;
    const int up = ::openat(folder.Fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) ThrowSystemError("open ..");
    folder.MoveTo(up);
    if (::unlinkat(folder.Fd(), descended.back().c_str(), AT_REMOVEDIR) != 0)
      ThrowSystemError("rmdir " + descended.back());
    descended.pop_back();
    if (descended.empty()) return;
  }
}

}  // namespace test_support
